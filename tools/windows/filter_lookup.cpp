/*
 * Creates the filter for a command and turns what goes wrong into a message and an exit status. A
 * module beside the program takes precedence, and if it fails that is final: the registered filter
 * is not tried in its place. Otherwise COM creates the filter, and the registry is read only after
 * that has failed, to find out which message fits. A command checks its input file first and then
 * opens the filter.
 */
#include "tools/windows/filter_lookup.h"

#include "baseclasses/task_mem.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/hresult_name.h"
#include "tools/windows/graph/paths.h"

namespace {

std::wstring ModuleBesideProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path too long for the buffer is cut off and returns the buffer's size, so that length counts
  // as a failure too.
  if (n == 0 || n >= MAX_PATH) return std::wstring();
  std::wstring dir(path, n);
  const size_t slash = dir.find_last_of(L"\\/");
  // The separator is kept: "C:\tools\zarvent.exe" leaves "C:\tools\", ready for the module's name.
  // Without a separator the bare file name is returned.
  dir.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return dir + L"zarvent.ax";
}

// The module that the class's registration names; empty when there is none.
std::wstring RegisteredModule() {
  CTaskMem<OLECHAR> clsid;
  if (FAILED(StringFromCLSID(kClsidZarvent, clsid.Put()))) return std::wstring();
  const std::wstring key = std::wstring(L"CLSID\\") + clsid.Get() + L"\\InprocServer32";
  wchar_t value[MAX_PATH] = {};
  // The size is in bytes, not characters. The query reads the key's default value, which is where
  // COM keeps the path of an in-process server.
  LONG cb = sizeof(value);
  if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), value, &cb) != ERROR_SUCCESS) return std::wstring();
  return value;
}

}  // namespace

HRESULT CreateZarventFilter(FilterModule* pModule, CComPtr<IBaseFilter>* pFilter, std::string* pError) {
  const std::wstring beside = ModuleBesideProgram();
  if (!beside.empty() && GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
    HRESULT hr = pModule->Load(beside);
    if (SUCCEEDED(hr)) hr = pModule->CreateFilter(pFilter);
    // The code comes from loading or from creating, whichever failed first; the message is the
    // same for both.
    if (FAILED(hr)) *pError = "zarvent.ax beside the program failed (" + HresultText(hr) + ")";
    return hr;
  }
  const HRESULT hr = CoCreateInstance(kClsidZarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      pFilter->PutVoid());
  if (SUCCEEDED(hr)) return hr;
  // Three cases: no path registered, a path whose file is gone, and a file that exists but could
  // not supply the filter. The code from CoCreateInstance is returned in each.
  const std::wstring registered = RegisteredModule();
  if (registered.empty())
    *pError = "no zarvent.ax beside the program and no registered filter (" + HresultText(hr) + ")";
  else if (GetFileAttributesW(registered.c_str()) == INVALID_FILE_ATTRIBUTES)
    *pError = "the registration is stale: it names " + Utf8(registered) +
              ", which no longer exists; register zarvent.ax again with regsvr32 (" + HresultText(hr) + ")";
  else
    *pError = "the registered " + Utf8(registered) + " failed (" + HresultText(hr) + ")";
  return hr;
}

// Looks at attributes without opening the file, so one that exists but may not be read passes here
// and fails later, when the source loads it.
int CheckInputFile(const std::string& file, bool json) {
  const DWORD attributes = GetFileAttributesW(WindowsPath(file).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return kExitAccepted;
  ReportFileError(file, json,
                  attributes == INVALID_FILE_ATTRIBUTES ? "cannot open: No such file or directory"
                                                        : "cannot open: is a directory");
  return kExitUsage;
}

// The caller must keep the module alive for as long as the filter, whose code may lie in it.
int OpenFilter(const std::string& file, bool json, FilterModule* pModule, CComPtr<IBaseFilter>* pFilter) {
  std::string error;
  if (SUCCEEDED(CreateZarventFilter(pModule, pFilter, &error))) return kExitAccepted;
  ReportFileError(file, json, error);
  return kExitGraphFailed;
}
