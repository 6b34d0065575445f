// Positions and lengths at the ends of the 64-bit range, from a reader that
// claims them: the arithmetic wraps instead of overflowing (UBSan watches).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/parser/parser_harness.h"
#include "tests/support/sync_reader_double.h"

namespace {

// A reader with frames of FF FB 90 64 (417 bytes) laid out from a chosen
// position on, and a chosen length.
class CFarReader : public CSyncReaderDouble {
 public:
  CFarReader(LONGLONG framesFrom, LONGLONG length) : m_llFrom(framesFrom), m_llLength(length) {}
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override {
    *pTotal = *pAvailable = m_llLength;
    return S_OK;
  }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    ++m_cReads;
    if (pos < m_llFrom) return S_FALSE;
    static const BYTE kHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
    for (LONG i = 0; i < len; ++i) {
      const uint64_t offset = (uint64_t(pos) - uint64_t(m_llFrom) + uint64_t(i)) % 417;
      buf[i] = offset < 4 ? kHeader[offset] : 0;
    }
    return S_OK;
  }
  int Reads() const { return m_cReads; }

 private:
  LONGLONG m_llFrom, m_llLength;
  int m_cReads = 0;
};

TEST(ExtremePositions, ScanPastTheLargestPositionWraps) {
  const LONGLONG from = INT64_MAX - 1000;  // three frames fit, the fourth wraps
  CFarReader reader(from, INT64_MAX);
  CTestStream stream(&reader);
  stream.Info().llDataStart = from;
  EXPECT_EQ(stream.BuildFrameIndex(), S_OK);
  ASSERT_FALSE(stream.Index().Empty());
  EXPECT_EQ(stream.Index().Count(), 3);
  EXPECT_EQ(stream.Index().Last().llPosition, from + 2 * 417);
  EXPECT_EQ(reader.Refs(), 1u);
}

TEST(ExtremePositions, TrailerBeforeANegativeLengthWraps) {
  // A length that makes no sense: the trailer position wraps, the read
  // answers what it answers, and nothing overflows.
  CFarReader reader(0, INT64_MIN + 5);
  CTestStream stream(&reader);
  EXPECT_EQ(stream.ProbeStream(), 0);
  EXPECT_EQ(stream.GetStreamInfo().llDataStart, 0);
  EXPECT_EQ(stream.GetStreamInfo().llDataEnd, INT64_MIN + 5);  // no "TAG" there
  EXPECT_EQ(reader.Refs(), 1u);
}

}  // namespace
