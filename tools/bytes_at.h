// What lies at a place where a stream's frames stop: a tag, another stream
// joined on (MPEG audio of another format, or a file of another kind), or
// junk. Read through the source's reader; only the first bytes of the place
// and, for a stream, its second frame header are read.
#pragma once

#include <string>

#include "platform/platform.h"

enum class BytesKind { kJunk, kTag, kTagAndJunk, kStream };

struct BytesFound {
  BytesKind kind;
  // "an ID3v2 tag", "an APEv2 tag", "MPEG-2 Layer III audio, 22050 Hz",
  // "a RIFF WAVE file"; empty for junk.
  std::string name;
};

// The llBytes bytes from llPosition on. A joined stream of the indexed
// stream's own format would have been indexed, so a stream found here is of
// another one.
BytesFound DescribeBytesAt(IAsyncReader* pReader, LONGLONG llPosition, LONGLONG llBytes);
