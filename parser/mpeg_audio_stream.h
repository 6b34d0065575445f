// The parser's stream state and operations: the probe that accepts or
// refuses a source, the frame index, the filling of output samples from the
// index, and the output media type and buffer request. The filter object
// holds one of these (as a base or a member) and forwards its table of
// operations here; nothing in this class knows about pins or threads.
//
// Threads: the probe, the index scan and the media-type operations run on
// the connecting thread; FillSample on the worker thread; PlaceCursorAt on
// the seeking thread while the worker is paused. No lock is taken here: the
// filter's worker handshake keeps FillSample and PlaceCursorAt apart.
#pragma once

#include <vector>

#include "parser/frame_header.h"
#include "parser/frame_index.h"
#include "parser/header_frame.h"
#include "parser/other_formats.h"
#include "parser/reader_source.h"
#include "parser/stream_info.h"
#include "parser/trailing_tags.h"
#include "platform/platform.h"

class CMediaType;
class CReadAhead;
class CFrameDataEnd;

// Why the last probe refused the source (or that it accepted it), with the
// byte position concerned; for tools and tests, the filter needs only the
// 0/1 of ProbeStream.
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

// Why the last index scan stopped, with the position of the reading that
// stopped it; for tools and tests, the filter goes on with the index it has.
enum class IndexStop {
  kNotRun,
  kReadEnded,     // a read answered S_FALSE: the source ended (hr, position of the read)
  kReadFailed,    // a read failed, or there was no reader (hr, position)
  kResyncGaveUp,  // no header at or around the expected position, and no frame of the stream
                  // after it (position: the expected one)
  kOutOfMemory,   // an entry could not be allocated (position of its frame)
};

struct IndexStopReport {
  IndexStop stop;
  LONGLONG llPosition;
  HRESULT hr;
};

// The last read that failed while samples were filled, for tools and tests:
// the byte position read and the error (S_OK: none failed).
struct ReadErrorReport {
  LONGLONG llPosition;
  HRESULT hr;
};

class CMpegAudioStream {
 public:
  // What a read of bytes that lay within the source when it was indexed,
  // but are no longer there (the file was cut short), is reported as:
  // HRESULT_FROM_WIN32(ERROR_HANDLE_EOF).
  static constexpr HRESULT kSourceShrank = static_cast<HRESULT>(0x80070026L);

  // Positions searched for the first frame header.
  static constexpr LONG kSearchPositions = 65536;
  static constexpr LONG kTrailerSize = 128;
  // Index entries are kept in blocks of this many.
  static constexpr LONG kEntriesPerBlock = CFrameIndex::kEntriesPerBlock;

  explicit CMpegAudioStream(CReaderSource* pReaderSource);
  // Releases an index still held, so a filter destroyed while connected
  // leaks nothing.
  virtual ~CMpegAudioStream();
  CMpegAudioStream(const CMpegAudioStream&) = delete;
  CMpegAudioStream& operator=(const CMpegAudioStream&) = delete;

