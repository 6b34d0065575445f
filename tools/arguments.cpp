/*
 * Turns the arguments of one command into a CommandLine and runs a function over the files it
 * names. The option bits of the CommandInfo decide throughout: which options are accepted, and
 * which appear in the usage line and in the help. Parsing looks for --json, then reads the
 * arguments in order, then checks what only the whole line can show, such as a missing file or two
 * options that exclude each other. The first error ends it, reported through one function that
 * returns false, and no file is run then.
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

// One row ties an option's bit to its short form in the usage line and its line in the help.
struct OptionText {
  unsigned option;
  const char* usage;
  const char* help;
};

// The order here is the order in the usage and the help. The parser does not read this table: a
// new option needs a row here and a branch in ParseCommandLine.
const OptionText kOptions[] = {
    {kOptionJson, "[--json]", "--json          JSON lines on stdout: an object a line for each file, errors included"},
    {kOptionFrames, "[--frames]", "--frames        a table of every indexed frame"},
    {kOptionSeek, "[--seek T]",
     "--seek T        start at T: seconds (12.5s), [h:]m:ss[.f] (1:02:03.5) or 100-ns units (125000000u)"},
    {kOptionJobs, "[--jobs N]", "--jobs N        check N files at a time (default: one a processor)"},
    {kOptionRecursive, "[-r]", "-r              the files of a folder's folders too"},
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
  return s + ((command.options & kOptionRecursive) ? " [--] PATH..." : " [--] FILE...");
}

// Returns false so that a caller can report and leave in one statement. The text goes to stderr in
// either mode; with json an object with the message goes to stdout as well, so a reader of the
// JSON lines sees the error too.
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

// Takes the whole text or nothing: "12x" fails because strtoll stops at the x. errno is cleared
// first, as strtoll sets it on overflow but does not reset it on success. *pOut is written only on
// success.
bool ParseCount(const char* text, long long lo, long long hi, long long* pOut) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*text == 0 || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
  *pOut = v;
  return true;
}

// Decimal seconds, "12.5" or "03", as 100-ns units: digits, and at most 7
// after the point (a finer time has no unit). No sign.
// maxSeconds: the largest whole part.
bool ParseSeconds(const std::string& text, long long maxSeconds, long long* pUnits) {
  // Without a point, find gives npos and substr takes the whole text. "12." and ".5" are both
  // refused, and in "1.2.3" the second point falls into the fraction and fails the digit check.
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() || whole.size() > 12 || fraction.size() > 7 || (point != std::string::npos && fraction.empty()))
    return false;
  for (char c : whole + fraction)
    if (c < '0' || c > '9') return false;
  // At most 12 digits get here, so stoll cannot throw.
  const long long seconds = std::stoll(whole);
  if (seconds > maxSeconds) return false;
  // The check against maxSeconds comes before this product to keep it in range:
  // 922337203684.9999999 s gives 9223372036849999999, just under the largest 64-bit value.
  long long units = seconds * 10000000;
  // The first digit after the point is worth 1000000 units, the seventh 1. "12.5" gives 120000000
  // + 5 * 1000000 = 125000000.
  long long scale = 1000000;
  for (char c : fraction) {
    units += (c - '0') * scale;
    scale /= 10;
  }
  *pUnits = units;
  return true;
}

// A time from the start of the stream, in one of three forms that say their
// unit: seconds with the suffix s ("12.5s"), [h:]m:ss[.f] ("1:02:03.5"), or
// 100-ns units with the suffix u ("125000000u"). A bare number is refused:
// seconds and 100-ns units are both usual, and a guess would be silent.
bool ParseTime(const std::string& text, REFERENCE_TIME* pOut) {
  if (text.size() < 2) return false;
  const char unit = text.back();
  const std::string number = text.substr(0, text.size() - 1);
  long long units = 0;
  if (unit == 'u') {
    char* end = nullptr;
    errno = 0;
    // strtoll would skip leading blanks and accept a sign, so the first character must be a digit.
    if (number[0] < '0' || number[0] > '9') return false;
    units = std::strtoll(number.c_str(), &end, 10);
    if (*end != 0 || errno == ERANGE) return false;
  } else if (unit == 's') {
    // 922337203685 s is the 64-bit range of 100-ns units.
    if (!ParseSeconds(number, 922337203684LL, &units)) return false;
  } else {
    const size_t first = text.find(':');
    // A bare number such as "125" ends here, having neither a unit letter nor a colon.
    if (first == std::string::npos) return false;
    const size_t second = text.find(':', first + 1);
    const std::string head = text.substr(0, first);
    const std::string middle = second == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
    // "1:02:03.5" splits into "1", "02" and "03.5"; "2:05" into "2", an empty middle and "05". A
    // third colon stays in secs and fails the width check below.
    const std::string secs = text.substr((second == std::string::npos ? first : second) + 1);
    // The fields after the first are two digits below 60, the seconds with
    // their decimals; the first is whole hours or minutes.
    const auto whole = [](const std::string& f, long long max, long long* pValue) {
      // ParseSeconds does the digit and range checks; its result is in 100-ns units, hence the
      // division back to a plain number.
      long long v = 0;
      if (f.find('.') != std::string::npos || !ParseSeconds(f, max, &v)) return false;
      *pValue = v / 10000000;
      return true;
    };
    long long hours = 0, minutes = 0, secondUnits = 0;
    const size_t point = secs.find('.');
    // Two characters are required before the point: "1:05" passes, "1:5" does not.
    if ((point == std::string::npos ? secs.size() : point) != 2 || !ParseSeconds(secs, 59, &secondUnits))
      return false;
    // With one colon the first field is minutes and hours stays 0; with two it is hours. Both
    // limits keep the sum below within 64 bits: 153722867 minutes come to about 9.2e16 units.
    if (second == std::string::npos) {
      if (!whole(head, 153722867LL, &minutes)) return false;
    } else if (!whole(head, 2562047LL, &hours) || middle.size() != 2 || !whole(middle, 59, &minutes)) {
      return false;
    }
    // "1:02:03.5" is 62 minutes, or 3720 s: 37200000000 + 35000000 = 37235000000 units.
    units = ((hours * 60 + minutes) * 60) * 10000000 + secondUnits;
  }
  *pOut = units;
  return true;
}

bool IsOption(const char* a, const char* name) { return std::strcmp(a, name) == 0; }

}  // namespace

// argv[0] is already an argument here, not the program's name. Returns false once an error has
// been reported; *p may then be partly filled. An option given twice keeps its last value.
bool ParseCommandLine(const CommandInfo& command, int argc, char** argv, CommandLine* p) {
  // --json is looked for first, so that even an error before it is JSON.
  bool json = false;
  // The scan ends at "--", since a later "--json" is the name of a file.
  for (int i = 0; i < argc && !IsOption(argv[i], "--"); ++i)
    if (IsOption(argv[i], "--json") && (command.options & kOptionJson)) json = true;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // A lone "-" and an empty argument count as files. Options may also follow files, as the loop
    // does not end at the first one.
    if (optionsEnded || a[0] != '-' || a[1] == 0) {
      p->files.push_back(a);
      continue;
    }
    // An option the command lacks does not match, and so falls through to the last branches, which
    // refuse it.
    const auto takes = [&](unsigned option, const char* name) {
      return (command.options & option) && IsOption(a, name);
    };
    // This one check keeps every argv[++i] below in bounds, so a new option with a value must be
    // listed here too.
    const bool needsValue = takes(kOptionSeek, "--seek") || takes(kOptionJobs, "--jobs") || takes(kOptionCapacity, "--capacity") ||
                            takes(kOptionOut, "--out") || takes(kOptionTimeout, "--timeout") ||
                            takes(kOptionDecode, "--decode");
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
      const std::string t = argv[++i];
      // Tested before ParseTime, which would refuse a negative time as well but with the message
      // about units.
      if (!t.empty() && t[0] == '-')
        return Fail(command, json, "--seek takes a time from the start of the stream on, not '" + t + "'");
      if (!ParseTime(t, &p->rtSeek)) {
        // A bare number is the one mistake worth its own words.
        const bool bare = !t.empty() && t.find_first_not_of("0123456789.") == std::string::npos;
        return Fail(command, json,
                    std::string("--seek takes seconds (12.5s), [h:]m:ss[.f] (1:02:03.5) or 100-ns units "
                                "(125000000u), not '") +
                        t + "'" + (bare ? ": say which unit the number is in" : ""));
      }
      // A flag of its own, because "--seek 0s" leaves rtSeek at 0 and is still a seek.
      p->seek = true;
    } else if (takes(kOptionJobs, "--jobs")) {
      if (!ParseCount(argv[++i], 1, 1024, &v))
        return Fail(command, json, std::string("--jobs takes a count from 1 to 1024, not '") + argv[i] + "'");
      p->jobs = int(v);
    } else if (takes(kOptionRecursive, "-r")) {
      p->recursive = true;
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
      // The upper limit keeps the milliseconds within a DWORD: 2000000 s are 2000000000 ms.
      p->msTimeout = DWORD(v * 1000);
    } else if (IsOption(a, "--capacity") && (command.options & kOptionOut)) {
      // Reached only when the command has no --capacity of its own; having --out marks it as one
      // where the native-only answer says more than "unknown option".
      return Fail(command, json, "--capacity is native only: the runtime's File Source sizes the buffers");
    } else if (IsOption(a, "--decode") && (command.options & kOptionCapacity)) {
      return Fail(command, json, "--decode is windows only: the native target has no decoder");
    } else {
      return Fail(command, json, std::string("unknown option '") + a + "'");
    }
  }
  // Help needs no file, but the loop has read every argument by now, so a wrong option fails even
  // beside -h.
  if (p->help) return true;
  if (p->files.empty())
    return Fail(command, json, (command.options & kOptionRecursive) ? "no PATH given" : "no FILE given");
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

// Wrong arguments give kExitUsage before any file is run; otherwise the result is the statuses of
// all files combined.
int RunForEachFile(const CommandInfo& command, int argc, char** argv,
                   int (*perFile)(const std::string& file, const CommandLine& cmd)) {
  CommandLine cmd;
  if (!ParseCommandLine(command, argc, argv, &cmd)) return kExitUsage;
  if (cmd.help) {
    PrintCommandHelp(command, stdout);
    return kExitAccepted;
  }
  int status = kExitAccepted;
  // perFile runs before WorseStatus compares, so a file that fails does not stop those after it.
  for (const std::string& file : cmd.files) status = WorseStatus(status, perFile(file, cmd));
  return status;
}

// An empty string means there is nothing to object to: no --seek was given, or its time is at most
// the duration. A seek to exactly the end passes.
std::string SeekPastEnd(const CommandLine& cmd, REFERENCE_TIME rtDuration) {
  if (!cmd.seek || cmd.rtSeek <= rtDuration) return std::string();
  return "--seek " + DecimalText(cmd.rtSeek, 7) + "s is past the end: the stream lasts " +
         DecimalText(rtDuration, 7) + "s (" + std::to_string(rtDuration) + "u)";
}

// The seven values must stay in the order of the rows, as printf pairs them by position alone.
void PrintExitStatusHelp(FILE* out) {
  std::fprintf(out,
               "exit status (the highest of all the files):\n"
               "  %d  every file accepted (and, for play, played to its end; for check, clean)\n"
               "  %d  a file was refused: no MPEG audio Layer III stream\n"
               "  %d  wrong arguments, a file that cannot be opened, --out that cannot be written\n"
               "  %d  the graph failed: the filter, a connection, the seek or the run\n"
               "  %d  the run did not end in time (--timeout)\n"
               "  %d  a read of the file failed while it played (the file was cut, or went away)\n"
               "  %d  check: a file is damaged (gaps, a cut last frame, another stream or bytes after it)\n",
               kExitAccepted, kExitRefused, kExitUsage, kExitGraphFailed, kExitTimedOut, kExitReadError,
               kExitDamaged);
}

// -h and "--" are written out here because they have no option bit and so no row in kOptions; the
// parser takes them for every command.
void PrintCommandHelp(const CommandInfo& command, FILE* out) {
  std::fprintf(out, "usage: %s\n%s\n\noptions:\n  -h, --help      this help\n", Usage(command).c_str(),
               command.summary);
  for (const OptionText& o : kOptions)
    if (command.options & o.option) std::fprintf(out, "  %s\n", o.help);
  std::fprintf(out, "  --              the arguments after it are files\n\n");
  PrintExitStatusHelp(out);
}

void PrintVersion(FILE* out) { std::fprintf(out, "zarvent %s\n", ZARVENT_VERSION_STRING); }
