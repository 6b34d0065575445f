// zarvent for windows: the commands that run on the DirectShow runtime.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/windows/graph_command.h"
#include "tools/windows/play_command.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: zarvent COMMAND ARGS\n"
               "  zarvent play FILE [--json] [--seek T] [--out FILE]  a file through the runtime's "
               "graph: File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer\n"
               "  zarvent play FILE --decode OUT.wav [--json] [--seek T]  Zarvent's output rendered through "
               "the runtime's decoder to a PCM sink; the PCM written as WAV\n"
               "  zarvent graph FILE [--json]  the graph that rendering Zarvent's output builds: filters, "
               "class identifiers, merits, pins, connections, media types\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in LF, as the native tool writes them.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "play") == 0) return RunWindowsPlay(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "graph") == 0) return RunWindowsGraph(argc - 2, argv + 2);
  if (argc >= 2) std::fprintf(stderr, "zarvent: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return kExitUsage;
}
