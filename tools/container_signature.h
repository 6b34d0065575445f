// Files that are plainly not MPEG audio, told by their first bytes: a WAV,
// Ogg, FLAC or MP4 file named .mp3, or a raw AAC stream. The probe's own
// verdict stays what it is (a container that carries MP3 frames still
// plays); this only names what a refused file is.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

// "a RIFF WAVE file", "an Ogg file", ...; empty for anything else. bytes:
// the first count bytes of the file (or of what follows its ID3v2 tag).
std::string ContainerName(const BYTE* bytes, size_t count);
// The same, read through the reader: at the start, and after an ID3v2 tag
// when one opens the file.
std::string ContainerNameOf(IAsyncReader* pReader);
