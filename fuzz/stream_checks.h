// What must hold for any input once the parser has probed and indexed it,
// checked against the input bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/mpeg_audio_stream.h"

namespace fuzzcheck {

// An accepted probe: the first frame header lies at llDataStart, within
// the search window, with no header, start code or ADTS sync before it;
// the stream facts are that header's; llDataEnd leaves out a "TAG" block.
void CheckAcceptedProbe(const uint8_t* data, size_t size, const CMpegAudioStream& stream);

// A refused probe: the verdict is borne out by the bytes.
void CheckRefusedProbe(const uint8_t* data, size_t size, const CMpegAudioStream& stream);

// A built index: frames and gaps tile the stream from llDataStart without
// overlap, every entry opens on a valid header of the stream's format
// inside the input, lengths are the header's own give or take the resync
// step, the two frames after a gap are
// followed by another, end times increase strictly and the last one is the
// duration. Returns the entry count.
size_t CheckIndex(const uint8_t* data, size_t size, const CMpegAudioStream& stream);

}  // namespace fuzzcheck
