// The JSON the tools print, written as it is made: values go to the output
// stream one by one (through a small buffer of the writer's own), never
// gathered into one string first, so a report of any length costs the
// same memory. The writer owns the punctuation and the escaping: callers
// say what comes (object, array, key, value) and never write a quote, a
// comma or a colon themselves.
//
// The layout is the tools' own: {"key": value, "key": value} and
// [a, b, c], ", " between elements and ": " after a key, and a newline
// after each top-level value, which also flushes it to the stream.
//
// One writer per report and thread; not for concurrent use.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class CJsonWriter {
 public:
  explicit CJsonWriter(FILE* pOut);
  // Flushes what is buffered (an unfinished report stays unfinished).
  ~CJsonWriter();
  CJsonWriter(const CJsonWriter&) = delete;
  CJsonWriter& operator=(const CJsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next member's name, inside an object.
  void Key(const std::string& name);

  // Valid UTF-8 passes through; control characters are escaped; bytes
  // that are not UTF-8 become U+FFFD, so the output stays valid JSON for
  // any file name.
  void String(const std::string& text);
  void Integer(long long value);
  // Fixed notation with that many decimals ("%.*f"); null when not finite.
  void Double(double value, int decimals);
  // value / 10^scale, exactly, without trailing zeros: 40750000 at scale 7
  // is 4.075, where a double would give 4.0749999 or 4.0750000.
  void Decimal(long long value, int scale);
  void Bool(bool value);
  void Null();

  // A member of an object: the key, then its value.
  void String(const std::string& key, const std::string& text) {
    Key(key);
    String(text);
  }
  void Integer(const std::string& key, long long value) {
    Key(key);
    Integer(value);
  }
  void Double(const std::string& key, double value, int decimals) {
    Key(key);
    Double(value, decimals);
  }
  void Decimal(const std::string& key, long long value, int scale) {
    Key(key);
    Decimal(value, scale);
  }
  void Bool(const std::string& key, bool value) {
    Key(key);
    Bool(value);
  }
  void Null(const std::string& key) {
    Key(key);
    Null();
  }

  // Hands the buffered bytes to the stream and flushes it.
  void Flush();

 private:
  // Inline, with the buffer's spill out of line: a frame table calls these
  // several times a frame.
  void BeforeValue() {
    if (m_bAfterKey) {
      m_bAfterKey = false;
      return;
    }
    if (!m_bHasElements.empty()) {
      if (m_bHasElements.back()) Put(", ", 2);
      m_bHasElements.back() = 1;
    }
  }
  // A value that completes the top level ends its line, and goes out.
  void AfterValue() {
    if (m_bHasElements.empty()) EndLine();
  }
  void Put(const char* text, size_t length) {
    if (length > kBufferSize - m_cBuffered) return Spill(text, length);
    std::memcpy(m_Buffer + m_cBuffered, text, length);
    m_cBuffered += length;
  }
  void Put(char c) {
    if (m_cBuffered == kBufferSize) return Spill(&c, 1);
    m_Buffer[m_cBuffered++] = c;
  }
  void Spill(const char* text, size_t length);
  void EndLine();
  void PutQuoted(const std::string& text);

  FILE* const m_pOut;
  // Per open object or array: whether an element was written in it yet
  // (bytes, not vector<bool>'s bits: they are read for every value).
  std::vector<unsigned char> m_bHasElements;
  bool m_bAfterKey = false;
  static constexpr size_t kBufferSize = 16384;
  char m_Buffer[kBufferSize];
  size_t m_cBuffered = 0;
};

// The text Decimal writes: "4.075", "12", "-0.5". scale: 0 to 18.
std::string DecimalText(long long value, int scale);
