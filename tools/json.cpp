/*
 * Writes JSON to a FILE piece by piece through a fixed buffer, so a report of any size needs no
 * copy in memory. Each value goes between BeforeValue and AfterValue, while a stack with one entry
 * per open object or array records whether it has elements yet. The caller supplies the structure:
 * every Begin needs its End, and inside an object each value follows a Key. Text reaches the file
 * when the buffer spills, on Flush, or at destruction, so the FILE must outlive the writer.
 */
#include "tools/json.h"

#include <cmath>
#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned int min = 0, cp = 0;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so none of them
  // counts as a lead byte. For C3 A9 the lead gives 3 and the next byte makes it 0xE9.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is invalid, and must not be read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects what the lead byte alone lets through: E0 80 80 decodes to 0, below the three-byte
  // minimum, and ED A0 80 is a surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

CJsonWriter::CJsonWriter(FILE* pOut) : m_pOut(pOut) {}

CJsonWriter::~CJsonWriter() { Flush(); }

void CJsonWriter::Spill(const char* text, size_t length) {
  // What is buffered goes out first, or the output would change order. Text larger than the whole
  // buffer is then written directly; anything else starts the emptied buffer.
  std::fwrite(m_Buffer, 1, m_cBuffered, m_pOut);
  m_cBuffered = 0;
  if (length > kBufferSize) {
    std::fwrite(text, 1, length, m_pOut);
    return;
  }
  std::memcpy(m_Buffer, text, length);
  m_cBuffered = length;
}

void CJsonWriter::Flush() {
  if (m_cBuffered > 0) std::fwrite(m_Buffer, 1, m_cBuffered, m_pOut);
  m_cBuffered = 0;
  std::fflush(m_pOut);
}

void CJsonWriter::EndLine() {
  Put('\n');
  Flush();
}

void CJsonWriter::BeginObject() {
  BeforeValue();
  Put('{');
  m_bHasElements.push_back(0);
}

void CJsonWriter::EndObject() {
  // Pops the entry its Begin pushed; an End without a Begin would pop an empty stack.
  m_bHasElements.pop_back();
  Put('}');
  AfterValue();
}

void CJsonWriter::BeginArray() {
  BeforeValue();
  Put('[');
  m_bHasElements.push_back(0);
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
  // No AfterValue here: the member is complete only once its value has been written.
  m_bAfterKey = true;
}

void CJsonWriter::String(const std::string& text) {
  BeforeValue();
  PutQuoted(text);
  AfterValue();
}

void CJsonWriter::Integer(long long value) {
  BeforeValue();
  // Two digits at a time from the end: a frame table writes three numbers
  // a frame, and this is what std::to_chars writes, at half its cost.
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
      "81828384858687888990919293949596979899";
  char digits[24];
  char* const end = digits + sizeof(digits);
  char* p = end;
  // Negated as unsigned, since the lowest long long has no positive counterpart.
  unsigned long long u = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // 12345 puts down 45, then 23, and leaves 1 for the single digit below; the digits fill the
  // array from its end.
  while (u >= 100) {
    const unsigned pair = unsigned(u % 100) * 2;
    u /= 100;
    p -= 2;
    p[0] = kPairs[pair];
    p[1] = kPairs[pair + 1];
  }
  if (u >= 10) {
    p -= 2;
    p[0] = kPairs[u * 2];
    p[1] = kPairs[u * 2 + 1];
  } else {
    *--p = char('0' + u);
  }
  if (value < 0) *--p = '-';
  Put(p, size_t(end - p));
  AfterValue();
}

void CJsonWriter::Double(double value, int decimals) {
  BeforeValue();
  // JSON has no form for infinity or NaN, so they become null.
  if (std::isfinite(value)) {
    char text[352];  // the largest double in fixed notation, with its decimals
    const int n = std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    // snprintf returns the length it wanted, which can exceed what it stored.
    if (n > 0) Put(text, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1);
  } else {
    Put("null", 4);
  }
  AfterValue();
}

void CJsonWriter::Decimal(long long value, int scale) {
  BeforeValue();
  const std::string text = DecimalText(value, scale);
  Put(text.data(), text.size());
  AfterValue();
}

std::string DecimalText(long long value, int scale) {
  const bool negative = value < 0;
  unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // A scale above 19 would overflow the unit.
  unsigned long long unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  std::string text = (negative ? "-" : "") + std::to_string(u / unit);
  if (scale <= 0) return text;
  std::string fraction = std::to_string(u % unit);
  // Restores the zeros the division lost: 40489795 at scale 7 leaves 489795, padded to 0489795,
  // giving 4.0489795. Trailing zeros then go, and with them the point if nothing remains: 20000000
  // gives 2.
  fraction.insert(0, size_t(scale) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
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
      // Only the one bad byte is replaced, so a valid sequence starting right after it still comes
      // through.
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
