/*
 * Gives a filter with two scripted pins whose behaviour a test sets and whose calls it can read
 * back. Most pin hooks go through Hook to Scripted, which adds an entry to the filter's shared
 * calls list and returns the forced or default answer. Hooks that forward to the base class do so
 * only if that answer is not a failure. Media type questions are answered from the lists in each
 * pin's PinScript.
 */
#include "tests/baseclasses/test_filter.h"

#include <algorithm>

// A namespace-scope const has internal linkage by default; the extern declarations in the header
// are what let other sources link to these GUIDs.
const CLSID CLSID_BaseClassesTestFilter = {
    0x6d1b7c20, 0x41a3, 0x4f0e, {0x9a, 0x51, 0x10, 0x22, 0x33, 0x44, 0x55, 0x01}};
const GUID SUBTYPE_A = {0x6d1b7c21, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0xA}};
const GUID SUBTYPE_B = {0x6d1b7c21, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0xB}};
const GUID SUBTYPE_C = {0x6d1b7c21, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0xC}};
const GUID FORMAT_TEST = {0x6d1b7c22, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0xF}};

CMediaType MakeType(const GUID& major, const GUID& sub, const GUID& format,
                    std::vector<BYTE> block) {
  CMediaType mt(&major);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&format);
  // With an empty block SetFormat is skipped, so the type carries a format GUID but no format
  // bytes.
  if (!block.empty()) mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
  return mt;
}

namespace {

// The entry is pushed before the lookup, so a call that is forced to fail is journalled too. A
// forced result replaces hrDefault even when that was computed.
HRESULT Scripted(const PinScript& script, std::vector<std::string>& calls, const char* pPin,
                 const char* pHook, HRESULT hrDefault) {
  calls.push_back(std::string(pPin) + "." + pHook);
  const auto it = script.results.find(pHook);
  return it == script.results.end() ? hrDefault : it->second;
}

// Only the subtype counts; major type and format are ignored. It is recorded before the verdict,
// so refused types show up in checked as well.
HRESULT CheckScripted(PinScript& script, const CMediaType* pmt) {
  script.checked.push_back(pmt->subtype);
  if (script.accepted.empty()) return S_OK;
  const bool bTaken = std::any_of(script.accepted.begin(), script.accepted.end(),
                                  [&](const GUID& g) { return g == pmt->subtype; });
  return bTaken ? S_OK : script.hrRefuse;
}

// An entry in typeAnswers wins over an offered type and leaves *pmt untouched. With two types
// offered, positions 0 and 1 are copied out, while -1 and 2 give hrEndOfTypes.
HRESULT OfferScripted(const PinScript& script, int iPosition, CMediaType* pmt) {
  const auto it = script.typeAnswers.find(iPosition);
  if (it != script.typeAnswers.end()) return it->second;
  if (iPosition < 0 || iPosition >= static_cast<int>(script.offered.size()))
    return script.hrEndOfTypes;
  *pmt = script.offered[iPosition];
  return S_OK;
}

}  // namespace

CTestInputPin::CTestInputPin(CTestFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBasePin(L"test input", pFilter, pLock, phr, L"In", PINDIR_INPUT), m_pTestFilter(pFilter) {}

HRESULT CTestInputPin::Hook(const char* pHook, HRESULT hrDefault) {
  return Scripted(script, m_pTestFilter->calls, "in", pHook, hrDefault);
}

HRESULT CTestInputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = Hook("CheckConnect", S_OK);
  // Only failures stop here: a forced S_FALSE still reaches the base class, whose result is then
  // returned instead.
  return FAILED(hr) ? hr : CBasePin::CheckConnect(pPin);
}
HRESULT CTestInputPin::CheckMediaType(const CMediaType* pmt) {
  // CheckScripted runs first, as an argument, so the subtype is recorded even when results
  // overrides its verdict.
  return Hook("CheckMediaType", CheckScripted(script, pmt));
}
HRESULT CTestInputPin::SetMediaType(const CMediaType* pmt) {
  const HRESULT hr = Hook("SetMediaType", S_OK);
  return FAILED(hr) ? hr : CBasePin::SetMediaType(pmt);
}
HRESULT CTestInputPin::CompleteConnect(IPin*) { return Hook("CompleteConnect", S_OK); }
HRESULT CTestInputPin::BreakConnect() { return Hook("BreakConnect", S_OK); }
HRESULT CTestInputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  // Bypasses Hook, so this call leaves no journal entry and results cannot force its answer.
  return OfferScripted(script, iPosition, pmt);
}
HRESULT CTestInputPin::Active() { return Hook("Active", S_OK); }
HRESULT CTestInputPin::Inactive() { return Hook("Inactive", S_OK); }
HRESULT CTestInputPin::Run(REFERENCE_TIME) { return Hook("Run", S_OK); }

