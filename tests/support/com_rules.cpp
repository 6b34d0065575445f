/*
 * Turns the objects of a filter module into a list and questions each one through plain COM calls.
 * CollectModuleObjects walks from the class factory to the filter, its pins and their enumerators,
 * noting for each what it should answer, what it should refuse and where its references are
 * counted. CheckComRules takes one such entry and returns its findings as text, so one run can
 * report several faults. CheckModuleObjects joins the two and asks the unload question twice,
 * first while the list is alive and then after it is gone, so the scope of that list matters.
 */
#include "tests/support/com_rules.h"

#include <cstdio>

#include "tests/support/references.h"

namespace {

// The returned pointer owns the reference the query added, so a result used only within an
// expression gives it back at the end of that expression.
CComPtr<IUnknown> Query(IUnknown* p, const IID& iid, HRESULT* phr) {
  CComPtr<IUnknown> out;
  *phr = p->QueryInterface(iid, out.PutVoid());
  return out;
}

// Going through ULONG first keeps a negative HRESULT from being sign-extended where long is wider
// than 32 bits: E_NOINTERFACE prints as 0x80004002, which with its terminator takes 11 of the 16
// characters.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
  return text;
}

}  // namespace

std::string CheckComRules(const ComObject& object) {
  std::string problems;
  auto fail = [&](const std::string& what) { problems += object.name + ": " + what + "\n"; };
  HRESULT hr = S_OK;
  // Held until the function returns. That keeps the address valid for the comparisons below, and
  // as it is taken before countBefore is read, it weighs equally on both readings.
  const CComPtr<IUnknown> identity = Query(object.pObject.Get(), IID_IUnknown, &hr);
  if (hr != S_OK || !identity) {
    fail("no IUnknown (" + Hex(hr) + ")");
    return problems;
  }
  if (object.pSameObjectAs) {
    const CComPtr<IUnknown> other = Query(object.pSameObjectAs.Get(), IID_IUnknown, &hr);
    // identity is not null here, so a query that yields no pointer is reported by this comparison
    // as well.
    if (other.Get() != identity.Get()) fail("not the same object as the one it came from");
  }
  // A pin's references show up in the filter's count, so reading the pin's own identity would not
  // be the right place to look; objects without pCountsOn are measured on themselves.
  IUnknown* pCounted = object.pCountsOn ? object.pCountsOn.Get() : identity.Get();
  const ULONG countBefore = RefCountOf(pCounted);

  std::vector<const IID*> all = {&IID_IUnknown};
  all.insert(all.end(), object.answered.begin(), object.answered.end());
  // Holds one reference per interface in the order of all, so index i means the same interface in
  // both lists and in the messages.
  std::vector<CComPtr<IUnknown>> faces;
  for (size_t i = 0; i < all.size(); ++i) {
    faces.push_back(Query(object.pObject.Get(), *all[i], &hr));
    if (hr != S_OK || !faces.back()) fail("interface " + std::to_string(i) + " not answered (" + Hex(hr) + ")");
  }
  // The loops below call through faces[i] without a null check, so they may run only when each
  // query above gave a pointer.
  if (!problems.empty()) return problems;

  for (size_t i = 0; i < faces.size(); ++i) {
    IUnknown* pFace = faces[i].Get();
    const std::string from = "from interface " + std::to_string(i) + ", ";
    if (pFace->QueryInterface(IID_IUnknown, nullptr) != E_POINTER) fail(from + "a NULL out-pointer is not E_POINTER");
    // Only the address is compared; the reference behind it is dropped at the end of the
    // statement.
    if (Query(pFace, IID_IUnknown, &hr).Get() != identity.Get()) fail(from + "another IUnknown");
    // Every interface answers the same set: reflexive and symmetric; and
    // what is reached from there answers it too: transitive.
    for (size_t j = 0; j < all.size(); ++j) {
      const CComPtr<IUnknown> reached = Query(pFace, *all[j], &hr);
      if (hr != S_OK || !reached) {
        fail(from + "interface " + std::to_string(j) + " not answered (" + Hex(hr) + ")");
        continue;
      }
      // With n interfaces this makes n * n * n queries: the output pin has three listed plus
      // IUnknown, so 64. Each reference is dropped within its own pass, which keeps the final
      // count comparable.
      for (size_t k = 0; k < all.size(); ++k) {
        const CComPtr<IUnknown> further = Query(reached.Get(), *all[k], &hr);
        if (hr != S_OK || !further)
          fail(from + "through " + std::to_string(j) + ", interface " + std::to_string(k) +
               " not answered (" + Hex(hr) + ")");
      }
    }
    for (size_t r = 0; r < object.refused.size(); ++r) {
      // Starts as a non-null value, so an object that refuses but does not touch the out-pointer
      // is told apart from one that clears it.
      void* pv = &pv;
      hr = pFace->QueryInterface(*object.refused[r], &pv);
      if (hr != E_NOINTERFACE) fail(from + "refused interface " + std::to_string(r) + " gave " + Hex(hr));
      if (pv != nullptr) fail(from + "refused interface " + std::to_string(r) + " left a pointer");
      if (SUCCEEDED(hr) && pv != nullptr) DropReference(static_cast<IUnknown*>(pv));
    }
    // The reference is added through the face but read where the object counts. For a pin with the
    // filter at 9, the readings should be 9, 10, 9.
    const ULONG c0 = RefCountOf(pCounted);
    AddReference(pFace);
    const ULONG c1 = RefCountOf(pCounted);
    DropReference(pFace);
    const ULONG c2 = RefCountOf(pCounted);
    if (c1 != c0 + 1 || c2 != c0)
      fail(from + "AddRef and Release move the count " + std::to_string(c0) + " -> " +
           std::to_string(c1) + " -> " + std::to_string(c2));
  }
  // The faces must go before the last reading; the input pin's three would otherwise still be
  // counted and look like a leak.
  faces.clear();
  const ULONG countAfter = RefCountOf(pCounted);
  if (countAfter != countBefore)
    fail("count " + std::to_string(countBefore) + " before the checks, " + std::to_string(countAfter) + " after");
  return problems;
}

