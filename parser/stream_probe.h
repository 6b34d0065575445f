// The probe: whether a source holds an MPEG audio Layer III stream, and
// the facts of the stream it holds. It reads the start (the ID3v2 tag's
// size), searches for the first frame that following frames confirm,
// tells other formats by their opening bytes, finds where trailing tags
// end the frame data and takes a header frame first as facts, not audio.
#pragma once

#include "parser/other_formats.h"
#include "parser/stream_facts.h"
#include "platform/platform.h"

class CFrameDataEnd;
class CReadAhead;

// Why the probe refused the source (or that it accepted it), with the
// byte position concerned; for tools and tests, the filter needs only
// whether it was accepted.
enum class ProbeVerdict {
  kNotRun,
  kAccepted,
  kNoReader,         // no reader to take (hr: the failure)
  kLengthFailed,     // Length failed (hr)
  kStartUnreadable,  // a single-byte read of the start or of the ID3v2 size (position, hr)
  kSourceEnded,      // the source ended before a frame header (position)
  kStartCode,        // a pack or sequence header 00 00 01 BA/B3: an MPEG system or video stream (position)
  kAdtsHeader,       // 12-bit sync with layer 00, confirmed by the next one: AAC ADTS (position)
  kNoFrameHeader,    // 65,536 positions without a confirmed frame (position: the search start)
  kOtherFormat,      // another format's opening bytes (position; format)
  kOtherLayer,       // confirmed Layer I or II frames (position; header: the first one)
};

struct ProbeReport {
  ProbeVerdict verdict;
  LONGLONG llPosition;
  HRESULT hr;
  OtherFormat format = OtherFormat::kNone;
  FrameHeader header = 0;
};

// The report, and the facts: those of the stream when it was accepted;
// after a refusal, the facts given with the length and the tags after the
// frames as far as the probe read them.
struct ProbeResult {
  ProbeReport report;
  StreamFacts facts;
};

class CStreamProbe {
 public:
  // Positions searched for the first frame header.
  static constexpr LONG kSearchPositions = 65536;

  // bBlockReads: the search reads the source ahead in windows.
  CStreamProbe(IAsyncReader* pReader, bool bBlockReads) : m_pReader(pReader), m_bBlockReads(bBlockReads) {}

  // previous: the facts so far, which a refusal leaves as they were but
  // for what the probe read before it refused.
  ProbeResult Run(const StreamFacts& previous);

 private:
  LONGLONG SearchStart(CReadAhead& source, const BYTE* start) const;
  // The header search: the report of a refusal, or kAccepted with the
  // position and word of the first confirmed frame.
  ProbeReport SearchFirstFrame(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llSearchStart);
  // What the word at p in the search is: kAccepted for a confirmed frame,
  // kNotRun for junk, a refusal otherwise.
  ProbeVerdict JudgeCandidate(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG p, FrameHeader word,
                              bool bAtStart);
  // Free format: the size from the first frames. false when no second
  // header of the stream confirms one, or when the size is below a frame of
  // the lowest bit rate of the version's table.
  static bool FindFreeFormatSize(CReadAhead& source, LONGLONG llDataEnd, LONGLONG llFirst, FrameHeader first,
                                 LONG* pSize);
  // Reads the frame at llDataStart (opened by word): a header frame's facts
  // are kept and llDataStart moves past it.
  void TakeHeaderFrame(CReadAhead& source, FrameHeader word);

  IAsyncReader* const m_pReader;
  const bool m_bBlockReads;
  StreamFacts m_Facts;
};
