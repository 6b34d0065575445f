// What a pull-mode parser filter (filter/parser_filter_base.h) asks of the
// format it parses: the whole contract between the two. The filter owns the
// pins, the worker and the seek's restart; the format owns the bytes, the
// frames and the times. CMpegAudioStream (parser/mpeg_audio_stream.h) is
// the MPEG audio one.
//
// Threads, as the filter calls: the connection operations on the
// connecting thread (under the input pin's lock); WaitForCursor, Fill,
// StopAt and BeginSegment on the worker thread with no lock held;
// PlaceCursor and ContinueSegment on the worker thread, or on a seeking
// thread while the worker is paused, so never beside a Fill. A format that
// makes its stream on a thread of its own (the frame index of a long file)
// keeps that thread apart with a lock of its own, a leaf: it calls nothing
// of the filter while it holds it.
#pragma once

#include "platform/platform.h"

class CMediaType;

// What a format tells its filter of a stream it makes in the background.
class CFormatEvents {
 public:
  // The stream is complete: Duration is exact from now on. On the format's
  // own thread, no lock held.
  virtual void IndexCompleted() = 0;

 protected:
  ~CFormatEvents() = default;
};

class CStreamFormat {
 public:
  // --- the connection
  // Whether the source under this input type is the format's: S_OK
  // accepts; S_FALSE, E_FAIL and E_INVALIDARG refuse the type, another
  // failure refuses it as itself. May read (probe) the source.
  virtual HRESULT CheckInput(const AM_MEDIA_TYPE* pmt) = 0;
  // The output type at iPosition (0 first) for the accepted source: S_OK,
  // VFW_S_NO_MORE_ITEMS past the end, or a failure that ends the list.
  virtual HRESULT OfferMediaType(int iPosition, CMediaType* pMediaType) = 0;
  // The buffers to ask for in *pProps; with an allocator, sets it and
  // checks what it granted.
  virtual HRESULT DecideBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  // Where the format's events go (set once, before any connection).
  virtual void Listen(CFormatEvents* pEvents) = 0;
  // The input is connected: the format makes what streaming needs (the
  // frame index), or starts making it. True when it did so just now; false
  // when the source was refused or it was made already.
  virtual bool Connect() = 0;
  // The input lets go: everything of the source goes, its acceptance too;
  // a stream still being made stops being made first.
  virtual void Disconnect() = 0;
  // Whether there is a stream to seek in (Connect has made it).
  virtual bool IsSeekable() const = 0;
  // The stream's duration: exact (*pbExact) once the stream is complete,
  // else the format's estimate.
  virtual REFERENCE_TIME Duration(bool* pbExact) = 0;
  // How far the stream is made: the end of the part a seek is answered in
  // at once (the duration once it is complete).
  virtual REFERENCE_TIME AvailableEnd() = 0;
  // Parks the making of the stream (a stopped filter reads no more of its
  // source) or lets it go on.
  virtual void HoldIndexing(bool bHold) = 0;

  // --- streaming
  // What Fill and WaitForCursor answer when InterruptWait ended their wait:
  // nothing was filled, a command is coming.
  static constexpr HRESULT kFillInterrupted = static_cast<HRESULT>(0x00040210L);
  // Before a segment's first fill: waits until the stream has reached the
  // frame the cursor was placed at. S_OK; kFillInterrupted.
  virtual HRESULT WaitForCursor() = 0;
  // Fills one output sample, waiting for the frames it needs while the
  // stream is being made: S_OK, more follows; S_FALSE, the stream ends
  // with this sample; kFillInterrupted; a failure ends the run (ReadFailed
  // tells why).
  virtual HRESULT Fill(IAsyncReader* pReader, IMediaSample* pSample) = 0;
  // Ends the worker's wait in WaitForCursor or Fill, and every one it begins
  // until EndInterrupt: a command for the worker is coming. Any thread.
  virtual void InterruptWait() = 0;
  // The worker has taken the command InterruptWait announced: its waits
  // wait again. On the thread that made the command.
  virtual void EndInterrupt() = 0;
  // Whether the last failed Fill met a failed read of the source, which the
  // graph is told of; any other failure ends the run quietly.
  virtual bool ReadFailed() const = 0;
  // A seek's move: the next sample is the frame for rtStart, a
  // discontinuity, and the segment begins there.
  virtual void PlaceCursor(REFERENCE_TIME rtStart) = 0;
  // A new segment at the next frame to deliver, the cursor kept (a rate
  // change): it begins where the last sample ended, with a discontinuity.
  virtual void ContinueSegment() = 0;
  // Before the first sample of a segment: the samples are stamped for
  // dRate from here on. The segment's start, for NewSegment downstream.
  virtual REFERENCE_TIME BeginSegment(double dRate) = 0;
  // Before each fill, the stop as it stands: S_FALSE when delivery has
  // reached it and the run ends without another sample; S_OK otherwise.
  virtual HRESULT StopAt(REFERENCE_TIME rtStop) = 0;

 protected:
  ~CStreamFormat() = default;
};