namespace {

// IMediaPosition, which the platform headers of one target do not declare.
const IID kIID_IMediaPosition = {
    0x56a868b2, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

// An empty p gives an empty result, which CheckComRules would take for an absent pCountsOn or
// pSameObjectAs.
template <class T>
CComPtr<IUnknown> AsUnknown(const CComPtr<T>& p) {
  CComPtr<IUnknown> out;
  if (p) p.As(IID_IUnknown, &out);
  return out;
}

// The enumerator (its reference passes to the list) and a clone of it.
template <class TEnum>
bool AddEnumerator(std::vector<ComObject>* pOut, const std::string& name, TEnum* pEnum,
                   const IID& iid, const IID& other) {
  // The entry keeps the addresses of iid and other, not copies, so both must refer to constants
  // that outlive the list, as the global IIDs passed here do.
  TEnum* pClone = nullptr;
  const HRESULT hr = pEnum->Clone(&pClone);
  ComObject e;
  e.name = name;
  e.pObject.Attach(pEnum);
  e.answered = {&iid};
  e.refused = {&other, &IID_IPin, &IID_IBaseFilter};
  // Stored before the clone is judged, so the enumerator's reference has an owner in the list even
  // when Clone failed.
  pOut->push_back(e);
  if (FAILED(hr) || pClone == nullptr) return false;
  // push_back copied e, so the first entry keeps its own reference while e is reused for the
  // clone. The interface lists stay as they are, because a clone must answer and refuse the same.
  e.name = name + " clone";
  e.pObject.Attach(pClone);
  pOut->push_back(e);
  return true;
}

}  // namespace

// Stops at the first thing that cannot be had, sets *pProblem and returns what was gathered until
// then, so a caller can still check those entries. pProblem must not be null.
std::vector<ComObject> CollectModuleObjects(IClassFactory* pFactory, std::string* pProblem) {
  std::vector<ComObject> objects;
  pProblem->clear();
  CComPtr<IClassFactory> factory(pFactory);
  objects.push_back({"class factory", AsUnknown(factory), {&IID_IClassFactory},
                     {&IID_IBaseFilter, &IID_IPin, &IID_IPersist}, {}, {}});

  CComPtr<IBaseFilter> filter;
  if (FAILED(pFactory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid())) || !filter) {
    *pProblem = "the factory made no filter";
    return objects;
  }
  // Shared by the pin entries below as the place where their references are counted.
  const CComPtr<IUnknown> filterUnknown = AsUnknown(filter);
  objects.push_back({"filter", filterUnknown,
                     {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup,
                      &IID_IAMMediaContent},
                     {&IID_IMediaSeeking, &kIID_IMediaPosition, &IID_IPin, &IID_IMemInputPin,
                      &IID_IClassFactory},
                     {}, {}});

