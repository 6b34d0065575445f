// COM services: GUID text, task memory, per-thread error codes and the class
// table behind CoCreateInstance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/linux/memory_allocator.h"
#include "platform/platform.h"
#include "tests/support/references.h"

namespace {

// The text is 38 characters and the terminator makes 39, which is also the count returned. The
// last case checks that small fields are padded with zeros: 0x0000000A becomes 0000000A and 0x01
// becomes 01.
TEST(StringFromGUID2, WritesUpperCaseBracedText) {
  const struct {
    GUID guid;
    const wchar_t* text;
  } cases[] = {
      {CLSID_MemoryAllocator, L"{1E651CC0-B199-11D0-8212-00C04FC32C45}"},
      {GUID_NULL, L"{00000000-0000-0000-0000-000000000000}"},
      {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       L"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {{0x0000000A, 0x000B, 0x00C0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
       L"{0000000A-000B-00C0-0102-030405060708}"},
  };
  for (const auto& c : cases) {
    WCHAR sz[39];
    EXPECT_EQ(StringFromGUID2(c.guid, sz, 39), 39);
    EXPECT_STREQ(sz, c.text);
  }
}

TEST(StringFromGUID2, TooSmallBufferWritesNothing) {
  WCHAR sz[39];
  // A marker: 38 places would hold the text but not its terminator, and the call must refuse
  // before writing even the first character.
  sz[0] = L'x';
  EXPECT_EQ(StringFromGUID2(GUID_NULL, sz, 38), 0);
  EXPECT_EQ(sz[0], L'x');
  EXPECT_EQ(StringFromGUID2(GUID_NULL, nullptr, 39), 0);
}

TEST(TaskMemory, ReallocKeepsContentsAndZeroSizeFrees) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  // Four bytes take the terminator along, so the string comparison after the move to the larger
  // block is well defined.
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // freed: ASan reports a leak otherwise
  // Unlike a realloc to zero, an allocation of zero bytes gives a real pointer, which has to be
  // freed.
  void* z = CoTaskMemAlloc(0);
  EXPECT_NE(z, nullptr);
  CoTaskMemFree(z);
  CoTaskMemFree(nullptr);
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  DWORD dwOther = 1;
  // The new thread must see 0 and not the 5 set outside; dwOther starts at 1 so that the 0 is
  // known to come from the call. The join ends the thread before either value is checked, and its
  // 7 must not reach this one.
  std::thread([&] { dwOther = GetLastError(); SetLastError(7); }).join();
  EXPECT_EQ(dwOther, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

// A class of the test's own that counts its creations.
const GUID CLSID_TestThing = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
// A plain int, so CreateTestThing is kept to tests that create on one thread. The threaded test
// registers CreateTestThingQuiet, which leaves the counter alone.
int g_cCreated = 0;
HRESULT CreateTestThing(IUnknown*, REFIID riid, void** ppv) {
  ++g_cCreated;
  return NativeCreateMemoryAllocator(nullptr, riid, ppv);
}
// Leaves the out pointer untouched, so where a test finds it null after this failure,
// CoCreateInstance cleared it.
HRESULT RefuseTestThing(IUnknown*, REFIID, void**) { return E_ACCESSDENIED; }
HRESULT CreateTestThingQuiet(IUnknown*, REFIID riid, void** ppv) {
  return NativeCreateMemoryAllocator(nullptr, riid, ppv);
}

class ClassTable : public ::testing::Test {
 protected:
  void SetUp() override { g_cCreated = 0; }
  // The class table is shared by the whole process. Without the reset, a class registered in one
  // test would still be there in the next.
  void TearDown() override { NativeResetClassTable(); }
};

TEST_F(ClassTable, SystemClassesAreThereFromTheStart) {
  const struct {
    const GUID* pclsid;
    const GUID* piid;
  } cases[] = {{&CLSID_MemoryAllocator, &IID_IMemAllocator},
               {&CLSID_FilterMapper2, &IID_IFilterMapper2}};
  for (const auto& c : cases) {
    IUnknown* p = nullptr;
    ASSERT_EQ(CoCreateInstance(*c.pclsid, nullptr, CLSCTX_INPROC_SERVER, *c.piid,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    ASSERT_NE(p, nullptr);
    // DropReference gives the count that is left, so 0 means creation handed over exactly one
    // reference.
    EXPECT_EQ(DropReference(p), 0u);
  }
}

TEST_F(ClassTable, FailuresAnswerTheCodeAndClearTheOutPointer) {
  IUnknown* pOuter = nullptr;  // any object will do: it is refused before use
  ASSERT_EQ(NativeCreateMemoryAllocator(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pOuter)),
            S_OK);
  const GUID CLSID_Unknown = {0xdeadbeef, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  const struct {
    const char* what;
    const GUID* pclsid;
    IUnknown* pOuter;
    DWORD dwContext;
    const GUID* piid;
    HRESULT hr;
  } cases[] = {
      {"unknown class", &CLSID_Unknown, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       REGDB_E_CLASSNOTREG},
      {"allocator aggregated", &CLSID_MemoryAllocator, pOuter, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       CLASS_E_NOAGGREGATION},
      {"mapper aggregated", &CLSID_FilterMapper2, pOuter, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       CLASS_E_NOAGGREGATION},
      {"out of process only", &CLSID_MemoryAllocator, nullptr, CLSCTX_LOCAL_SERVER,
       &IID_IMemAllocator, REGDB_E_CLASSNOTREG},
      {"interface not offered", &CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
       &IID_IPin, E_NOINTERFACE},
      {"creator's own failure", &CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       E_ACCESSDENIED},
  };
  NativeRegisterClass(CLSID_TestThing, RefuseTestThing);
  for (const auto& c : cases) {
    // Starts as a non-null value, its own address, so that a failure which leaves the pointer
    // alone is told from one that clears it.
    void* pv = &pv;
    EXPECT_EQ(CoCreateInstance(*c.pclsid, c.pOuter, c.dwContext, *c.piid, &pv), c.hr) << c.what;
    EXPECT_EQ(pv, nullptr) << c.what;
  }
  EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
            E_POINTER);
  // A count of 0 shows that the refused aggregations kept no reference to the outer object.
  EXPECT_EQ(DropReference(pOuter), 0u);
}

TEST_F(ClassTable, RegisterReplacesRemovesAndResetRestores) {
  void* pv = nullptr;
  NativeRegisterClass(CLSID_TestThing, RefuseTestThing);
  // The second registration must replace the first: were the old creator still in use, the next
  // call would answer E_ACCESSDENIED.
  NativeRegisterClass(CLSID_TestThing, CreateTestThing);
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
            S_OK);
  EXPECT_EQ(g_cCreated, 1);
  DropReference(static_cast<IUnknown*>(pv));

  // Registering a null creator takes the class out of the table.
  NativeRegisterClass(CLSID_TestThing, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
            REGDB_E_CLASSNOTREG);

  // A host may stand in its own allocator class; the reset brings the system's back.
  NativeRegisterClass(CLSID_MemoryAllocator, RefuseTestThing);
  EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             &pv),
            E_ACCESSDENIED);
  // Registered again so that the reset is tested both ways: it removes a class that was added and
  // restores one that was replaced.
  NativeRegisterClass(CLSID_TestThing, CreateTestThing);
  NativeResetClassTable();
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             &pv),
            S_OK);
  DropReference(static_cast<IUnknown*>(pv));
}

