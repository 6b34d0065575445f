// The filter mapper: registrations kept in memory for the whole process,
// keyed like the real mapper's by category and instance name.
#include "platform/linux/filter_mapper.h"

#include <atomic>
#include <cwctype>
#include <mutex>
#include <new>

#include "baseclasses/com_object.h"
#include "baseclasses/com_ptr.h"
#include "platform/linux/com.h"
#include "platform/linux/guids.h"

// Stands in for a NULL category in both RegisterFilter and UnregisterFilter, so the two build the
// same key. The extern declaration in the header gives this const external linkage; without it the
// name would be local to this translation unit.
const GUID CLSID_LegacyAmFilterCategory = {
    0x083863f1, 0x70de, 0x11d0, {0xbd, 0x40, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};

namespace {

// One instance serves every mapper object, so registrations outlive the object that made them. All
// fields are read and written under mutex; a result field at S_OK means that no fault is set.
struct Mapper {
  std::mutex mutex;
  std::vector<NativeRegisteredFilter> vFilters;
  NativeMapperCalls calls{};
  HRESULT hrCreate = S_OK;
  HRESULT hrRegister = S_OK;
  HRESULT hrUnregister = S_OK;
};

Mapper& State() {
  // Never deleted, so the state can still be used while static objects are being destroyed. The
  // language makes the first call safe from several threads.
  static Mapper* mapper = new Mapper;
  return *mapper;
}

// Atomic rather than under the mutex, so that constructor and destructor need no lock.
std::atomic<LONG> g_cLiveMappers{0};

CLSID OrNull(const CLSID* pclsid) { return pclsid ? *pclsid : GUID_NULL; }
std::wstring OrEmpty(const WCHAR* psz) { return psz ? psz : L""; }

// Without an instance name a filter is known by its class identifier.
std::wstring InstanceName(LPCOLESTR szInstance, REFCLSID clsFilter) {
  if (szInstance) return szInstance;
  // 38 characters of GUID text and the terminator; with a smaller count StringFromGUID2 would
  // write nothing.
  WCHAR sz[39];
  StringFromGUID2(clsFilter, sz, 39);
  return sz;
}

std::wstring Lower(std::wstring s) {
  for (WCHAR& c : s) c = WCHAR(std::towlower(c));
  return s;
}

bool SameKey(const NativeRegisteredFilter& f, REFCLSID clsCategory, const std::wstring& strInstance) {
  // Case does not matter in the instance name: "Abc" and "ABC" are one key. The filter's class is
  // not compared, so two classes registered under the same category and name replace each other.
  return f.clsCategory == clsCategory && Lower(f.strInstance) == Lower(strInstance);
}

// Copies strings and arrays in full, so the caller's registration data need only last for the
// call. On an error pvPins may hold the pins before the bad one, and the caller must drop it.
HRESULT CopyPins(const REGFILTER2& rf2, std::vector<NativeRegisteredPin>* pvPins) {
  // A NULL array is fine as long as its count is 0; the same goes for the media types below.
  if (rf2.cPins && !rf2.rgPins) return E_POINTER;
  for (ULONG i = 0; i < rf2.cPins; ++i) {
    const REGFILTERPINS& pin = rf2.rgPins[i];
    if (pin.nMediaTypes && !pin.lpMediaType) return E_POINTER;
    NativeRegisteredPin rec{OrEmpty(pin.strName), pin.bRendered, pin.bOutput, pin.bZero,
                            pin.bMany, OrNull(pin.clsConnectsToFilter),
                            OrEmpty(pin.strConnectsToPin), {}};
    for (UINT t = 0; t < pin.nMediaTypes; ++t)
      rec.vMediaTypes.push_back(
          {OrNull(pin.lpMediaType[t].clsMajorType), OrNull(pin.lpMediaType[t].clsMinorType)});
    pvPins->push_back(std::move(rec));
  }
  return S_OK;
}

class CNativeFilterMapper final : public CComObject<IFilterMapper2> {
 public:
  CNativeFilterMapper() { ++g_cLiveMappers; }
  ~CNativeFilterMapper() override { --g_cLiveMappers; }

  STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }

  STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                REFCLSID Filter) override {
    const CLSID clsCategory = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    const std::wstring strInstance = InstanceName(szInstance, Filter);
    Mapper& m = State();
    std::lock_guard<std::mutex> lock(m.mutex);
    ++m.calls.cUnregisterFilter;
    // Compared with S_OK rather than tested with FAILED, so a success code such as S_FALSE can be
    // injected too.
    if (m.hrUnregister != S_OK) return m.hrUnregister;
    for (auto it = m.vFilters.begin(); it != m.vFilters.end(); ++it) {
      if (SameKey(*it, clsCategory, strInstance)) {
        // erase invalidates the iterator, so the loop must end here. One match is enough because
        // RegisterFilter keeps each key unique.
        m.vFilters.erase(it);
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }

  // Only the version-1 layout is taken. Monikers do not exist here.
  STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                              const CLSID* pclsidCategory, LPCOLESTR szInstance,
                              const REGFILTER2* prf2) override {
    Mapper& m = State();
    {
      // Held only for the count and the fault. Checking the arguments and copying the data then
      // run without the lock.
      std::lock_guard<std::mutex> lock(m.mutex);
      ++m.calls.cRegisterFilter;
      if (m.hrRegister != S_OK) return m.hrRegister;
    }
    if (!prf2) return E_POINTER;
    if (ppMoniker) return E_NOTIMPL;
    if (prf2->dwVersion != 1) return E_INVALIDARG;
    // The record is complete before the table is touched, so bad pin data leaves an earlier
    // registration as it was.
    NativeRegisteredFilter rec{clsidFilter,
                               pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory,
                               InstanceName(szInstance, clsidFilter), OrEmpty(Name),
                               prf2->dwMerit, {}};
    HRESULT hr = CopyPins(*prf2, &rec.vPins);
    if (FAILED(hr)) return hr;
    // Search and insertion share one lock; otherwise two threads registering the same key could
    // both append it.
    std::lock_guard<std::mutex> lock(m.mutex);
    for (NativeRegisteredFilter& f : m.vFilters) {
      if (SameKey(f, rec.clsCategory, rec.strInstance)) {
        f = std::move(rec);  // registering again replaces
        return S_OK;
      }
    }
    m.vFilters.push_back(std::move(rec));
    return S_OK;
  }

  STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD,
                                   const GUID*, const REGPINMEDIUM*, const CLSID*, BOOL, BOOL,
                                   DWORD, const GUID*, const REGPINMEDIUM*,
                                   const CLSID*) override {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
  }

 private:

 private:
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IFilterMapper2) return static_cast<IFilterMapper2*>(this);
    return nullptr;
  }
};

}  // namespace