CTestOutputPin::CTestOutputPin(CTestFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"test output", pFilter, pLock, phr, L"Out"), m_pTestFilter(pFilter) {}

HRESULT CTestOutputPin::Hook(const char* pHook, HRESULT hrDefault) {
  return Scripted(script, m_pTestFilter->calls, "out", pHook, hrDefault);
}

HRESULT CTestOutputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = Hook("CheckConnect", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pPin);
}
HRESULT CTestOutputPin::CheckMediaType(const CMediaType* pmt) {
  return Hook("CheckMediaType", CheckScripted(script, pmt));
}
HRESULT CTestOutputPin::SetMediaType(const CMediaType* pmt) {
  const HRESULT hr = Hook("SetMediaType", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::SetMediaType(pmt);
}
HRESULT CTestOutputPin::CompleteConnect(IPin* pPin) {
  const HRESULT hr = Hook("CompleteConnect", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(pPin);
}
HRESULT CTestOutputPin::BreakConnect() {
  const HRESULT hr = Hook("BreakConnect", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::BreakConnect();
}
HRESULT CTestOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  return OfferScripted(script, iPosition, pmt);
}
HRESULT CTestOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) {
  // Copied before the hook and before *pprop is overwritten, so the caller's original requirements
  // are kept even if the hook fails.
  script.lastRequired = *pprop;
  HRESULT hr = Hook("DecideBufferSize", S_OK);
  if (FAILED(hr)) return hr;
  *pprop = script.request;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pprop, &actual);
}
HRESULT CTestOutputPin::Active() {
  const HRESULT hr = Hook("Active", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::Active();
}
HRESULT CTestOutputPin::Inactive() {
  const HRESULT hr = Hook("Inactive", S_OK);
  return FAILED(hr) ? hr : CBaseOutputPin::Inactive();
}
HRESULT CTestOutputPin::Run(REFERENCE_TIME) { return Hook("Run", S_OK); }

CTestFilter* CTestFilter::Create(IUnknown* pOuter, bool* pbDestroyed) {
  auto* pFilter = new CTestFilter(pOuter, pbDestroyed);
  // With an outer object, a plain AddRef would go to that object; this one counts on the filter
  // itself.
  pFilter->NonDelegatingAddRef();
  return pFilter;
}

// The base constructor gets the address of m_Lock before that member is constructed, so it must
// not lock it. The pins are made in the body, when both locks exist.
CTestFilter::CTestFilter(IUnknown* pOuter, bool* pbDestroyed)
    : CBaseFilter(L"test filter", pOuter, &m_Lock, CLSID_BaseClassesTestFilter),
      m_pbDestroyed(pbDestroyed) {
  HRESULT hr = S_OK;
  m_pIn = new CTestInputPin(this, &m_InputLock, &hr);
  m_pOut = new CTestOutputPin(this, &m_Lock, &hr);
  if (m_pbDestroyed) *m_pbDestroyed = false;
}

// The filter owns its pins and deletes them while its locks and journal still exist. The caller's
// flag must outlive the filter, since it is written here.
CTestFilter::~CTestFilter() {
  delete m_pIn;
  delete m_pOut;
  if (m_pbDestroyed) *m_pbDestroyed = true;
}

CBasePin* CTestFilter::GetPin(int n) {
  // Tested first so that it can hide a real pin: with nMissingPin at 1 the output pin is gone,
  // though GetPinCount still says 2.
  if (n == nMissingPin) return nullptr;
  if (n == 0) return m_pIn;
  if (n == 1) return m_pOut;
  return nullptr;
}

HRESULT STDMETHODCALLTYPE CTestFilter::Pause() {
  // Journalled first, so it precedes the entries of any pin hooks the base call triggers.
  calls.push_back("filter.Pause");
  return CBaseFilter::Pause();
}
