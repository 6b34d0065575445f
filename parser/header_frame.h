// The header frame: encoders (LAME, FFmpeg, others) open a stream with a
// frame that holds no audio but a "Xing"/"Info" or "VBRI" tag of facts
// about the stream: its frame and byte counts, a seek table, and in the
// LAME extension the encoder's delay and padding and the ReplayGain. The
// decoders the filter feeds make no PCM for it, so it is no frame of the
// stream's: the index leaves it out and these facts keep what it said.
#pragma once

#include "parser/frame_header.h"
#include "platform/platform.h"

enum class HeaderFrameKind { kNone, kXing, kInfo, kVbri };

struct HeaderFrameFacts {
  HeaderFrameKind kind;  // kNone: the stream opens with an audio frame
  LONGLONG llPosition;   // where the header frame lies, and its bytes
  LONG lLength;
  bool bHasFrames;       // the count of audio frames after it
  ULONG ulFrames;
  bool bHasBytes;        // the count of bytes, the header frame's included
  ULONG ulBytes;
  bool bHasToc;
  // The LAME extension (LAME's and FFmpeg's encoders write it).
  bool bHasLameTag;
  char szEncoder[10];    // nine characters as written, NUL-terminated
  LONG lEncoderDelay;    // samples the encoder put before the audio
  LONG lEncoderPadding;  // and after it, to fill the last frame
  bool bHasTrackGain;    // ReplayGain in tenths of a dB
  LONG lTrackGain;
  bool bHasAlbumGain;
  LONG lAlbumGain;
  bool bTagCrcValid;     // the tag's CRC-16 over the frame's bytes before it holds
};

// The bytes that tell a header frame's kind: the "VBRI" word ends at byte
// 40. A word is told only where it lies inside the frame.
constexpr LONG kHeaderFrameProbeBytes = 40;

// The kind of tag the frame opened by h carries in its first bytes
// (available of them, no more than the frame's): "Xing" or "Info" where the
// side information ends, "VBRI" at byte 36; kNone for an audio frame.
HeaderFrameKind HeaderFrameKindOf(FrameHeader h, const BYTE* pFrame, LONG available);

// Reads the facts of the header frame in pFrame (length bytes, the whole
// frame); false when it is none. llPosition is recorded as given.
bool ReadHeaderFrame(FrameHeader h, const BYTE* pFrame, LONG length, LONGLONG llPosition, HeaderFrameFacts* pFacts);

// Whether the counts the tag declares are the scan's: the audio frames the
// index holds and the bytes from the header frame to the end of the last
// indexed frame. true for a count the tag does not declare.
bool DeclaredFramesAgree(const HeaderFrameFacts& facts, LONG lIndexedFrames);
bool DeclaredBytesAgree(const HeaderFrameFacts& facts, LONGLONG llScannedBytes);

// The encoder's original length in samples, frames x samples-per-frame less
// the delay and the padding, where the LAME tag gives them and its frame
// count is the index's; -1 otherwise.
LONGLONG OriginalSampleCount(const HeaderFrameFacts& facts, LONG lIndexedFrames, LONG sampleRate);

const char* HeaderFrameKindName(HeaderFrameKind kind);