  // --- input type and probe (stream_probe.cpp)
  // MEDIATYPE_Stream / MEDIASUBTYPE_MPEG1Audio backed by a probe that runs
  // once per connection; VFW_E_TYPE_NOT_ACCEPTED otherwise.
  HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt);
  // 0: a frame was found and the stream facts recorded; 1: refused.
  int ProbeStream();

  // --- frame index (frame_index_scan.cpp)
  // Scans the source from llDataStart; always S_OK, a scan that ends early
  // leaves a shorter index. Where the frames stop and the resync cannot
  // bridge the place (damage, junk, a tag, a part of another format), the
  // scan searches on for the stream's next frame and records the bytes it
  // stepped over as a gap; a frame cut short by the damage is dropped.
  HRESULT BuildFrameIndex();
  // The frame number of the first entry ending at or after t, else of the
  // last; CFrameIndex::kNoFrame only when the index is empty. The n-th entry
  // ends at the clock's time of n frames, so this is arithmetic on the
  // clock (sample_assembly.cpp); the index's own search gives the same.
  LONG FindEntryForTime(REFERENCE_TIME t) const;
  void ReleaseFrameIndex();
  void ResetStreamState();
  // What connecting does for the stream: when the stream is accepted and no
  // index is built yet, build it. TRUE when it was built just now; the filter
  // then hands rtDuration to its seeking range and restarts at time 0.
  BOOL EnsureFrameIndex();
  // The input direction releases the index and clears the stream state,
  // the acceptance included even when no index was built (a connection that
  // failed after the probe must not let the next source skip it). S_OK.
  HRESULT BreakConnect(PIN_DIRECTION dir);

  // --- sample assembly (sample_assembly.cpp)
  // S_OK: filled, more follows; S_FALSE: filled, the stream ends with this
  // sample (possibly empty); E_FAIL: the sample's buffer is unavailable.
  // A read of an indexed frame that fails (or that the source, now shorter
  // than when it was indexed, cannot deliver) is no end of the stream: the
  // frames read before it go out with S_OK, and the fill that meets it with
  // nothing read returns its error (LastReadError).
  HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample);
  // The restart itself, once the worker is paused: all three times become t,
  // the cursor goes to the frame for t and the next sample is a
  // discontinuity. With an empty index the cursor stays NULL and the next
  // fill ends the stream (the cursor is CFrameIndex::kNoFrame).
  void PlaceCursorAt(REFERENCE_TIME t);

  // --- the segment's stop and rate (segment.cpp), on the worker thread or
  // while it is paused, as PlaceCursorAt
  // The stop as it stands before a fill: the fill ends with the frame that
  // holds t (the first frame ending at or after it, as a seek finds one;
  // the last frame for a t at or past the duration) and steps past that
  // frame, so a later stop plays on from the next one. S_FALSE when the
  // cursor lies past that frame already: nothing more is delivered before
  // t. An empty index has no frame to stop at: S_OK, and the fill ends it.
  HRESULT SetStopTime(REFERENCE_TIME t);
  // The rate the samples are stamped for from here on: a sample's times
  // are its media times from the segment's start over the rate. Taken when
  // a segment begins; above 0.
  void SetSegmentRate(double dRate) { m_dSegmentRate = dRate; }
  // A new segment from the next frame to deliver, the cursor kept: it
  // begins where the last sample ended, with a discontinuity.
  void BeginSegmentAtCursor();

  // --- media format (media_format.cpp, output_type.cpp)
  HRESULT CheckTransform(const AM_MEDIA_TYPE* pmtIn, const AM_MEDIA_TYPE* pmtOut);
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // Fills in 10 buffers of 8000 bytes; with an allocator, sets it and checks
  // what it granted. Uses no stream state.
  static HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);

  // --- how the source is read
  // TRUE (the default): the header search and the index scan read the
  // source ahead in windows, and FillSample reads a sample's frames with one
  // read. FALSE: one read per header and one per frame, as the bytes are
  // looked at. Both give the same verdict, index and samples; the per-read
  // way is what the block reads fall back to, and what tests compare them
  // with.
  void UseBlockReads(BOOL bUse) { m_bBlockReads = bUse ? 1 : 0; }

  // --- read access for the filter, tools and tests
  const StreamInfo& GetStreamInfo() const { return m_StreamInfo; }
  const CFrameIndex& Index() const { return m_Index; }
  // The frame number of the next frame to deliver; CFrameIndex::kNoFrame
  // when the index is empty.
  LONG Cursor() const { return m_lCursor; }
  REFERENCE_TIME SegmentStart() const { return m_rtSegmentStart; }
  REFERENCE_TIME SampleStart() const { return m_rtSampleStart; }
  REFERENCE_TIME RunningEnd() const { return m_rtRunningEnd; }
  BOOL IsStreamAccepted() const { return m_bStreamAccepted; }
  BOOL IsIndexBuilt() const { return m_bIndexBuilt; }
  BOOL IsDiscontinuityPending() const { return m_bDiscontinuityPending; }
  const BYTE* TrailerBuffer() const { return m_Trailer; }
  // The tags the probe found after the last frame (llDataEnd is where the
  // first of them begins).
  const TrailingTags& TrailingTagsFound() const { return m_TrailingTags; }
  const ProbeReport& LastProbe() const { return m_LastProbe; }
  const IndexStopReport& LastIndexStop() const { return m_LastIndexStop; }
  // The places the index stepped over, in stream order (frame_index_gaps.cpp).
  LONG GapCount() const { return m_cGaps; }
  const IndexGap* Gaps() const { return m_pGaps; }
  LONGLONG SkippedBytes() const { return m_llSkippedBytes; }
  const ReadErrorReport& LastReadError() const { return m_LastReadError; }
  // TRUE when the last fill met a read error.
  BOOL FillReadFailed() const { return m_bFillReadFailed; }
  // The free-format frame size (without padding) the probe found; 0 when
  // the stream's first header names a table bit rate.
  LONG FreeFormatSize() const { return m_lFreeFormatSize; }
  // The header frame the stream opens with (kind kNone: none), which the
  // index leaves out: llDataStart is the frame after it.
  const HeaderFrameFacts& HeaderFrame() const { return m_HeaderFrame; }
  // Whether the header frame's declared counts are the index's: its frames,
  // and the bytes from the header frame to the last indexed frame's end
  // (header_frame_probe.cpp). TRUE for a count it does not declare.
  bool HeaderFrameFramesAgree() const;
  bool HeaderFrameBytesAgree() const;
  // The bytes its byte count is held against: from the header frame to the
  // end of the last indexed frame, whatever the index stepped over between.
  LONGLONG HeaderFrameScannedBytes() const;
  // The encoder's original length in samples (OriginalSampleCount), -1 when
  // the header frame does not give it.
  LONGLONG OriginalSamples() const;
  // The sample rate the index's times count by: the probe's, else the
  // first indexed frame's (0 until there is one).
  LONG ClockSampleRate() const { return m_nScanSampleRate; }

 protected:
  // Appends one entry to the index; false when memory runs out (the scan
  // then ends with the entries it has).
  virtual bool AppendIndexEntry(const FrameIndexEntry& entry) { return m_Index.Append(entry); }

  // The four reader operations that the probe, the scan and FillSample share.
  HRESULT TakeReader(IAsyncReader** ppReader);
  static HRESULT ReaderLength(IAsyncReader* pReader, LONGLONG* pTotal);
  static HRESULT ReaderRead(IAsyncReader* pReader, LONGLONG llPosition, LONG lLength,
                            BYTE* pBuffer);
  static void ReleaseReader(IAsyncReader* pReader);

  CReaderSource* m_pReaderSource;

  CFrameIndex m_Index;
  LONG m_lCursor;
  REFERENCE_TIME m_rtSegmentStart;
  REFERENCE_TIME m_rtSampleStart;
  REFERENCE_TIME m_rtRunningEnd;
  // The frame the fill ends with (SetStopTime); kNoFrame: the index's end.
  LONG m_lStopFrame = CFrameIndex::kNoFrame;
  double m_dSegmentRate = 1.0;
  StreamInfo m_StreamInfo;
  BYTE m_Trailer[kTrailerSize];
  TrailingTags m_TrailingTags;
  BYTE m_bStreamAccepted;
  BYTE m_bIndexBuilt;
  BYTE m_bDiscontinuityPending;
  BYTE m_bBlockReads;
  // The total length the probe's Length gave: read-ahead stops there.
  LONGLONG m_llSourceLength;

  ProbeReport m_LastProbe;
  IndexStopReport m_LastIndexStop;
  ReadErrorReport m_LastReadError;
  // Set by a fill that met a read error.
  BYTE m_bFillReadFailed;

  IndexGap* m_pGaps;  // m_cGaps of m_cGapCapacity in use; freed with the index
  LONG m_cGaps;
  LONG m_cGapCapacity;
  LONGLONG m_llSkippedBytes;
  // The format the scan takes frames of: the probe's, or, when no probe
  // recorded one, the first measured frame's (0 until then).
  LONG m_nScanSampleRate;
  LONG m_nScanChannelCount;
  // Free format (free_format_stream.cpp): the frame size the probe found
  // and the first header, whose stream the size belongs to.
  LONG m_lFreeFormatSize;
  FrameHeader m_FreeFormatHeader;
  HeaderFrameFacts m_HeaderFrame;
  // The media time the delivered frames are counted from (the start, or the
  // time a seek named; a new segment at the cursor keeps it) and their
  // count: a sample's media times are the clock's times of the count before
  // and after it, from there.
  REFERENCE_TIME m_rtClockStart;
  LONGLONG m_llClockFrames;

 private:
  int Probe(IAsyncReader* pReader);
  int Refuse(ProbeVerdict verdict, LONGLONG llPosition, HRESULT hr);
  int RefuseAs(const ProbeReport& report);
  LONGLONG SearchStart(CReadAhead& source, const BYTE* start) const;
  // The header search: the report of a refusal, or kAccepted with the
  // position and word of the first confirmed frame.
  ProbeReport SearchFirstFrame(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llSearchStart);
  // What the word at p in the search is: kAccepted for a confirmed frame,
  // kNotRun for junk, a refusal otherwise.
  ProbeVerdict JudgeCandidate(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG p, FrameHeader word,
                              bool bAtStart);
  void ScanFrames(IAsyncReader* pReader);
  // --- the header frame (header_frame_probe.cpp)
  // Reads the frame at llDataStart (opened by word): a header frame's facts
  // are kept and llDataStart moves past it.
  void TakeHeaderFrame(CReadAhead& source, FrameHeader word);
  // Whether the frame at llPosition is a header frame, from its first bytes;
  // a read that does not deliver them ends the scan there, as a header's
  // would (a frame the source's length ends inside is audio).
  HRESULT CheckHeaderFrameAt(CReadAhead& source, LONGLONG llPosition, FrameHeader word, LONG lLength,
                             bool* pIsHeaderFrame) const;
  // --- past damage (frame_search.cpp, frame_index_gaps.cpp)
  // The scan's measure (MeasureScanFrame) of a frame of the stream's own
  // format; FALSE for a frame of another one.
  BOOL MeasureOwnFrame(FrameHeader h, LONG* pLength, double* pSeconds) const;
  HRESULT FindFrameAfterDamage(CReadAhead& source, LONGLONG llExpected, const FrameIndexEntry* pLast,
                               LONGLONG* pFound, LONGLONG* pCutAt) const;
  HRESULT SearchForward(CReadAhead& source, LONGLONG llFrom, bool bAfterTag, LONGLONG* pFound,
                        LONGLONG* pFirstTaken) const;
  bool IsConfirmedFrame(CReadAhead& source, LONGLONG llPosition, FrameHeader word) const;
  LONGLONG TagAt(CReadAhead& source, LONGLONG llPosition, bool bId3v1) const;
  bool AddGap(LONGLONG llPosition, LONGLONG llBytes);
  void FreeGaps();
  BOOL MeasureStreamFrame(FrameHeader h, LONG* pLength, double* pSeconds) const;
  // Free format (free_format_stream.cpp). The size from the first frames:
  // FALSE when no second header of the stream confirms one, or when the
  // size is below a frame of the lowest bit rate of the version's table.
  BOOL FindFreeFormatSize(CReadAhead* pSource, LONGLONG llFirst, FrameHeader first, LONG* pSize) const;
  // The header's own bits, or the free-format size for a free-format header
  // of the probed stream.
  BOOL MeasureScanFrame(FrameHeader h, LONG* pLength, double* pSeconds) const;
  // Sample assembly's measure of a free-format header, with the stream's
  // sample rate and lsf.
  BOOL MeasureFreeFormatStreamFrame(FrameHeader h, LONG* pLength, double* pSeconds) const;
  bool FillRun(IAsyncReader* pReader, LONG capacity, BYTE* pBuffer, LONG* pUsed, LONG* pFrames, bool* pComplete,
               bool* pAtGap);
  bool FillFrames(IAsyncReader* pReader, LONG capacity, BYTE* pBuffer, LONG* pUsed, LONG* pFrames,
                  bool* pAtGap);
  bool StepCursor();
  void RemoveLastGap();
  void StampSample(IMediaSample* pSample, LONG used, LONG frames);
  // One past the last frame a fill may take (segment.cpp).
  LONG EndFrame() const;
  // A time from the segment's start as the segment's rate plays it.
  REFERENCE_TIME AtSegmentRate(REFERENCE_TIME t) const;
  // A read of frame bytes for a fill; a failure is recorded as a read error.
  HRESULT ReadFrameBytes(IAsyncReader* pReader, LONGLONG llPosition, LONG lLength, BYTE* pBuffer);
};
