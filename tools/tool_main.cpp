/*
 * Dispatches the command line: the first argument is either a help or version request or the name
 * of a command in the caller's table, whose run function gives the exit status. Help that was
 * asked for goes to stdout with kExitAccepted, while help shown because of a mistake goes to
 * stderr with kExitUsage, which keeps it out of piped output.
 */
#include <cstdio>
#include <cstring>

#include "tools/arguments.h"
#include "tools/commands.h"

namespace {

void PrintToolHelp(FILE* out, const ToolCommand* commands, int count, const char* about) {
  std::fprintf(out, "usage: zarvent [-h | --help] [--version] COMMAND [OPTIONS] [--] FILE...\n%s\n\ncommands:\n",
               about);
  for (int i = 0; i < count; ++i) std::fprintf(out, "  %-6s %s\n", commands[i].info->name, commands[i].info->summary);
  std::fprintf(out, "\n'zarvent COMMAND --help' gives a command's options.\n\n");
  PrintExitStatusHelp(out);
}

bool IsHelp(const char* a) { return std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0; }

}  // namespace

int RunTool(int argc, char** argv, const ToolCommand* commands, int count, const char* about) {
  if (argc < 2) {
    PrintToolHelp(stderr, commands, count, about);
    return kExitUsage;
  }
  const char* first = argv[1];
  if (IsHelp(first)) {
    PrintToolHelp(stdout, commands, count, about);
    return kExitAccepted;
  }
  if (std::strcmp(first, "--version") == 0) {
    PrintVersion(stdout);
    return kExitAccepted;
  }
  // "help" and "help COMMAND" as git and go take them.
  if (std::strcmp(first, "help") == 0) {
    if (argc == 2) {
      PrintToolHelp(stdout, commands, count, about);
      return kExitAccepted;
    }
    for (int i = 0; i < count; ++i)
      if (std::strcmp(argv[2], commands[i].info->name) == 0) {
        PrintCommandHelp(*commands[i].info, stdout);
        return kExitAccepted;
      }
    std::fprintf(stderr, "zarvent: unknown command '%s'\n", argv[2]);
    return kExitUsage;
  }
  // The command gets only what follows its name: for "zarvent play a.mp3", argc is 3, so run
  // receives a count of 1 and an array starting at "a.mp3".
  for (int i = 0; i < count; ++i)
    if (std::strcmp(first, commands[i].info->name) == 0) return commands[i].run(argc - 2, argv + 2);
  std::fprintf(stderr, "zarvent: unknown command '%s'\n", first);
  PrintToolHelp(stderr, commands, count, about);
  return kExitUsage;
}
