// zarvent play's command line, the same for the native tool and zarvent.exe
// but for --capacity, which only the native source can honour.
#pragma once

#include <string>

#include "platform/platform.h"

struct PlayArguments {
  std::string file;
  bool json = false;
  bool seek = false;
  REFERENCE_TIME rtSeek = 0;
  LONG capacity = 0;  // 0: what the filter asks for
  std::string out;
  // zarvent.exe only: render the filter's output through the runtime's
  // decoder and write the PCM to this WAV file.
  std::string decode;
};

// FILE and the options; false, with a message and the usage on stderr,
// when they are wrong. Without takesCapacity, --capacity is refused as
// native only; with it (the native tool) --decode is refused, as the
// native target has no decoder.
bool ParsePlayArguments(int argc, char** argv, bool takesCapacity, PlayArguments* p);