  CComPtr<IPin> in, out;
  CComPtr<IMediaSeeking> seeking;
  // The order of the conditions matters: out is queried for its seeking interface only after
  // FindPin has filled it.
  if (FAILED(filter->FindPin(L"In", in.Put())) || FAILED(filter->FindPin(L"Out", out.Put())) ||
      FAILED(out.As(IID_IMediaSeeking, &seeking))) {
    *pProblem = "the pins or the seeking interface could not be had";
    return objects;
  }
  objects.push_back({"input pin", AsUnknown(in), {&IID_IPin, &IID_IQualityControl},
                     {&IID_IMediaSeeking, &kIID_IMediaPosition, &IID_IMemInputPin, &IID_IBaseFilter,
                      &IID_IAsyncReader, &IID_IAMMediaContent},
                     filterUnknown, {}});
  const std::vector<const IID*> outAnswered = {&IID_IPin, &IID_IQualityControl, &IID_IMediaSeeking};
  const std::vector<const IID*> outRefused = {&kIID_IMediaPosition, &IID_IMemInputPin, &IID_IBaseFilter,
                                              &IID_IAsyncReader, &IID_IAMMediaContent};
  objects.push_back({"output pin", AsUnknown(out), outAnswered, outRefused, filterUnknown, {}});
  // Reached through a different interface but held to the same two lists as the output pin, and
  // tied to it by the last field, so a separate identity would be reported.
  objects.push_back({"output pin's IMediaSeeking", AsUnknown(seeking), outAnswered, outRefused,
                     filterUnknown, AsUnknown(out)});

  IEnumPins* pPins = nullptr;
  if (FAILED(filter->EnumPins(&pPins)) || pPins == nullptr ||
      !AddEnumerator(&objects, "pin enumerator", pPins, IID_IEnumPins, IID_IEnumMediaTypes)) {
    *pProblem = "no pin enumerator or no clone of it";
    return objects;
  }
  const struct {
    const char* name;
    IPin* pPin;
  } pins[] = {{"input pin's media type enumerator", in.Get()},
              {"output pin's media type enumerator", out.Get()}};
  // The pins are borrowed as raw pointers; in and out hold them until the function returns.
  for (const auto& p : pins) {
    IEnumMediaTypes* pTypes = nullptr;
    if (FAILED(p.pPin->EnumMediaTypes(&pTypes)) || pTypes == nullptr ||
        !AddEnumerator(&objects, p.name, pTypes, IID_IEnumMediaTypes, IID_IEnumPins)) {
      *pProblem = std::string("no ") + p.name + " or no clone of it";
      return objects;
    }
  }
  return objects;
}

std::string CheckModuleObjects(CComPtr<IClassFactory> factory,
                               const std::function<HRESULT()>& canUnloadNow) {
  std::string problems;
  {
    const std::vector<ComObject> objects = CollectModuleObjects(factory.Get(), &problems);
    // The list now has its own reference to the factory. Dropping this one leaves the list as the
    // holder here, so the end of the block releases the factory too.
    factory.Reset();
    // A collection problem comes without a line end, and the objects gathered before it are still
    // checked.
    if (!problems.empty()) problems += "\n";
    for (const ComObject& object : objects) problems += CheckComRules(object);
    // Must be asked inside the block, while objects still holds its references.
    if (canUnloadNow() != S_FALSE) problems += "the module may unload while its objects are held\n";
  }
  // The list was destroyed at the brace above, so a reference leaked by a check or by the module
  // can show here.
  if (canUnloadNow() != S_OK) problems += "the module may not unload once everything is released\n";
  return problems;
}