extern "C" HRESULT NativeCreateFilterMapper(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  {
    Mapper& m = State();
    std::lock_guard<std::mutex> lock(m.mutex);
    // An injected fault comes before the aggregation check, so it is the answer even when
    // pUnkOuter is given.
    if (m.hrCreate != S_OK) return m.hrCreate;
  }
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  CComPtr<CNativeFilterMapper> pMapper;
  // The nothrow form turns a lack of memory into NULL, and so into E_OUTOFMEMORY, instead of an
  // exception crossing the C interface.
  pMapper.Attach(WithCreatorReference(new (std::nothrow) CNativeFilterMapper));
  if (!pMapper) return E_OUTOFMEMORY;
  // QueryInterface takes the caller's reference and pMapper drops its own on return. If riid is
  // not supported, that was the last one and the object goes away.
  return pMapper->QueryInterface(riid, ppv);
}

bool NativeMapperFindFilter(REFCLSID clsFilter, NativeRegisteredFilter* pFilter) {
  Mapper& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (const NativeRegisteredFilter& f : m.vFilters) {
    // Looks by class alone, not by the table's key: for a filter registered in two categories, the
    // entry that comes first in the table is returned.
    if (f.clsFilter == clsFilter) {
      // Copied under the lock, so the result stays valid when the table changes. A NULL pFilter
      // just asks whether the filter is there.
      if (pFilter) *pFilter = f;
      return true;
    }
  }
  return false;
}

size_t NativeMapperFilterCount() {
  Mapper& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.vFilters.size();
}

NativeMapperCalls NativeMapperCallCounts() {
  Mapper& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.calls;
}

LONG NativeMapperLiveCount() { return g_cLiveMappers; }

// The live object count is left alone, since it follows objects that may still exist.
void NativeMapperClear() {
  Mapper& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.vFilters.clear();
  m.calls = {};
  m.hrCreate = m.hrRegister = m.hrUnregister = S_OK;
}

namespace {
// The member pointer selects the field, so the three setters share one locked write. After
// NativeMapperFailCreate(E_FAIL), NativeCreateFilterMapper answers E_FAIL to any call with a valid
// ppv until the field is S_OK again.
void SetFault(HRESULT Mapper::*pField, HRESULT hr) {
  Mapper& m = State();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.*pField = hr;
}
}  // namespace

void NativeMapperFailCreate(HRESULT hr) { SetFault(&Mapper::hrCreate, hr); }
void NativeMapperFailRegister(HRESULT hr) { SetFault(&Mapper::hrRegister, hr); }
void NativeMapperFailUnregister(HRESULT hr) { SetFault(&Mapper::hrUnregister, hr); }
