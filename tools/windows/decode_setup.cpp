/*
 * Prepares the decode graph for a file in the order file check, filter, graph, and stops at the
 * first failure with that step's exit status. CheckInputFile and OpenFilter report their own
 * errors; a failure of the graph is sorted out here.
 */
#include "tools/windows/decode_setup.h"

#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/hresult_name.h"
#include "tools/stream_report.h"
#include "tools/windows/connection_refusal.h"
#include "tools/windows/filter_lookup.h"
#include "tools/windows/source_label_report.h"
#include "tools/windows/graph/paths.h"

int SetUpDecodeGraph(const std::string& file, bool json, FilterModule* pModule, DecodeGraph* pGraph) {
  int status = CheckInputFile(file, json);
  if (status != kExitAccepted) return status;
  CComPtr<IBaseFilter> filter;
  if ((status = OpenFilter(file, json, pModule, &filter)) != kExitAccepted) return status;
  const HRESULT hr = pGraph->Create(filter.Get(), WindowsPath(file));
  ReportSourceLabel(file, pGraph->FileLabel());
  if (SUCCEEDED(hr)) return kExitAccepted;
  // Create adds the source just before its last step, so without a source pin the connection to
  // the parser was not reached and there is nothing to probe.
  if (!pGraph->SourceOutput()) {
    ReportFileError(file, json, "the runtime's graph could not be made (" + HresultText(hr) + ")");
    return kExitGraphFailed;
  }
  CComPtr<IPin> source(pGraph->SourceOutput());
  CComPtr<IAsyncReader> reader;
  // The result is left unchecked because ConnectionRefusal takes a null reader and then names hr.
  source.As(IID_IAsyncReader, &reader);
  bool refused = false;
  const std::string why = ConnectionRefusal(reader.Get(), hr, &refused);
  if (!refused) {
    ReportFileError(file, json, why);
    return kExitGraphFailed;
  }
  PrintRefusal(file, json, why);
  return kExitRefused;
}
