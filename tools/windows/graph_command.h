// zarvent.exe graph FILE... [--json]: File Source (Async) -> Zarvent
// connected by hand, Zarvent's output pin rendered by the runtime with a PCM
// sink standing in for the audio device, and the graph printed: filters
// with class identifiers and merits, pins, connections and media types.
#pragma once

struct CommandInfo;
extern const CommandInfo kGraphCommand;

int RunGraph(int argc, char** argv);
