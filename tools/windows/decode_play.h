// zarvent.exe play FILE --decode OUT.wav: File Source (Async) -> Zarvent by
// hand, Zarvent's output pin rendered by the runtime (intelligent connect
// picks the decoder) to a PCM sink standing in for the audio device, and
// the PCM written as a WAV file.
#pragma once

#include <cstdio>
#include <string>

#include "tools/arguments.h"

// wav: cmd.decode, opened for writing.
int PlayDecoded(const std::string& file, const CommandLine& cmd, FILE* wav);
