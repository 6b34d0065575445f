/*
 * Turns the arguments of one command into a CommandLine and runs the command over its files.
 * RunForEachFile parses everything first, so a usage error stops it before a file is touched, then
 * calls perFile for each file and folds the results into one exit status. The command's option
 * bits decide what the parser accepts and, through kOptions, what the usage line and the help
 * show. Parse errors pass through Fail, which reports them and yields the false that the parser
 * returns.
 */
#include "tools/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/version.h"
#include "parser/wrapping.h"
#include "tools/commands.h"
#include "tools/json.h"

namespace {

struct OptionText {
  unsigned option;
  const char* usage;
  const char* help;
};

// Usage and PrintCommandHelp both walk this table in its order, but ParseCommandLine does not read
// it, so a new option needs an entry here and a branch there.
const OptionText kOptions[] = {
    {kOptionJson, "[--json]", "--json          one JSON object per file on stdout, errors included"},
    {kOptionFrames, "[--frames]", "--frames        a table of every indexed frame"},
    {kOptionSeek, "[--seek T]", "--seek T        start at T: 100-ns units, or seconds such as 12.5s"},
    {kOptionCapacity, "[--capacity N]",
     "--capacity N    the source grants buffers of N bytes (at least the largest frame)"},
    {kOptionOut, "[--out FILE]", "--out FILE      write the delivered bytes to FILE (one input file only)"},
    {kOptionDecode, "[--decode OUT.wav]",
     "--decode OUT.wav the runtime's decoder after Zarvent; its PCM written to OUT.wav (one input file, not "
     "with --out)"},
    {kOptionTimeout, "[--timeout S]",
     "--timeout S     give up on a run after S seconds (default: from the stream's duration)"},
    {kOptionProgress, "[--progress]", "--progress      progress on stderr (the default when it is a terminal)"},
};

std::string Usage(const CommandInfo& command) {
  std::string s = std::string("zarvent ") + command.name + " [-h]";
  for (const OptionText& o : kOptions)
    if (command.options & o.option) s += std::string(" ") + o.usage;
  return s + " [--] FILE...";
}

// Returns false in every case, so a caller can report and leave in one statement. The message goes
// to stderr even with json set; the object on stdout comes in addition.
bool Fail(const CommandInfo& command, bool json, const std::string& message) {
  std::fprintf(stderr, "zarvent %s: %s\nusage: %s\n", command.name, message.c_str(), Usage(command).c_str());
  if (json) {
    CJsonWriter out(stdout);
    out.BeginObject();
    out.String("error", message);
    out.EndObject();
  }
  return false;
}

// Takes the whole text as one decimal number from lo to hi, both included. "12x" stops at the x
// and is refused, as are empty text and a number past 64 bits. On false, *pOut is left as it was.
bool ParseCount(const char* text, long long lo, long long hi, long long* pOut) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*text == 0 || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
  *pOut = v;
  return true;
}

// 100-ns units as an integer, or seconds with the suffix s ("12.5s").
bool ParseTime(const char* text, REFERENCE_TIME* pOut) {
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  char* end = nullptr;
  errno = 0;
  if (text[n - 1] == 's') {
    const std::string number(text, n - 1);
    const double seconds = std::strtod(number.c_str(), &end);
    // end points into number, so it has to be tested while that string lives. A lone "s" leaves
    // number empty and is refused here.
    if (number.empty() || *end != 0 || errno == ERANGE) return false;
    // A time past the 64-bit range is refused rather than saturated.
    const double units = seconds * 10000000.0;
    // strtod also reads "inf" and "nan", hence the finite test. 2^63 is exact as a double, while
    // 2^63 - 1 would round up to it, so the upper bound excludes 2^63 and the lower one admits
    // -2^63. For "12.5s" units is 125000000.
    if (!std::isfinite(units) || units >= 9223372036854775808.0 || units < -9223372036854775808.0)
      return false;
    *pOut = SecondsToReferenceTime(seconds);
    return true;
  }
  const long long v = std::strtoll(text, &end, 10);
  if (*end != 0 || errno == ERANGE) return false;
  *pOut = v;
  return true;
}

bool IsOption(const char* a, const char* name) { return std::strcmp(a, name) == 0; }

}  // namespace

