// A host that frees unused libraries (CoFreeUnusedLibraries, which shells and
// players call on a timer, and its form without delay) while the filter's last reference goes inside the
// Sample Grabber's callback, on the filter's own streaming thread: the filter
// is destroyed there once the callback returns, and the module must stay
// loaded until that thread has left it. The module is registered and created
// through COM, as COM then frees it; the runtime's File Source, Sample
// Grabber and Null Renderer stand around it, outside any graph, so that the
// host holds every reference on the filter but the peers' own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/windows/graph/graph_files.h"
#include "tests/windows/graph/graph_helpers.h"
#include "tools/windows/graph/file_source_label.h"
#include "tools/windows/graph/filter_module.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tools/windows/graph/sample_recorder.h"

namespace {

const DWORD kWaitMs = 20000;

// The callback: on the second sample it tells the host it is there, waits
// for the host to let go of all but one reference, and drops that one.
class CReleasingCallback final : public CGrabberCallback {
 public:
  CReleasingCallback() : m_hArrived(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                         m_hGo(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CReleasingCallback() {
    CloseHandle(m_hArrived);
    CloseHandle(m_hGo);
    if (m_hThread) CloseHandle(m_hThread);
  }

  // Hands over the host's last reference; the callback drops it.
  void Give(IBaseFilter* pFilter) {
    m_pFilter = pFilter;
    SetEvent(m_hGo);
  }
  bool WaitForArrival() { return WaitForSingleObject(m_hArrived, kWaitMs) == WAIT_OBJECT_0; }
  // The thread the callback ran on, to wait for its end.
  HANDLE Thread() const { return m_hThread; }
  ULONG Left() const { return m_cLeft; }

  STDMETHODIMP SampleCB(double, IMediaSample*) override {
    if (++m_cSamples != 2) return S_OK;
    m_hThread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    SetEvent(m_hArrived);
    if (WaitForSingleObject(m_hGo, kWaitMs) != WAIT_OBJECT_0 || m_pFilter == nullptr) return S_OK;
    m_cLeft = m_pFilter->Release();
    return S_OK;
  }

 private:
  HANDLE m_hArrived;
  HANDLE m_hGo;
  std::atomic<int> m_cSamples{0};
  IBaseFilter* m_pFilter = nullptr;
  HANDLE m_hThread = nullptr;
  std::atomic<ULONG> m_cLeft{ULONG(-1)};
};

typedef HRESULT(STDAPICALLTYPE* PFN_Server)();

// DllRegisterServer or DllUnregisterServer of the module, loaded for the
// call alone.
HRESULT CallServerExport(const std::wstring& module, const char* name) {
  HMODULE hModule = LoadLibraryW(module.c_str());
  if (!hModule) return HRESULT_FROM_WIN32(GetLastError());
  const auto call = reinterpret_cast<PFN_Server>(GetProcAddress(hModule, name));
  const HRESULT hr = call ? call() : E_NOINTERFACE;
  FreeLibrary(hModule);
  return hr;
}

class ModuleUnloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A single-threaded apartment, as a shell's: COM frees a module loaded
    // there as soon as it says it can unload.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    m_Module = ModulePathFromEnvironment();
    ASSERT_FALSE(m_Module.empty()) << "ZARVENT_MODULE is not set";
    ASSERT_EQ(S_OK, CallServerExport(m_Module, "DllRegisterServer"));
  }
  void TearDown() override {
    CallServerExport(m_Module, "DllUnregisterServer");  // leaves the prefix as it was found
    CoUninitialize();
  }
  bool ModuleLoaded() const { return GetModuleHandleW(m_Module.c_str()) != nullptr; }

