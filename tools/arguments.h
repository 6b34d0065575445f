// The command line of the zarvent tools, the same for the native tool and
// zarvent.exe: the options each command takes, checked before any work,
// and the usage and help texts. --capacity is native only: the runtime's
// File Source sizes its buffers itself; --decode is windows only: the
// native target has no decoder.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// The options a command takes.
enum CommandOption : unsigned {
  kOptionJson = 1 << 0,
  kOptionFrames = 1 << 1,
  kOptionSeek = 1 << 2,
  kOptionCapacity = 1 << 3,
  kOptionOut = 1 << 4,
  kOptionTimeout = 1 << 5,
  kOptionProgress = 1 << 6,
  kOptionDecode = 1 << 7,  // zarvent.exe's play alone: the native target has no decoder
  kOptionJobs = 1 << 8,
  kOptionRecursive = 1 << 9,
};

struct CommandInfo {
  const char* name;     // "probe"
  const char* summary;  // one line for the tool's help
  unsigned options;     // CommandOption bits
};

struct CommandLine {
  std::vector<std::string> files;
  bool help = false;  // -h or --help: print the command's help, do nothing else
  bool json = false;
  bool frames = false;
  bool progress = false;
  bool seek = false;
  REFERENCE_TIME rtSeek = 0;
  LONG capacity = 0;  // 0: what the filter asks for
  std::string out;
  std::string decode;  // a WAV file for the PCM of the runtime's decoder
  DWORD msTimeout = 0;  // 0: derived from the stream's duration
  int jobs = 0;         // 0: one a processor
  bool recursive = false;
};

// Parses the arguments after the command's name. false, with the message
// on stderr (and {"error": ...} on stdout under --json), when they are
// wrong; nothing has been done then.
bool ParseCommandLine(const CommandInfo& command, int argc, char** argv, CommandLine* pOut);
// A command's main: parses the arguments (or prints the help), then runs
// perFile on each file in turn and returns the worst exit status.
int RunForEachFile(const CommandInfo& command, int argc, char** argv,
                   int (*perFile)(const std::string& file, const CommandLine& cmd));
// A --seek past the stream's end: the usage error's message, with the
// duration (empty when the seek lies within the stream).
std::string SeekPastEnd(const CommandLine& cmd, REFERENCE_TIME rtDuration);
// The command's help: usage, options, exit status.
void PrintCommandHelp(const CommandInfo& command, FILE* out);
// The exit status lines, shared by the tool's and each command's help.
void PrintExitStatusHelp(FILE* out);
// "zarvent X.Y.Z".
void PrintVersion(FILE* out);
