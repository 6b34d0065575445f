// zarvent.exe opens files with the runtime's File Source (Async), the
// source a player's graph would use, and reads them through its pin.
#include <string>

#include "tools/file_stream.h"
#include "tools/hresult_name.h"
#include "tools/windows/graph/file_source_label.h"
#include "tools/windows/source_label_report.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/runtime_classes.h"

bool OpenSourceReader(const std::string& path, CComPtr<IUnknown>* pOwner, CComPtr<IAsyncReader>* pReader,
                      std::string* pError) {
  const std::wstring wide = WindowsPath(path);
  // In the native tool's words, so that both tools say the same.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    *pError = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? "No such file or directory"
                  : "the file cannot be reached (" + HresultText(HRESULT_FROM_WIN32(error)) + ")";
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *pError = "is a directory";
    return false;
  }
  CComPtr<IBaseFilter> source;
  SourceLabel label;
  CComPtr<IPin> pin;
  HRESULT hr = LoadFileSource(wide, &source, &label);
  if (hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE) {
    *pError = "the runtime's File Source (Async) could not be created (" + HresultText(hr) + ")";
    return false;
  }
  if (FAILED(hr) || FAILED(hr = FindPin(source.Get(), PINDIR_OUTPUT, &pin)) ||
      FAILED(hr = pin.As(IID_IAsyncReader, pReader))) {
    *pError = "the File Source (Async) cannot read it (" + HresultText(hr) + ")";
    return false;
  }
  // probe and index read the bytes the filter would be given: a file the
  // File Source labels otherwise is read as the graph would read it.
  ReportSourceLabel(path, label);
  pOwner->Attach(source.Detach());
  return true;
}
