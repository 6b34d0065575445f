// The parser's stream: the facade the filter holds and plays as its
// CStreamFormat (stream_format.h). It owns the stream's facts, the
// frame index with its gaps and the sample assembler, and runs the probe
// (stream_probe.h) and the frame scanner (frame_scanner.h) on a reader it
// takes from its source; nothing here knows about pins.
//
// Threads: the probe and the media-type operations run on the connecting
// thread. The index of a stream whose frames fill more than the scan's
// first window is built on a thread of its own (index_builder.h), started
// as the input connects, so that the connection reads the beginning only;
// a smaller one is built by the connection itself, as the tools and tests
// build every index (EnsureFrameIndex). FillSample and WaitForCursor run on
// the worker thread, PlaceCursorAt on the seeking thread while the worker
// is paused: the filter's worker handshake keeps them apart, and the
// progress lock (index_progress.h) keeps each of them apart from the
// builder. They wait, without the lock, for the frames they need.
#pragma once

#include <atomic>

#include "parser/duration_estimate.h"
#include "parser/frame_index.h"
#include "parser/frame_scanner.h"
#include "parser/index_builder.h"
#include "parser/index_progress.h"
#include "parser/index_gaps.h"
#include "parser/reader_source.h"
#include "parser/sample_assembler.h"
#include "parser/stream_facts.h"
#include "parser/stream_format.h"
#include "parser/stream_probe.h"
#include "platform/platform.h"

class CMediaType;

