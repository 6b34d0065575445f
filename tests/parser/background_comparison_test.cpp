// The index built in the background from the first byte, against the index
// built in one go, over every stream the suite knows: the stream B is
// connected with IndexInBackground(true) over a slow source and played as
// the filter's worker plays it (the wait for the cursor's frame, the stop,
// the fill) while its index grows; A over a fast source has its whole index
// built in one go. Every sample must be A's, byte for byte with its times and
// flags, and once B's index is complete it must be A's entry by entry,
// with the same gaps, the same end of the scan and the same duration.
// Then seeks, the first of them past the part B has indexed at that moment.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "baseclasses/com_ptr.h"
#include "tests/support/index_comparison.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/paced_source.h"
#include "tests/support/references.h"
#include "tests/support/stream_fixtures.h"
#include "tests/support/stream_peek.h"

namespace {

// B's source: about a USB stick's rate, so that scanning a window of
// 256 KiB costs some milliseconds and the player catches up with the index.
constexpr double kSlowBytesPerSecond = 32e6;
// The stop the filter's worker passes while none is set.
constexpr REFERENCE_TIME kNoStop = INT64_MAX;
constexpr REFERENCE_TIME kOneSecond = 10000000;

struct ReadMode {
  const char* name;
  bool bBlockReads;
  LONG lCapacity;  // of every sample
};
const ReadMode kBlocks = {"blocks", true, 8000};
const ReadMode kOneAtATime = {"one read at a time", false, 2000};

// One side of the comparison: a parser stream over a source of its own.
class Side {
 public:
  Side(const std::vector<BYTE>& bytes, bool bBackground, const ReadMode& mode)
      : m_pPaced(bBackground ? CPacedSource::Create(bytes, kSlowBytesPerSecond) : nullptr),
        m_pSource(m_pPaced != nullptr ? m_pPaced : CMemorySource::Create(bytes)),
        m_Readers(m_pSource),
        m_Stream(&m_Readers) {
    m_Stream.UseBlockReads(mode.bBlockReads);
    m_Stream.IndexInBackground(bBackground);
  }
  ~Side() {
    // A builder held at the source would keep the stream's end waiting.
    if (m_pPaced != nullptr) m_pPaced->LetGo();
    m_Stream.BreakConnect(PINDIR_INPUT);
    DropReference(m_pSource);
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  HRESULT Accept() {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG1Audio;
    return m_Stream.CheckInputType(&mt);
  }
  // What a connection does after the probe: B's index started on its
  // thread, as the filter's connection starts it; A's built in one go, as
  // the connection builds a stream within the scan's first window (and the
  // tools every index), so that A is the whole index from the start. Then
  // the cursor at 0.
  void StartIndex() {
    if (m_pPaced != nullptr)
      m_Stream.StartFrameIndex();
    else
      m_Stream.EnsureFrameIndex();
    m_Stream.PlaceCursorAt(0);
  }

  // One sample as the worker makes it, from the wait for the cursor's
  // frame to the fill; *pStopped when the stop ended the run before it.
  HRESULT NextSample(REFERENCE_TIME rtStop, LONG capacity, CComPtr<CMediaSampleDouble>* pSample, bool* pStopped) {
    *pStopped = false;
    const HRESULT hrWait = m_Stream.WaitForCursor();
    if (hrWait != S_OK) return hrWait;
    if (m_Stream.SetStopTime(rtStop) == S_FALSE) {
      *pStopped = true;
      return S_FALSE;
    }
    pSample->Attach(CMediaSampleDouble::Create(capacity));
    return m_Stream.FillSample(Reader(), pSample->Get());
  }

  CMpegAudioStream& Stream() { return m_Stream; }
  CPacedSource* Paced() { return m_pPaced; }
  IAsyncReader* Reader() { return static_cast<IAsyncReader*>(m_pSource); }

 private:
  CPacedSource* const m_pPaced;
  CMemorySource* const m_pSource;
  CMemoryReaderSource m_Readers;
  CMpegAudioStream m_Stream;
};

// A segment at the normal rate from the cursor, played on both sides as
// the worker plays it: at most maxSamples samples (-1: to the run's end),
// compared one by one with the state each leaves. bInterrupted: B's worker
// has a command coming (InterruptWait), and the run ends where B gives up
// a wait for its index, with nothing filled.
std::string CompareRun(Side& a, Side& b, REFERENCE_TIME rtStop, LONG capacity, int maxSamples,
                       bool bInterrupted = false) {
  a.Stream().SetSegmentRate(1.0);
  b.Stream().SetSegmentRate(1.0);
  RETURN_IF_DIFFERENT("segment start", a.Stream().SegmentStart(), b.Stream().SegmentStart());
  // Every sample but the last moves the cursor: A's entries bound the run.
  const int bound = maxSamples >= 0 ? maxSamples : int(a.Stream().Index().Count()) + 2;
  bool ended = false;
  for (int n = 0; n < bound && !ended; ++n) {
    const std::string at = "sample " + std::to_string(n) + ": ";
    CComPtr<CMediaSampleDouble> sa, sb;
    bool stoppedA = false, stoppedB = false;
    const HRESULT hb = b.NextSample(rtStop, capacity, &sb, &stoppedB);
    if (bInterrupted && hb == CStreamFormat::kFillInterrupted) {
      if (sb && sb->SetterCalls() != 0) return at + "an interrupted fill touched its sample";
      return "";
    }
    const HRESULT ha = a.NextSample(rtStop, capacity, &sa, &stoppedA);
    RETURN_IF_DIFFERENT(at + "result", ha, hb);
    RETURN_IF_DIFFERENT(at + "stopped", stoppedA, stoppedB);
    if ((ended = stoppedA)) break;
    const std::string d = CompareSample(*sa.Get(), *sb.Get());
    if (!d.empty()) return at + d;
    RETURN_IF_DIFFERENT(at + "cursor", a.Stream().Cursor(), b.Stream().Cursor());
    RETURN_IF_DIFFERENT(at + "running end", StreamRunningEnd(a.Stream()), StreamRunningEnd(b.Stream()));
    RETURN_IF_DIFFERENT(at + "read failed", a.Stream().FillReadFailed(), b.Stream().FillReadFailed());
    RETURN_IF_DIFFERENT(at + "read error", a.Stream().LastReadError().hr, b.Stream().LastReadError().hr);
    RETURN_IF_DIFFERENT(at + "read error position", a.Stream().LastReadError().llPosition,
                        b.Stream().LastReadError().llPosition);
    ended = ha != S_OK;
  }
  if (bInterrupted) return "B's run did not wait for its index";
  return ended || maxSamples >= 0 ? "" : "the run did not end";
}

// Once B's index is complete: what A's whole index says, and what each
// stream answers a player.
std::string CompareComplete(Side& a, Side& b) {
  b.Stream().WaitForIndex();
  const std::string d = CompareWholeIndex(a.Stream(), b.Stream());
  if (!d.empty()) return d;
  bool exactA = false, exactB = false;
  RETURN_IF_DIFFERENT("duration", a.Stream().Duration(&exactA), b.Stream().Duration(&exactB));
  RETURN_IF_DIFFERENT("duration exact", exactA, exactB);
  RETURN_IF_DIFFERENT("available end", a.Stream().AvailableEnd(), b.Stream().AvailableEnd());
  return "";
}

// The probe's answers, which both sides reach the same way.
std::string CompareAcceptance(Side& a, Side& b) {
  RETURN_IF_DIFFERENT("accepted", a.Accept(), b.Accept());
  RETURN_IF_DIFFERENT("probe verdict", int(a.Stream().LastProbe().verdict), int(b.Stream().LastProbe().verdict));
  RETURN_IF_DIFFERENT("probe position", a.Stream().LastProbe().llPosition, b.Stream().LastProbe().llPosition);
  return "";
}

// B played from its connection to the end while its index builds, then
// its whole index.
std::string ComparePlay(const std::vector<BYTE>& bytes, const ReadMode& mode) {
  Side a(bytes, false, mode), b(bytes, true, mode);
  std::string d = CompareAcceptance(a, b);
  if (!d.empty() || !a.Stream().IsStreamAccepted()) return d;
  a.StartIndex();
  b.StartIndex();
  if (!(d = CompareRun(a, b, kNoStop, mode.lCapacity, -1)).empty()) return "the run from the start, " + d;
  if (!(d = CompareComplete(a, b)).empty()) return "the whole index, " + d;
  // The stream played to its end plays its last frame again.
  if (!(d = CompareRun(a, b, kNoStop, mode.lCapacity, -1)).empty()) return "the run again, " + d;
  return "";
}

struct Seek {
  const char* what;
  REFERENCE_TIME rtStart;
  REFERENCE_TIME rtStop;
  int maxSamples;  // -1: to the run's end
};

// What a seek run met: whether the stream has frames, and whether the
// first seek found B's cursor waiting for the index.
struct SeekReport {
  bool bFrames = false;
  bool bSoughtPastTheIndex = false;
};

// Seeks on a B whose index is held at the frame three quarters in: the
// first lands past what B has indexed and waits for it; the others follow
// as the index goes on.
std::string CompareSeeks(const std::vector<BYTE>& bytes, const ReadMode& mode, SeekReport* pReport) {
  Side a(bytes, false, mode), b(bytes, true, mode);
  std::string d = CompareAcceptance(a, b);
  if (!d.empty() || !a.Stream().IsStreamAccepted()) return d;
  a.StartIndex();
  const CFrameIndex& index = a.Stream().Index();
  const LONG count = index.Count();
  const LONG far = count * 3 / 4;
  pReport->bFrames = count > 0;
  // B's scan cannot index the far frame before the test lets it go.
  if (count > 0) b.Paced()->HoldReadsFrom(index.Entry(far).llPosition);
  b.StartIndex();
  bool exact = false;
  const REFERENCE_TIME rtDuration = a.Stream().Duration(&exact);
  const auto endOf = [&](LONG n) { return count == 0 ? 0 : index.Entry(n < count ? n : count - 1).rtEndTime; };
  const Seek seeks[] = {
      {"inside the far frame", count == 0 ? kOneSecond : endOf(far) - 1, kNoStop, 3},
      {"back to the start", 0, kNoStop, 3},
      {"past the end", rtDuration + kOneSecond, kNoStop, -1},
      {"a third in, stopped half way", endOf(count / 3) - 1, endOf(count / 2), -1},
      {"before the start", -1, kNoStop, -1},
      {"inside the last frame", endOf(count - 1) - 1, kNoStop, -1},
  };
  // A command for the worker comes while it plays from the start: its
  // first wait for the held index gives up (kFillInterrupted) with nothing
  // filled, and the seek follows.
  if (count > 0) {
    b.Stream().InterruptWait();
    if (!(d = CompareRun(a, b, kNoStop, mode.lCapacity, -1, true)).empty()) return "the run before the seek, " + d;
    // The worker has taken the command: its waits wait again.
    b.Stream().EndInterrupt();
  }
  for (const Seek& s : seeks) {
    const bool bFirst = &s == &seeks[0];
    if (bFirst && count > 0) {
      if (b.Stream().AvailableEnd() >= s.rtStart) return "the held index reached the far frame";
    }
    a.Stream().PlaceCursorAt(s.rtStart);
    b.Stream().PlaceCursorAt(s.rtStart);
    if (bFirst && count > 0) {
      // The cursor waits for the index to reach its frame.
      pReport->bSoughtPastTheIndex = b.Stream().Cursor() == CFrameIndex::kNoFrame && !b.Stream().IsIndexComplete();
      b.Paced()->LetGo();
    }
    if (!(d = CompareRun(a, b, s.rtStop, mode.lCapacity, s.maxSamples)).empty())
      return std::string("the seek ") + s.what + ", " + d;
  }
  if (!(d = CompareComplete(a, b)).empty()) return "the whole index, " + d;
  if (b.Paced()->Overdue() != 0) return "a read was held to its bound";
  return "";
}

}  // namespace

// GoogleTest names a case by its stream.
void PrintTo(const StreamFixture& f, std::ostream* os) { *os << f.name; }

namespace {

std::string CaseName(const ::testing::TestParamInfo<StreamFixture>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class BackgroundComparison : public ::testing::TestWithParam<StreamFixture> {};

TEST_P(BackgroundComparison, PlaysAsTheWholeIndexAndEndsAsIt) {
  EXPECT_EQ(ComparePlay(GetParam().bytes, kBlocks), "");
  if (GetParam().bPerReadToo) {
    EXPECT_EQ(ComparePlay(GetParam().bytes, kOneAtATime), "") << kOneAtATime.name;
  }
}

// The hold keeps the far frame out of B's index, so the first seek of
// every stream with frames must have waited for it.
void ExpectSeeks(const std::vector<BYTE>& bytes, const ReadMode& mode) {
  SCOPED_TRACE(mode.name);
  SeekReport report;
  EXPECT_EQ(CompareSeeks(bytes, mode, &report), "");
  if (report.bFrames) {
    EXPECT_TRUE(report.bSoughtPastTheIndex) << "the first seek found its frame indexed";
  }
}

TEST_P(BackgroundComparison, SeeksAsTheWholeIndexEvenPastItsIndexedPart) {
  ExpectSeeks(GetParam().bytes, kBlocks);
  if (GetParam().bPerReadToo) ExpectSeeks(GetParam().bytes, kOneAtATime);
}

INSTANTIATE_TEST_SUITE_P(Streams, BackgroundComparison, ::testing::ValuesIn(SyntheticStreams()), CaseName);

// The bundled files, and the conformance files where the suite made them
// (the CTest entry that runs this names their folder and their list, and
// requires the conformance suite's files; run by hand, without them, the
// files are skipped).
void CompareFiles(const std::vector<StreamFixture>& files) {
  for (const StreamFixture& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(ComparePlay(f.bytes, kBlocks), "");
    ExpectSeeks(f.bytes, kBlocks);
  }
}

TEST(BackgroundComparisonFiles, TheBundledFiles) {
  const std::vector<StreamFixture> files = FileStreams(ZARVENT_TEST_DATA_DIR);
  ASSERT_FALSE(files.empty()) << "no MP3 file in " << ZARVENT_TEST_DATA_DIR;
  CompareFiles(files);
}

TEST(BackgroundComparisonFiles, TheConformanceFiles) {
  const char* folder = std::getenv("ZARVENT_CONFORMANCE_FILES");
  const char* cases = std::getenv("ZARVENT_CONFORMANCE_CASES");
  if (folder == nullptr || cases == nullptr) GTEST_SKIP() << "run by the CTest entry background_comparison_conformance";
  // Every case of the list has its file: the suite made them all.
  std::ifstream list(cases);
  ASSERT_TRUE(list.good()) << cases;
  int expected = 0;
  for (std::string line; std::getline(list, line);) {
    // A case's line opens with its name, as the suite's CMakeLists reads it.
    const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    if (!std::islower(first) && !std::isdigit(first)) continue;
    const std::string name = line.substr(0, line.find_first_of(" \t"));
    EXPECT_TRUE(std::ifstream(std::string(folder) + "/" + name + ".mp3").good()) << name << ".mp3 is missing";
    ++expected;
  }
  const std::vector<StreamFixture> files = FileStreams(folder);
  ASSERT_GT(expected, 0);
  EXPECT_GE(int(files.size()), expected);
  CompareFiles(files);
}

}  // namespace
