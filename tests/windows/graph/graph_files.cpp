/*
 * Builds Windows paths to the test files from environment variables; an unset variable gives an
 * empty path, not an error.
 */
#include "tests/windows/graph/graph_files.h"

#include <cstdlib>

#include "tools/windows/graph/paths.h"
#include "tests/windows/graph/graph_helpers.h"

std::wstring ExampleFile() {
  const char* path = std::getenv("ZARVENT_EXAMPLE");
  return path ? WindowsPath(path) : std::wstring();
}

std::wstring GraphDataFile(const char* name) {
  const char* dir = std::getenv("ZARVENT_GRAPH_DATA");
  if (!dir) return std::wstring();
  return WindowsPath(std::string(dir) + "/" + name + ".mp3");
}
