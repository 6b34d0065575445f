// zarvent: runs files through the parser the way a graph does and reports
// what happened. One small file per command; this only dispatches.
#include "tools/arguments.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
  const ToolCommand commands[] = {{&kProbeCommand, RunProbe}, {&kIndexCommand, RunIndex}, {&kCheckCommand, RunCheck},
                                  {&kPlayCommand, RunPlay}};
  return RunTool(argc, argv, commands, 4,
                 "Runs MP3 files through the Zarvent filter on its native graph and reports what happened.");
}
