/*
 * Plays the far end of a pin connection: calls are answered from public script fields, and what
 * arrives is kept in public record fields or appended to an optional journal. ReceiveConnection
 * stores the connector, NotifyAllocator stores the allocator, and Disconnect clears both. Only the
 * allocator is held with a reference; the connector is a bare pointer. EnumMediaTypes returns a
 * separately counted enumerator with its own copy of the offered types, so later changes to that
 * list do not affect it.
 */
#include "tests/baseclasses/peer_pin.h"

#include <algorithm>
#include <utility>

#include "baseclasses/com_ptr.h"
#include "tests/support/references.h"

namespace {

// Hands out copies of a fixed list, one per Next.
class CTypeListEnum : public IEnumMediaTypes {
 public:
  explicit CTypeListEnum(const std::vector<CMediaType>& types) : m_Types(types) {}
  virtual ~CTypeListEnum() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumMediaTypes) return E_NOINTERFACE;
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because the member no longer exists once the object has
    // deleted itself.
    const LONG c = --m_cRef;
    if (c == 0) delete this;
    return static_cast<ULONG>(c);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG c, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) override {
    ULONG fetched = 0;
    // Stops at the requested number or at the end of the list. With three types, Next(2) gives two
    // and S_OK, and a second Next(2) gives one and S_FALSE. Each result is a fresh allocation that
    // the caller must delete.
    while (fetched < c && m_Position < m_Types.size())
      ppTypes[fetched++] = CreateMediaType(&m_Types[m_Position++]);
    if (pcFetched) *pcFetched = fetched;
    return fetched == c ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG c) override {
    // Clamped to the list size: skipping 5 from position 1 of 3 lands on 3, where Next fetches
    // nothing.
    m_Position = std::min(m_Position + c, m_Types.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return m_Position = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

 private:
  std::vector<CMediaType> m_Types;
  size_t m_Position = 0;
  std::atomic<LONG> m_cRef{1};
};

}  // namespace

CPeerPin::CPeerPin(PIN_DIRECTION dir, std::vector<std::string>* pJournal)
    : m_dir(dir), m_pJournal(pJournal) {}

// Covers a test that ends without Disconnect, when the last notified allocator is still held.
CPeerPin::~CPeerPin() { DropReference(pNotified); }

void CPeerPin::Log(const char* pWhat) {
  if (m_pJournal) m_pJournal->push_back(std::string("peer.") + pWhat);
}

HRESULT STDMETHODCALLTYPE CPeerPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is answered through the IPin base. The class inherits IUnknown twice, so one fixed
  // path is needed for the object to keep a single identity.
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
  } else if (riid == IID_IMemInputPin && bMemInput) {
    *ppv = static_cast<IMemInputPin*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeerPin::ReceiveConnection(IPin* pPin, const AM_MEDIA_TYPE* pmt) {
  Log("ReceiveConnection");
  // Recorded before the decision, so refused types appear in the list as well.
  received.emplace_back(*pmt);
  const bool bTaken = accepted.empty() || std::any_of(accepted.begin(), accepted.end(),
                                                      [&](const GUID& g) { return g == pmt->subtype; });
  if (!bTaken) return VFW_E_TYPE_NOT_ACCEPTED;
  pConnector = pPin;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeerPin::Disconnect() {
  Log("Disconnect");
  ++cDisconnect;
  pConnector = nullptr;
  // The member is cleared before the reference is dropped, so it never points to an allocator
  // already released.
  DropReference(std::exchange(pNotified, nullptr));
  return S_OK;
}

// The temporary smart pointer takes a reference and Detach passes it to the caller, who must
// release it.
HRESULT STDMETHODCALLTYPE CPeerPin::ConnectedTo(IPin** ppPin) {
  *ppPin = CComPtr<IPin>(pConnector).Detach();
  return pConnector ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CPeerPin::QueryDirection(PIN_DIRECTION* pPinDir) {
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeerPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  Log("EnumMediaTypes");
  ++cEnumMediaTypes;
  *ppEnum = new CTypeListEnum(offered);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeerPin::GetAllocator(IMemAllocator** ppAllocator) {
  *ppAllocator = CComPtr<IMemAllocator>(pOwnAllocator).Detach();
  return pOwnAllocator ? S_OK : VFW_E_NO_ALLOCATOR;
}

HRESULT STDMETHODCALLTYPE CPeerPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  Log("NotifyAllocator");
  if (FAILED(hrNotifyAllocator)) return hrNotifyAllocator;
  // The new reference is taken before the old one is dropped. Being notified twice of the same
  // allocator could otherwise destroy it in between.
  AddReference(pAllocator);
  DropReference(std::exchange(pNotified, pAllocator));
  bNotifiedReadOnly = bReadOnly;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeerPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  // A scripted failure leaves the caller's structure untouched.
  if (FAILED(hrRequirements)) return hrRequirements;
  *pProps = requirements;
  return S_OK;
}