// argv starts at the first argument to parse, with no program name before it. On true, p holds
// either a help request or a checked set with at least one file; on false the error is already
// reported and p may be partly filled.
bool ParseCommandLine(const CommandInfo& command, int argc, char** argv, CommandLine* p) {
  // --json is looked for first, so that even an error before it is JSON.
  bool json = false;
  for (int i = 0; i < argc && !IsOption(argv[i], "--"); ++i)
    if (IsOption(argv[i], "--json") && (command.options & kOptionJson)) json = true;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // A lone "-" and an empty argument count as files. Testing a[0] first keeps a[1] within the
    // string.
    if (optionsEnded || a[0] != '-' || a[1] == 0) {
      p->files.push_back(a);
      continue;
    }
    const auto takes = [&](unsigned option, const char* name) {
      return (command.options & option) && IsOption(a, name);
    };
    const bool needsValue = takes(kOptionSeek, "--seek") || takes(kOptionCapacity, "--capacity") ||
                            takes(kOptionOut, "--out") || takes(kOptionTimeout, "--timeout") ||
                            takes(kOptionDecode, "--decode");
    // Checked once here, so each argv[++i] below stays within argc. The value is taken as it
    // stands, even with a leading dash: --seek -5 reads -5.
    if (needsValue && i + 1 >= argc) return Fail(command, json, std::string(a) + " needs a value");
    long long v = 0;
    if (IsOption(a, "--")) {
      optionsEnded = true;
    } else if (IsOption(a, "-h") || IsOption(a, "--help")) {
      p->help = true;
    } else if (takes(kOptionJson, "--json")) {
      p->json = true;
    } else if (takes(kOptionFrames, "--frames")) {
      p->frames = true;
    } else if (takes(kOptionProgress, "--progress")) {
      p->progress = true;
    } else if (takes(kOptionSeek, "--seek")) {
      if (!ParseTime(argv[++i], &p->rtSeek))
        return Fail(command, json,
                    std::string("--seek takes 100-ns units or seconds such as 12.5s, not '") + argv[i] + "'");
      p->seek = true;
    } else if (takes(kOptionCapacity, "--capacity")) {
      if (!ParseCount(argv[++i], 1, 0x7FFFFFFF, &v))
        return Fail(command, json,
                    std::string("--capacity takes a buffer size in bytes from 1 to 2147483647, not '") + argv[i] +
                        "'");
      p->capacity = LONG(v);
    } else if (takes(kOptionOut, "--out")) {
      p->out = argv[++i];
    } else if (takes(kOptionDecode, "--decode")) {
      p->decode = argv[++i];
    } else if (takes(kOptionTimeout, "--timeout")) {
      if (!ParseCount(argv[++i], 1, 2000000, &v))
        return Fail(command, json,
                    std::string("--timeout takes whole seconds from 1 to 2000000, not '") + argv[i] + "'");
      // At most 2000000 * 1000 = 2000000000, which fits the 32-bit DWORD.
      p->msTimeout = DWORD(v * 1000);
    } else if (IsOption(a, "--capacity") && (command.options & kOptionOut)) {
      // A command that accepts --capacity took the branch further up, so this one lacks it and
      // gets a reason instead of "unknown option".
      return Fail(command, json, "--capacity is native only: the runtime's File Source sizes the buffers");
    } else if (IsOption(a, "--decode") && (command.options & kOptionCapacity)) {
      return Fail(command, json, "--decode is windows only: the native target has no decoder");
    } else {
      return Fail(command, json, std::string("unknown option '") + a + "'");
    }
  }
  // Tested after the loop but before the file checks: -h needs no FILE, yet a bad option beside it
  // is still an error.
  if (p->help) return true;
  if (p->files.empty()) return Fail(command, json, "no FILE given");
  // The decoded graph delivers PCM, not the frames --out writes.
  if (!p->out.empty() && !p->decode.empty()) return Fail(command, json, "--out and --decode exclude each other");
  if (!p->decode.empty() && p->files.size() > 1)
    return Fail(command, json, "--decode takes the PCM of one FILE, and " + std::to_string(p->files.size()) +
                                " were given");
  if (!p->out.empty() && p->files.size() > 1)
    return Fail(command, json, "--out takes the bytes of one FILE, and " + std::to_string(p->files.size()) +
                                " were given");
  return true;
}

int RunForEachFile(const CommandInfo& command, int argc, char** argv,
                   int (*perFile)(const std::string& file, const CommandLine& cmd)) {
  CommandLine cmd;
  if (!ParseCommandLine(command, argc, argv, &cmd)) return kExitUsage;
  if (cmd.help) {
    PrintCommandHelp(command, stdout);
    return kExitAccepted;
  }
  int status = kExitAccepted;
  // A failing file does not end the loop; its status is merged and the next file still runs.
  for (const std::string& file : cmd.files) status = WorseStatus(status, perFile(file, cmd));
  return status;
}

// The constants fill the %d places in order, so a line added or moved here needs its argument
// changed with it.
void PrintExitStatusHelp(FILE* out) {
  std::fprintf(out,
               "exit status (the highest of all the files):\n"
               "  %d  every file accepted (and, for play, played to its end)\n"
               "  %d  a file was refused: no MPEG audio Layer III stream\n"
               "  %d  wrong arguments, a file that cannot be opened, --out that cannot be written\n"
               "  %d  the graph failed: the filter, a connection, the seek or the run\n"
               "  %d  the run did not end in time (--timeout)\n"
               "  %d  a read of the file failed while it played (the file was cut, or went away)\n",
               kExitAccepted, kExitRefused, kExitUsage, kExitGraphFailed, kExitTimedOut, kExitReadError);
}

void PrintCommandHelp(const CommandInfo& command, FILE* out) {
  std::fprintf(out, "usage: %s\n%s\n\noptions:\n  -h, --help      this help\n", Usage(command).c_str(),
               command.summary);
  for (const OptionText& o : kOptions)
    if (command.options & o.option) std::fprintf(out, "  %s\n", o.help);
  std::fprintf(out, "  --              the arguments after it are files\n\n");
  PrintExitStatusHelp(out);
}

void PrintVersion(FILE* out) { std::fprintf(out, "zarvent %s\n", ZARVENT_VERSION_STRING); }
