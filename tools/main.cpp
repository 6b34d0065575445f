// zarvent: runs files through the parser the way a graph does and reports
// what happened. One small file per command; this only dispatches.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
    {"probe", RunProbe, "probe FILE [--json]        whether the stream is accepted, and its facts"},
    {"index", RunIndex, "index FILE [--json] [--frames]  the frame index: frames, duration, bit rates"},
    {"play", RunPlay, "play FILE [--json] [--seek T] [--capacity N] [--out FILE]  a run through the filter"},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: zarvent COMMAND ARGS\n");
  for (const Command& c : kCommands) std::fprintf(out, "  zarvent %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "zarvent: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return kExitUsage;
}
