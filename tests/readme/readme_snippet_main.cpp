// The graph snippet of docs/USING.md and the tags snippet it calls, extracted
// from it at build time, as a program: it plays the file named by its argument through the snippet's
// function and exits 0 when that returned S_OK.
#include <cstdio>
#include <cstring>
#include <string>

#include "readme_graph-snippet.inc"
#include "readme_tags-snippet.inc"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: readme_snippet FILE\n");
    return 2;
  }
  std::wstring path(argv[1], argv[1] + std::strlen(argv[1]));  // the test passes an ASCII path
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const HRESULT hr = PlayThroughZarvent(path.c_str());
  CoUninitialize();
  return hr == S_OK ? 0 : 1;
}
