// zarvent for windows: the tool's commands on the DirectShow runtime. The
// command line is taken in UTF-16 and handed on in UTF-8, so that paths
// outside the ANSI code page reach the commands whole.
#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/windows/graph_command.h"
#include "tools/windows/graph/paths.h"

int main() {
  // Lines end in LF, as the native tool writes them.
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return kExitUsage;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kExitGraphFailed;
  const ToolCommand commands[] = {{&kProbeCommand, RunProbe},
                                  {&kIndexCommand, RunIndex},
                                  {&kCheckCommand, RunCheck},
                                  {&kPlayCommand, RunPlay},
                                  {&kGraphCommand, RunGraph}};
  const int status = RunTool(argc, argv.data(), commands, 5,
                             "Runs MP3 files through the Zarvent filter in the DirectShow runtime's graph: "
                             "File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer.");
  CoUninitialize();
  return status;
}
