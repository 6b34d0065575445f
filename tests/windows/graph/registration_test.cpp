// Registration as an installer does it: the runtime's regsvr32 runs the
// module's exports, COM finds the class through the registry, and the
// runtime's filter mapper lists the filter for an MPEG audio stream.
#include "tests/windows/graph/graph_test_support.h"

#include <cstring>
#include <string>

#include "tools/windows/graph/paths.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

const wchar_t kClassKey[] = L"CLSID\\{D6B3D2E0-61C4-410B-A51F-FAFBFD4F124E}";
const DWORD kMerit = 0x00600001;
const DWORD kProcessTimeoutMs = 60000;

// This program is built for the module's architecture; in the WoW64 prefix
// an x86 one runs the 32-bit regsvr32 (system32 leads it to syswow64) and
// sees the 32-bit registry, as a 32-bit host does.
const bool kX86 = sizeof(void*) == 4;

// regsvr32 with these switches on the module; its exit code, or -1 when it
// could not be run or did not end in time. pWow64, when given, tells whether
// that regsvr32 ran as a 32-bit program under WoW64.
long RunRegsvr32(const std::wstring& switches, const std::wstring& module, BOOL* pWow64 = nullptr) {
  std::wstring command = L"regsvr32.exe " + switches + L" \"" + module + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  if (pWow64 && !IsWow64Process(process.hProcess, pWow64)) *pWow64 = -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, kProcessTimeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return long(code);
}

// A REG_SZ value under HKEY_CLASSES_ROOT, in this program's registry view or
// in the one that view names (KEY_WOW64_32KEY or KEY_WOW64_64KEY); the Win32
// error when it is missing.
LONG ReadString(const std::wstring& key, const wchar_t* name, std::wstring* pValue,
                REGSAM view = 0) {
  HKEY opened;
  LONG result = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened);
  if (result != ERROR_SUCCESS) return result;
  wchar_t buffer[MAX_PATH * 2] = {};
  DWORD size = sizeof buffer;
  result = RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
  RegCloseKey(opened);
  if (result == ERROR_SUCCESS) *pValue = buffer;
  return result;
}

bool ClassKeyExists() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// How often the mapper lists the filter as taking an MPEG audio byte stream,
// searching categories and filters of at least this merit, and the merit
// that its stored registration carries (the record starts with its version
// and the merit, two DWORDs).
int MapperFindsZarvent(DWORD minimumMerit, DWORD* pMerit = nullptr) {
  CComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.PutVoid())))
    return -1;
  const GUID input[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio};
  CComPtr<IEnumMoniker> found;
  if (FAILED(mapper->EnumMatchingFilters(found.Put(), 0, FALSE, minimumMerit, TRUE, 1, input,
                                         nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr,
                                         nullptr)))
    return -1;
  int count = 0;
  CComPtr<IMoniker> moniker;
  while (found->Next(1, moniker.Put(), nullptr) == S_OK) {
    CComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
    VARIANT name, clsid, data;
    VariantInit(&name);
    VariantInit(&clsid);
    VariantInit(&data);
    const bool named = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) &&
                       name.vt == VT_BSTR && std::wstring(name.bstrVal) == L"Zarvent";
    const bool ours = SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR &&
                      lstrcmpiW(clsid.bstrVal, kClassKey + 6) == 0;
    if (named && ours && pMerit && SUCCEEDED(bag->Read(L"FilterData", &data, nullptr)) &&
        data.vt == (VT_ARRAY | VT_UI1) && data.parray->rgsabound[0].cElements >= 8) {
      const BYTE* record = static_cast<const BYTE*>(data.parray->pvData);
      memcpy(pMerit, record + 4, sizeof(DWORD));
    }
    VariantClear(&name);
    VariantClear(&clsid);
    VariantClear(&data);
    if (named && ours) ++count;
  }
  return count;
}

class RegistrationTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    m_Path = ModulePathFromEnvironment();
  }
  void TearDown() override {
    RunRegsvr32(L"/u /s", m_Path);  // leaves the prefix as it was found
    GraphTest::TearDown();
  }
  std::wstring m_Path;
};

TEST_F(RegistrationTest, Regsvr32WritesTheComKeysAndTheMapperListsTheFilter) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path));
  std::wstring value;
  ASSERT_EQ(ERROR_SUCCESS, ReadString(kClassKey, nullptr, &value));
  EXPECT_EQ(L"Zarvent", value);
  const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
  ASSERT_EQ(ERROR_SUCCESS, ReadString(server, nullptr, &value));
  EXPECT_EQ(0, lstrcmpiW(m_Path.c_str(), value.c_str())) << Utf8(value);
  ASSERT_EQ(ERROR_SUCCESS, ReadString(server, L"ThreadingModel", &value));
  EXPECT_EQ(L"Both", value);

  DWORD merit = 0;
  EXPECT_EQ(1, MapperFindsZarvent(MERIT_NORMAL, &merit));
  EXPECT_EQ(kMerit, merit);
  // The runtime's mapper screens categories by their own merit first: the
  // default category has MERIT_NORMAL, so a search above it finds nothing.
  EXPECT_EQ(0, MapperFindsZarvent(kMerit));
}

// A 32-bit host looks the class up in the 32-bit view and a 64-bit host in
// the 64-bit one: each module is registered by the regsvr32 of its own
// architecture, in that view alone (the other view may name the other
// module, never this one).
TEST_F(RegistrationTest, EachArchitectureRegistersInItsOwnRegistryView) {
  BOOL wow64 = -1;
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path, &wow64));
  EXPECT_EQ(kX86 ? TRUE : FALSE, wow64);

  const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
  const REGSAM own = kX86 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const REGSAM other = kX86 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  std::wstring value;
  ASSERT_EQ(ERROR_SUCCESS, ReadString(server, nullptr, &value, own));
  EXPECT_EQ(0, lstrcmpiW(m_Path.c_str(), value.c_str())) << Utf8(value);
  value.clear();
  const LONG result = ReadString(server, nullptr, &value, other);
  EXPECT_TRUE(result == ERROR_FILE_NOT_FOUND || result == ERROR_SUCCESS) << result;
  EXPECT_NE(0, lstrcmpiW(m_Path.c_str(), value.c_str())) << Utf8(value);
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path));
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path));
  EXPECT_EQ(1, MapperFindsZarvent(MERIT_NORMAL));
  ASSERT_EQ(0, RunRegsvr32(L"/u /s", m_Path));
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_EQ(0, MapperFindsZarvent(MERIT_DO_NOT_USE));
}

TEST_F(RegistrationTest, UnregisteringRemovesTheKeysAndTheMapperEntry) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path));
  ASSERT_TRUE(ClassKeyExists());
  ASSERT_EQ(0, RunRegsvr32(L"/u /s", m_Path));
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_EQ(0, MapperFindsZarvent(MERIT_DO_NOT_USE));
  CComPtr<IBaseFilter> filter;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kClsidZarvent, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IBaseFilter, filter.PutVoid()));
}

TEST_F(RegistrationTest, AFilterCreatedThroughComPlaysInAGraph) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", m_Path));
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, CoCreateInstance(kClsidZarvent, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.PutVoid()));
  const std::wstring path = ExampleFile();
  m_File = ReadFileBytes(path);
  ASSERT_EQ(S_OK, m_Graph.Build(filter.Get(), path));
  CComPtr<IAsyncReader> reader;
  ASSERT_EQ(S_OK, m_Graph.SourceReader(&reader));
  ASSERT_EQ(S_OK, ReadStreamReference(reader.Get(), &m_Facts, &m_Frames));
  RunToCompletion();
  EXPECT_EQ(FrameBytes(m_File, m_Frames, 0, m_Frames.size()),
            Concatenated(m_Graph.Recorder().Samples()));
}

}  // namespace
