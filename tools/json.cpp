#include "tools/json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned int min = 0, cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

CJsonWriter::CJsonWriter(FILE* pOut) : m_pOut(pOut) {}

CJsonWriter::~CJsonWriter() { Flush(); }

void CJsonWriter::Put(const char* text, size_t length) {
  if (length > kBufferSize - m_cBuffered) {
    std::fwrite(m_Buffer, 1, m_cBuffered, m_pOut);
    m_cBuffered = 0;
    if (length > kBufferSize) {
      std::fwrite(text, 1, length, m_pOut);
      return;
    }
  }
  std::memcpy(m_Buffer + m_cBuffered, text, length);
  m_cBuffered += length;
}

void CJsonWriter::Put(char c) {
  if (m_cBuffered == kBufferSize) {
    std::fwrite(m_Buffer, 1, m_cBuffered, m_pOut);
    m_cBuffered = 0;
  }
  m_Buffer[m_cBuffered++] = c;
}

void CJsonWriter::Flush() {
  if (m_cBuffered > 0) std::fwrite(m_Buffer, 1, m_cBuffered, m_pOut);
  m_cBuffered = 0;
  std::fflush(m_pOut);
}

void CJsonWriter::BeforeValue() {
  if (m_bAfterKey) {
    m_bAfterKey = false;
    return;
  }
  if (!m_bHasElements.empty()) {
    if (m_bHasElements.back()) Put(", ", 2);
    m_bHasElements.back() = true;
  }
}

// A value that completes the top level ends its line, and goes out.
void CJsonWriter::AfterValue() {
  if (!m_bHasElements.empty()) return;
  Put('\n');
  Flush();
}

void CJsonWriter::BeginObject() {
  BeforeValue();
  Put('{');
  m_bHasElements.push_back(false);
}

void CJsonWriter::EndObject() {
  m_bHasElements.pop_back();
  Put('}');
  AfterValue();
}

void CJsonWriter::BeginArray() {
  BeforeValue();
  Put('[');
  m_bHasElements.push_back(false);
}

void CJsonWriter::EndArray() {
  m_bHasElements.pop_back();
  Put(']');
  AfterValue();
}

void CJsonWriter::Key(const std::string& name) {
  BeforeValue();
  PutQuoted(name);
  Put(": ", 2);
  m_bAfterKey = true;
}

void CJsonWriter::String(const std::string& text) {
  BeforeValue();
  PutQuoted(text);
  AfterValue();
}

void CJsonWriter::Integer(long long value) {
  BeforeValue();
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), value);
  Put(digits, size_t(r.ptr - digits));
  AfterValue();
}

void CJsonWriter::Double(double value, int decimals) {
  BeforeValue();
  if (std::isfinite(value)) {
    char text[352];  // the largest double in fixed notation, with its decimals
    const int n = std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    if (n > 0) Put(text, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1);
  } else {
    Put("null", 4);
  }
  AfterValue();
}

void CJsonWriter::Bool(bool value) {
  BeforeValue();
  if (value)
    Put("true", 4);
  else
    Put("false", 5);
  AfterValue();
}

void CJsonWriter::Null() {
  BeforeValue();
  Put("null", 4);
  AfterValue();
}

void CJsonWriter::PutQuoted(const std::string& text) {
  Put('"');
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        Put("\\ufffd", 6);
        ++i;
      } else {
        Put(text.data() + i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': Put("\\\"", 2); break;
      case '\\': Put("\\\\", 2); break;
      case '\b': Put("\\b", 2); break;
      case '\f': Put("\\f", 2); break;
      case '\n': Put("\\n", 2); break;
      case '\r': Put("\\r", 2); break;
      case '\t': Put("\\t", 2); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char kDigits[] = "0123456789abcdef";
          const char escaped[6] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 15]};
          Put(escaped, 6);
        } else {
          Put(char(c));
        }
    }
    ++i;
  }
  Put('"');
}
