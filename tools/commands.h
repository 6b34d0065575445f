// The zarvent tools' commands; each takes the arguments after its name and
// returns the exit status. probe, index and check are the same code
// on both targets; play is each target's own.
#pragma once

#include <algorithm>

// Exit status, by class of failure; with several files, the highest.
enum ExitStatus {
  kExitAccepted = 0,
  kExitRefused = 1,      // no MPEG audio Layer III stream
  kExitUsage = 2,        // wrong arguments, a file that cannot be opened or written
  kExitGraphFailed = 3,  // the filter, a connection, the seek or the run failed
  kExitTimedOut = 4,     // the run did not end within the bound
  kExitReadError = 5,    // the source failed to read while the file played
  kExitDamaged = 6,      // check: a file's stream is damaged (gaps, a cut frame, bytes after it)
};

inline int WorseStatus(int a, int b) { return std::max(a, b); }

struct CommandInfo;
extern const CommandInfo kProbeCommand;
extern const CommandInfo kIndexCommand;
extern const CommandInfo kCheckCommand;
extern const CommandInfo kPlayCommand;  // each target's own

int RunProbe(int argc, char** argv);
int RunIndex(int argc, char** argv);
int RunCheck(int argc, char** argv);
int RunPlay(int argc, char** argv);

struct ToolCommand {
  const CommandInfo* info;
  int (*run)(int argc, char** argv);
};
// The tool's main: -h/--help, --version, help COMMAND, then the command.
int RunTool(int argc, char** argv, const ToolCommand* commands, int count, const char* about);
