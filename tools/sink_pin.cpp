#include "tools/sink_pin.h"

#include <cstring>
#include <utility>

#include "platform/base/empty_type_enum.h"

namespace {
const WCHAR kPinName[] = L"Sink";
}  // namespace

CSinkPin::~CSinkPin() = default;

void* CSinkPin::Find(REFIID riid) {
  if (riid == IID_IUnknown || riid == IID_IPin) return static_cast<IPin*>(this);
  if (riid == IID_IMemInputPin) return static_cast<IMemInputPin*>(this);
  return nullptr;
}

std::vector<BYTE> CSinkPin::ConnectionFormat() const {
  std::lock_guard<std::mutex> lock(m_ConnectionLock);
  return m_Format;
}

// ---- IPin

STDMETHODIMP CSinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an input pin is connected to, it does not connect
}

STDMETHODIMP CSinkPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  if (!AcceptsType(*pmt)) {
    std::lock_guard<std::mutex> lock(m_ConnectionLock);
    return m_pPeer ? VFW_E_ALREADY_CONNECTED : VFW_E_TYPE_NOT_ACCEPTED;
  }
  std::lock_guard<std::mutex> lock(m_ConnectionLock);
  if (m_pPeer) return VFW_E_ALREADY_CONNECTED;
  m_Major = pmt->majortype;
  m_Sub = pmt->subtype;
  m_Format.assign(pmt->pbFormat, pmt->pbFormat + (pmt->pbFormat ? pmt->cbFormat : 0));
  m_pPeer = CComPtr<IPin>(pConnector);
  return S_OK;
}

STDMETHODIMP CSinkPin::Disconnect() {
  // Released outside the lock, allocator first: a release may call back.
  CComPtr<IPin> pPeer;
  {
    std::lock_guard<std::mutex> lock(m_ConnectionLock);
    if (!m_pPeer) return S_FALSE;
    pPeer = std::move(m_pPeer);
  }
  ReleaseAllocator();
  return S_OK;
}

STDMETHODIMP CSinkPin::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_ConnectionLock);
  m_pPeer.CopyTo(ppPin);
  return m_pPeer ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CSinkPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::memset(pmt, 0, sizeof(*pmt));
  std::lock_guard<std::mutex> lock(m_ConnectionLock);
  if (!m_pPeer) return VFW_E_NOT_CONNECTED;
  pmt->majortype = m_Major;
  pmt->subtype = m_Sub;
  if (!m_Format.empty()) {
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(m_Format.size()));
    if (pmt->pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(pmt->pbFormat, m_Format.data(), m_Format.size());
    pmt->cbFormat = ULONG(m_Format.size());
  }
  return S_OK;
}

STDMETHODIMP CSinkPin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->pFilter = nullptr;
  pInfo->dir = PINDIR_INPUT;
  std::memcpy(pInfo->achName, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CSinkPin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = PINDIR_INPUT;
  return S_OK;
}

STDMETHODIMP CSinkPin::QueryId(LPWSTR* pId) {
  if (pId == nullptr) return E_POINTER;
  *pId = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kPinName)));
  if (*pId == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*pId, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CSinkPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  return AcceptsType(*pmt) ? S_OK : S_FALSE;
}

STDMETHODIMP CSinkPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = new CEmptyTypeEnum();  // the connecting pin offers its types
  return S_OK;
}

STDMETHODIMP CSinkPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP CSinkPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
