#include "tools/windows/decode_setup.h"

#include <cstdio>

#include "tests/windows/graph/harness/paths.h"
#include "tools/commands.h"
#include "tools/stream_report.h"
#include "tools/windows/connection_refusal.h"
#include "tools/windows/filter_lookup.h"

int SetUpDecodeGraph(const char* command, const std::string& file, bool json, FilterModule* pModule,
                     DecodeGraph* pGraph) {
  ComPtr<IBaseFilter> filter;
  const int status = OpenFileAndFilter(file, pModule, &filter);
  if (status != kExitAccepted) return status;
  const HRESULT hr = pGraph->Create(filter.Get(), WindowsPath(file));
  if (SUCCEEDED(hr)) return kExitAccepted;
  if (!pGraph->SourceOutput()) {
    std::fprintf(stderr, "zarvent %s: the runtime's graph could not be made (0x%08lX)\n", command, (unsigned long)hr);
    return kExitUsage;
  }
  ComPtr<IPin> source(pGraph->SourceOutput());
  source->AddRef();
  ComPtr<IAsyncReader> reader;
  source.As(IID_IAsyncReader, &reader);
  PrintRefusal(file, json, ConnectionRefusal(reader.Get(), hr));
  return kExitRefused;
}