  std::wstring m_Module;
};

TEST_F(ModuleUnloadTest, TheLastReleaseInTheSampleCallbackWhileTheHostFreesUnusedLibraries) {
  const std::wstring file = GraphDataFile("stereo-44k-cbr");
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_FALSE(ModuleLoaded());
    CComPtr<IBaseFilter> parser;
    ASSERT_EQ(S_OK, CoCreateInstance(kClsidZarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     parser.PutVoid()));
    ASSERT_TRUE(ModuleLoaded());
    CComPtr<IBaseFilter> source, grabberFilter, renderer;
    SourceLabel label;
    ASSERT_EQ(S_OK, LoadFileSource(file, &source, &label));
    ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidSampleGrabber, &grabberFilter));
    ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidNullRenderer, &renderer));
    CComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(S_OK, grabberFilter.As(IID_ISampleGrabber, &grabber));
    CReleasingCallback callback;
    ASSERT_EQ(S_OK, grabber->SetCallback(&callback, 0));

    CComPtr<IPin> sourceOut, parserIn, parserOut, grabberIn, grabberOut, rendererIn;
    ASSERT_EQ(S_OK, FindPin(source.Get(), PINDIR_OUTPUT, &sourceOut));
    ASSERT_EQ(S_OK, parser->FindPin(L"In", parserIn.Put()));
    ASSERT_EQ(S_OK, parser->FindPin(L"Out", parserOut.Put()));
    ASSERT_EQ(S_OK, FindPin(grabberFilter.Get(), PINDIR_INPUT, &grabberIn));
    ASSERT_EQ(S_OK, FindPin(grabberFilter.Get(), PINDIR_OUTPUT, &grabberOut));
    ASSERT_EQ(S_OK, FindPin(renderer.Get(), PINDIR_INPUT, &rendererIn));
    ASSERT_EQ(S_OK, sourceOut->Connect(parserIn.Get(), nullptr));
    ASSERT_EQ(S_OK, parserOut->Connect(grabberIn.Get(), nullptr));
    ASSERT_EQ(S_OK, grabberOut->Connect(rendererIn.Get(), nullptr));

    // Downstream first, as a graph runs them; no clock: as fast as it goes.
    for (IBaseFilter* f : {renderer.Get(), grabberFilter.Get(), source.Get()}) ASSERT_EQ(S_OK, f->Run(0));
    ASSERT_EQ(S_OK, parser->Run(0));
    ASSERT_TRUE(callback.WaitForArrival());

    // While the callback waits: the peers stop and let go of the filter's
    // pins, the host of all its references but one, which the callback
    // drops.
    for (IBaseFilter* f : {renderer.Get(), grabberFilter.Get(), source.Get()}) f->Stop();
    EXPECT_EQ(S_OK, sourceOut->Disconnect());
    EXPECT_EQ(S_OK, grabberIn->Disconnect());
    parserIn.Reset();
    parserOut.Reset();
    callback.Give(parser.Detach());

    // The host frees unused libraries until the module has gone with the
    // thread that ran its last instructions. The runtime's plain
    // CoFreeUnusedLibraries waits ten minutes before it frees a module whose
    // objects may be used from any thread; a delay of 0 frees it at once.
    const DWORD start = GetTickCount();
    bool threadEnded = false;
    while (GetTickCount() - start < kWaitMs) {
      CoFreeUnusedLibraries();
      CoFreeUnusedLibrariesEx(0, 0);
      threadEnded = callback.Thread() && WaitForSingleObject(callback.Thread(), 0) == WAIT_OBJECT_0;
      if (threadEnded && !ModuleLoaded()) break;
    }
    EXPECT_EQ(0u, callback.Left()) << "the host's reference was not the last";
    EXPECT_TRUE(threadEnded) << "the filter's thread did not end";
    EXPECT_FALSE(ModuleLoaded()) << "the module was not freed; it says " << std::hex << ModuleCanUnloadNow(m_Module);

    grabberOut->Disconnect();
    rendererIn->Disconnect();
    grabber->SetCallback(nullptr, 0);
    if (HasFailure()) break;
  }
}

}  // namespace
