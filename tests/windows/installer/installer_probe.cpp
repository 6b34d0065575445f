// What a program of one architecture sees of an installed or removed
// Zarvent, for the installer test (run-installer-test.sh), built in the x64
// and in the x86 tree:
//   installer_probe installed INSTALL_DIR FILE.mp3
//       the filter is created by its class identifier, from the module in
//       INSTALL_DIR\x64 (or \x86 for the 32-bit program); the filter mapper
//       lists it once for MPEG audio byte streams; the runtime's File Source
//       (Async) on FILE connects to it and it reports the file's duration
//   installer_probe removed
//       the class is not registered and the mapper does not list it
// Prints one line per check and exits 0 when every check holds, else 1.
#include <windows.h>
#include <dshow.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "module/class_id.h"
#include "baseclasses/com_ptr.h"

namespace {

const wchar_t* const kArchitecture = sizeof(void*) == 8 ? L"x64" : L"x86";
int g_failures = 0;

void Check(bool holds, const wchar_t* what, const std::wstring& detail = L"") {
  if (!holds) ++g_failures;
  std::wprintf(L"%ls (%ls): %ls%ls%ls\n", holds ? L"ok" : L"FAILED", kArchitecture, what,
               detail.empty() ? L"" : L": ", detail.c_str());
}

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// How often the mapper lists a filter of Zarvent's class identifier as
// taking MEDIATYPE_Stream / MEDIASUBTYPE_MPEG1Audio above MERIT_DO_NOT_USE;
// -1 when the mapper cannot be asked.
int MapperListings() {
  CComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.PutVoid())))
    return -1;
  const GUID input[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio};
  CComPtr<IEnumMoniker> found;
  if (mapper->EnumMatchingFilters(found.Put(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, input,
                                  nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr,
                                  nullptr) != S_OK)
    return -1;
  wchar_t ours[40];
  StringFromGUID2(CLSID_Zarvent, ours, 40);
  int count = 0;
  CComPtr<IMoniker> moniker;
  while (found->Next(1, moniker.Put(), nullptr) == S_OK) {
    CComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
    VARIANT clsid;
    VariantInit(&clsid);
    if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
        lstrcmpiW(clsid.bstrVal, ours) == 0)
      ++count;
    VariantClear(&clsid);
  }
  return count;
}

std::wstring LoadedModulePath() {
  HMODULE module = GetModuleHandleW(L"zarvent.ax");
  wchar_t path[MAX_PATH] = L"";
  if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) return L"";
  return path;
}

// Connects the runtime's File Source (Async) on file to the filter by hand,
// as a program that wants Zarvent to parse does, and asks for the duration.
void CheckConnects(IBaseFilter* zarvent, const wchar_t* file) {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source;
  CComPtr<IFileSourceFilter> load;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.PutVoid());
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          source.PutVoid());
  if (SUCCEEDED(hr)) hr = source.As(IID_IFileSourceFilter, &load);
  if (SUCCEEDED(hr)) hr = load->Load(file, nullptr);
  if (SUCCEEDED(hr)) hr = graph->AddFilter(source.Get(), L"File Source");
  if (SUCCEEDED(hr)) hr = graph->AddFilter(zarvent, L"Zarvent");
  CComPtr<IPin> sourceOut, zarventIn, zarventOut;
  if (SUCCEEDED(hr)) hr = source->FindPin(L"Output", sourceOut.Put());
  if (SUCCEEDED(hr)) hr = zarvent->FindPin(L"In", zarventIn.Put());
  if (SUCCEEDED(hr)) hr = zarvent->FindPin(L"Out", zarventOut.Put());
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(sourceOut.Get(), zarventIn.Get(), nullptr);
  Check(hr == S_OK, L"File Source (Async) connects to the filter", Hex(hr));
  if (hr != S_OK) return;

  CComPtr<IMediaSeeking> seeking;
  LONGLONG duration = 0;
  hr = zarventOut.As(IID_IMediaSeeking, &seeking);
  if (SUCCEEDED(hr)) hr = seeking->GetDuration(&duration);
  Check(hr == S_OK && duration > 0, L"the output pin reports the file's duration",
        Hex(hr) + L", " + std::to_wstring(duration));
  graph->RemoveFilter(zarvent);
  graph->RemoveFilter(source.Get());
}

void CheckInstalled(const std::wstring& installDir, const wchar_t* file) {
  CComPtr<IBaseFilter> zarvent;
  HRESULT hr = CoCreateInstance(CLSID_Zarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                zarvent.PutVoid());
  Check(hr == S_OK, L"CoCreateInstance creates the filter by its class identifier", Hex(hr));
  if (hr == S_OK) {
    const std::wstring expected = installDir + L"\\" + kArchitecture + L"\\zarvent.ax";
    const std::wstring loaded = LoadedModulePath();
    Check(lstrcmpiW(loaded.c_str(), expected.c_str()) == 0, L"the module comes from the install",
          loaded);
  }
  const int listings = MapperListings();
  Check(listings == 1, L"the filter mapper lists the filter once", std::to_wstring(listings));
  if (hr == S_OK) CheckConnects(zarvent.Get(), file);
}

void CheckRemoved() {
  CComPtr<IBaseFilter> zarvent;
  HRESULT hr = CoCreateInstance(CLSID_Zarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                zarvent.PutVoid());
  Check(hr == REGDB_E_CLASSNOTREG, L"CoCreateInstance finds no such class", Hex(hr));
  const int listings = MapperListings();
  Check(listings == 0, L"the filter mapper does not list the filter", std::to_wstring(listings));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool installed = argc == 4 && lstrcmpW(argv[1], L"installed") == 0;
  const bool removed = argc == 2 && lstrcmpW(argv[1], L"removed") == 0;
  if (!installed && !removed) {
    std::fprintf(stderr, "usage: installer_probe installed INSTALL_DIR FILE.mp3 | removed\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "installer_probe: COM does not start\n");
    return 1;
  }
  if (installed)
    CheckInstalled(argv[2], argv[3]);
  else
    CheckRemoved();
  CoUninitialize();
  LocalFree(argv);
  return g_failures == 0 ? 0 : 1;
}