// A creator that creates another object must not deadlock on the table.
HRESULT CreateThroughTable(IUnknown*, REFIID riid, void** ppv) {
  // Enters CoCreateInstance again from inside a creator. If the table's lock were held while a
  // creator runs, and could not be taken twice by one thread, this call would never return.
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

TEST_F(ClassTable, CreatorMayCreateOtherObjectsAndThreadsMayShareTheTable) {
  NativeRegisterClass(CLSID_TestThing, CreateThroughTable);
  std::vector<std::thread> threads;
  std::atomic<int> cFailed{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has a class id of its own, 0xabc0 to 0xabc3, so no thread removes another's
      // entry while all four keep changing the same table.
      const GUID clsid = {0xabc0u + unsigned(t), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
      for (int i = 0; i < 200; ++i) {
        NativeRegisterClass(clsid, CreateTestThingQuiet);
        void* pv = nullptr;
        // The shared class stays registered throughout, so each of the 800 creations has to
        // succeed however the other entries come and go.
        if (CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv) !=
            S_OK)
          ++cFailed;
        else
          DropReference(static_cast<IUnknown*>(pv));
        NativeRegisterClass(clsid, nullptr);
      }
    });
  }
  // The threads use cFailed by reference, so all of them are joined before it is read and before
  // it goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(cFailed, 0);
}

}  // namespace
