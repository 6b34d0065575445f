// The shipped module loaded as a COM host loads it (CoLoadLibrary, to be
// freed by CoFreeUnusedLibraries), its filter's last reference released from
// inside a delivery on the filter's own worker thread while another thread
// frees unused libraries in a loop, as shells and players do on a timer:
// the module stays loaded until that thread has ended, and unloads after.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/graph_bounded.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/recording_sink.h"
#include "tests/support/references.h"

namespace {

const CLSID kZarvent = {
    0xd6b3d2e0, 0x61c4, 0x410b, {0xa5, 0x1f, 0xfa, 0xfb, 0xfd, 0x4f, 0x12, 0x4e}};
constexpr int kWaitMs = 20000;

bool IsLoaded() {
  void* hModule = dlopen(ZARVENT_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (hModule == nullptr) return false;
  dlclose(hModule);
  return true;
}

// Armed on a thread, it looks, as that thread ends (after its last
// instruction in the module, before the thread is gone), whether the module
// stays loaded for a while with the unloading loop running: a module whose
// last user is this thread would go meanwhile.
struct CThreadEndWatch {
  std::atomic<int>* pLoadedThroughout = nullptr;  // 1 yes, 0 no
  ~CThreadEndWatch() {
    if (pLoadedThroughout == nullptr) return;
    bool loaded = true;
    for (int i = 0; i < 30 && loaded; ++i) {
      loaded = IsLoaded();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *pLoadedThroughout = loaded ? 1 : 0;
  }
};
thread_local CThreadEndWatch t_watch;

// A new filter from the module at hModule, with one reference, or NULL.
IBaseFilter* NewFilter(void* hModule) {
  typedef HRESULT (*PFN_GetClassObject)(REFCLSID, REFIID, void**);
  const auto getClassObject = reinterpret_cast<PFN_GetClassObject>(dlsym(hModule, "DllGetClassObject"));
  if (getClassObject == nullptr) return nullptr;
  void* pv = nullptr;
  if (FAILED(getClassObject(kZarvent, IID_IClassFactory, &pv))) return nullptr;
  IClassFactory* pFactory = static_cast<IClassFactory*>(pv);
  pv = nullptr;
  pFactory->CreateInstance(nullptr, IID_IBaseFilter, &pv);
  DropReference(pFactory);
  return static_cast<IBaseFilter*>(pv);
}

TEST(ModuleUnload, TheWorkerKeepsTheModuleLoadedUntilItHasEnded) {
  const mp3::StreamBytes bytes = mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 19 * 20);
  std::wstring path;
  for (const char* p = ZARVENT_MODULE_PATH; *p; ++p) path += WCHAR(*p);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_FALSE(IsLoaded());
    void* hModule = CoLoadLibrary(&path[0], TRUE);
    ASSERT_NE(hModule, nullptr) << dlerror();
    IBaseFilter* pFilter = NewFilter(hModule);
    ASSERT_NE(pFilter, nullptr);
    CMemorySource* pSource = CMemorySource::Create(bytes.bytes());
    CRecordingSink* pSink = CRecordingSink::Create();
    IPin* pIn = nullptr;
    IPin* pOut = nullptr;
    ASSERT_EQ(pFilter->FindPin(L"In", &pIn), S_OK);
    ASSERT_EQ(pFilter->FindPin(L"Out", &pOut), S_OK);
    ASSERT_EQ(pSource->Connect(pIn, nullptr), S_OK);
    ASSERT_EQ(pOut->Connect(pSink, nullptr), S_OK);

    std::atomic<int> calls{0};
    std::atomic<bool> runReturned{false};
    std::atomic<int> loadedThroughout{-1};
    pSink->CallAtReceiveEnd([&] {
      // The host lets go only once it is done with Run.
      if (++calls == 1) BecomesTrueWithin(kWaitMs, [&] { return runReturned.load(); });
      if (calls != 2) return;
      t_watch.pLoadedThroughout = &loadedThroughout;
      pSource->Disconnect();
      pSink->Disconnect();
      DropReference(pIn);
      DropReference(pOut);
      DropReference(pFilter);
    });
    ASSERT_EQ(pFilter->Run(0), S_OK);
    runReturned = true;
    std::atomic<bool> stopFreeing{false};
    std::thread freer([&] {
      while (!stopFreeing) CoFreeUnusedLibraries();
    });
    CallBounded("the last release from inside Receive", [&] {
      EXPECT_TRUE(BecomesTrueWithin(kWaitMs, [&] { return loadedThroughout.load() != -1; }));
      EXPECT_EQ(loadedThroughout, 1) << "the module unloaded while its worker thread still ran";
      // Once the thread has gone, nothing holds the module.
      EXPECT_TRUE(BecomesTrueWithin(kWaitMs, [&] { return !IsLoaded(); })) << "the module stayed loaded";
    }, kWaitMs * 3);
    stopFreeing = true;
    freer.join();
    pSink->CallAtReceiveEnd(nullptr);
    EXPECT_EQ(pSource->RefCount(), 1u);
    EXPECT_EQ(pSink->RefCount(), 1u);
    DropReference(pSource);
    DropReference(pSink);
    if (HasFailure()) break;
  }
}

}  // namespace
