// What `probe` and `index` say about the stream's header frame (the
// Xing/Info or VBRI frame the index leaves out): its counts and whether the
// index agrees, the LAME tag's encoder, delay, padding and ReplayGain, and
// the encoder's original length where the tag gives it.
#pragma once

#include "parser/mpeg_audio_stream.h"
#include "tools/json.h"

// The "header_frame" value: null when the stream opens with audio.
void WriteHeaderFrame(CJsonWriter& json, const CMpegAudioStream& stream);
// Its lines in the text reports (none without a header frame), the values
// after labels labelWidth wide.
void PrintHeaderFrame(const CMpegAudioStream& stream, int labelWidth);