class CMpegAudioStream : public CStreamFormat, private CIndexBuilderOwner {
 public:
  // --- the stream format a parser filter plays (stream_format.h)
  HRESULT CheckInput(const AM_MEDIA_TYPE* pmt) override { return CheckInputType(pmt); }
  HRESULT OfferMediaType(int iPosition, CMediaType* pMediaType) override {
    return GetMediaType(iPosition, pMediaType);
  }
  HRESULT DecideBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    return DecideBufferSize(pAlloc, pProps);
  }
  void Listen(CFormatEvents* pEvents) override { m_pEvents = pEvents; }
  bool Connect() override { return StartFrameIndex(); }
  void Disconnect() override { BreakConnect(PINDIR_INPUT); }
  bool IsSeekable() const override { return IsIndexBuilt(); }
  REFERENCE_TIME Duration(bool* pbExact) override;
  REFERENCE_TIME AvailableEnd() override;
  void HoldIndexing(bool bHold) override { m_Builder.Hold(bHold); }
  HRESULT WaitForCursor() override;
  HRESULT Fill(IAsyncReader* pReader, IMediaSample* pSample) override;
  void InterruptWait() override { m_Progress.Interrupt(); }
  void EndInterrupt() override { m_Progress.EndInterrupt(); }
  bool ReadFailed() const override { return FillReadFailed(); }
  void PlaceCursor(REFERENCE_TIME rtStart) override { PlaceCursorAt(rtStart); }
  void ContinueSegment() override { BeginSegmentAtCursor(); }
  REFERENCE_TIME BeginSegment(double dRate) override {
    SetSegmentRate(dRate);
    return SegmentStart();
  }
  HRESULT StopAt(REFERENCE_TIME rtStop) override { return SetStopTime(rtStop); }

  static constexpr HRESULT kSourceShrank = CSampleAssembler::kSourceShrank;
  static constexpr LONG kSearchPositions = CStreamProbe::kSearchPositions;
  static constexpr LONG kTrailerSize = StreamFacts::kTrailerSize;
  static constexpr LONG kEntriesPerBlock = CFrameIndex::kEntriesPerBlock;

  explicit CMpegAudioStream(CReaderSource* pReaderSource);
  virtual ~CMpegAudioStream();
  CMpegAudioStream(const CMpegAudioStream&) = delete;
  CMpegAudioStream& operator=(const CMpegAudioStream&) = delete;

  // --- connection (mpeg_audio_stream.cpp)
  // MEDIATYPE_Stream / MEDIASUBTYPE_MPEG1Audio backed by a probe that runs
  // once per connection; VFW_E_TYPE_NOT_ACCEPTED otherwise.
  HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt);
  // 0: a frame was found and the stream facts recorded; 1: refused.
  int ProbeStream();
  // Scans the source from llDataStart; always S_OK, a scan that ends early
  // leaves a shorter index.
  HRESULT BuildFrameIndex();
  void ReleaseFrameIndex();
  void ResetStreamState();
  // What connecting does for the stream: when the stream is accepted and no
  // index is built yet, build it. true when it was built just now; the
  // filter then hands rtDuration to its seeking range and restarts at 0.
  bool EnsureFrameIndex();
  // What the filter's connection does: EnsureFrameIndex for a stream whose
  // frames the scan's first window holds, else the index started on its
  // own thread (the first sample need not wait for it), and the duration
  // estimated from the entries visible once the scan has read past that
  // window (which ones: FirstWindowFrames, duration_estimate.h). true when
  // the index was made or started just now.
  bool StartFrameIndex();
  // Whether every frame is indexed (the builder is done), and a wait for
  // it, for tools and tests that look at the whole index. The wait ends
  // once the builder has reported the completion too (what the listener
  // published on it is in place, and the stream may go); so not from under
  // a lock the listener's IndexCompleted takes.
  bool IsIndexComplete() const;
  void WaitForIndex() const;
  // The duration the connection gave: exact ("indexed") when the index was
  // complete then, else the estimate and what it came from.
  const DurationEstimate& ConnectDuration() const { return m_ConnectDuration; }
  // The ConnectDuration StartFrameIndex gives this stream, worked out from
  // the whole index (ConnectDurationOf): for tools, which build it in one
  // go with EnsureFrameIndex and say what a host sees as it connects.
  DurationEstimate DurationAtConnect() const { return ConnectDurationOf(m_Facts, m_Index); }
  // true: StartFrameIndex builds every index in the background, from the
  // first byte, whatever the stream's size (the default follows the
  // environment's ZARVENT_INDEX_IN_BACKGROUND=1): the large-file path for
  // small files, for tests.
  void IndexInBackground(bool bAlways) { m_bBackgroundAlways = bAlways; }
  // The input direction releases the index and clears the stream state,
  // the acceptance included even when no index was built (a connection that
  // failed after the probe must not let the next source skip it). S_OK.
  HRESULT BreakConnect(PIN_DIRECTION dir);

  // --- samples (sample_assembler.h)
  // Fills a sample as the whole index would, waiting for the frames it
  // needs while the index is being built: S_OK, S_FALSE as the assembler
  // answers; kFillInterrupted when InterruptWait ended the wait.
  HRESULT FillSample(IAsyncReader* pReader, IMediaSample* pSample);
  // Whether the last fill met a read error: the filter tells a failed read
  // from an unusable sample by it, between FillSample and its failure hook.
  bool FillReadFailed() const { return m_bFillReadFailed; }
  void PlaceCursorAt(REFERENCE_TIME t);
  LONG FindEntryForTime(REFERENCE_TIME t) const { return m_Assembler.FindEntryForTime(t); }
  // The stop as it stands before a fill: the fill ends with the frame that
  // holds t (the first frame ending at or after it, as a seek finds one;
  // the last frame for a t at or past the duration) and steps past that
  // frame, so a later stop plays on from the next one. S_FALSE when the
  // cursor lies past that frame already: nothing more is delivered before
  // t. An empty index has no frame to stop at: S_OK, and the fill ends it.
  HRESULT SetStopTime(REFERENCE_TIME t);
  // The rate the samples are stamped for from here on (above 0).
  void SetSegmentRate(double dRate) { m_Assembler.SetSegmentRate(dRate); }
  // A new segment from the next frame to deliver, the cursor kept: it
  // begins where the last sample ended, with a discontinuity.
  void BeginSegmentAtCursor() { m_Assembler.BeginSegmentAtCursor(); }
  REFERENCE_TIME SegmentStart() const { return m_Assembler.SegmentStart(); }
  // The frame number of the next frame to deliver; kNoFrame when the index
  // is empty.
  LONG Cursor() const { return m_Assembler.Cursor(); }
  const ReadErrorReport& LastReadError() const { return m_Assembler.LastReadError(); }

  // --- media format (media_format.cpp, output_type.cpp)
  HRESULT CheckTransform(const AM_MEDIA_TYPE* pmtIn, const AM_MEDIA_TYPE* pmtOut);
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // Fills in 10 buffers of 8000 bytes; with an allocator, sets it and checks
  // what it granted. Uses no stream state.
  static HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);

  // --- how the source is read
  // true (the default): the header search and the index scan read the
  // source ahead in windows, and FillSample reads a sample's frames with one
  // read. false: one read per header and one per frame, as the bytes are
  // looked at. Both give the same verdict, index and samples; the per-read
  // way is what the block reads fall back to, and what tests compare them
  // with.
  void UseBlockReads(bool bUse) { m_bBlockReads = bUse; }

  // --- the stream's facts and reports, for the filter, tools and tests
  const StreamInfo& GetStreamInfo() const { return m_Facts.info; }
  const CFrameIndex& Index() const { return m_Index; }
  bool IsStreamAccepted() const { return m_bStreamAccepted; }
  bool IsIndexBuilt() const { return m_bIndexBuilt; }
  // The tags the probe found after the last frame (llDataEnd is where the
  // first of them begins).
  const TrailingTags& TrailingTagsFound() const { return m_Facts.trailingTags; }
  // What this connection's probe and scan answered.
  const ProbeReport& LastProbe() const { return m_ProbeReport; }
  const IndexStopReport& LastIndexStop() const { return m_IndexStop; }
  // The places the index stepped over, in stream order.
  LONG GapCount() const { return m_Gaps.Count(); }
  const IndexGap* Gaps() const { return m_Gaps.Data(); }
  LONGLONG SkippedBytes() const { return m_Gaps.SkippedBytes(); }
  // The free-format frame size (without padding) the probe found; 0 when
  // the stream's first header names a table bit rate.
  LONG FreeFormatSize() const { return m_Facts.freeFormat.lSize; }
  // The header frame the stream opens with (kind kNone: none), which the
  // index leaves out: llDataStart is the frame after it.
  const HeaderFrameFacts& HeaderFrame() const { return m_Facts.headerFrame; }
  // Whether the header frame's declared counts are the index's: its frames,
  // and the bytes from the header frame to the last indexed frame's end
  // (header_frame_counts.cpp). true for a count it does not declare.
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
  LONG ClockSampleRate() const { return m_Facts.nClockSampleRate; }

 protected:
  // What the scan appends its entries through; NULL: straight to the index.
  virtual CIndexAppender* IndexAppender() { return NULL; }

  // --- the builder's reports (index_builder.h)
  void ScanEnded(const ScanReport& report) override;
  void IndexCompleted() override;
  // The output type's stream figures: the facts, less the gaps' bytes.
  StreamInfo TypeInfoNow() const;
  // Where the first frames entries end (the data's start for none); under
  // the progress lock.
  LONGLONG IndexedEndOf(LONG frames) const;

  CReaderSource* const m_pReaderSource;
  bool m_bBlockReads = true;
  StreamFacts m_Facts;
  CFrameIndex m_Index;
  CIndexGaps m_Gaps;
  CSampleAssembler m_Assembler;
  ProbeReport m_ProbeReport{ProbeVerdict::kNotRun, 0, S_OK};
  IndexStopReport m_IndexStop{IndexStop::kNotRun, 0, S_OK};
  bool m_bStreamAccepted = false;
  // Set as the input connects, under the input pin's lock only; a seek or a
  // rate change on another thread asks it (IsSeekable) under the worker's.
  // Everything a seek uses is made before it is set.
  std::atomic<bool> m_bIndexBuilt{false};
  bool m_bFillReadFailed = false;
  bool m_bBackgroundAlways = false;
  DurationEstimate m_ConnectDuration{0, 0, DurationSource::kIndexed};
  // The figures the output types give for this connection, fixed as it is
  // made (an index built later does not change a connected type).
  StreamInfo m_TypeInfo = {};
  CFormatEvents* m_pEvents = NULL;
  mutable CIndexProgress m_Progress;
  // Last, so that it goes first: its thread uses everything above.
  CIndexBuilder m_Builder{m_Progress, *this};

 private:
  // A reference to the source's reader, which the caller releases
  // (ReleaseReader).
  HRESULT TakeReader(IAsyncReader** ppReader);
  static void ReleaseReader(IAsyncReader* pReader);
};
