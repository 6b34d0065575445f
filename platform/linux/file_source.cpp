/*
 * Serves a run of bytes, held in memory or in an open file, to a pull-mode reader through an
 * output pin. SyncRead goes straight to ReadAt, while SyncReadAligned and Request reach it through
 * ReadSample, which turns the sample's times into a byte range. Request finishes the read before
 * it queues the sample with its result, and WaitForNext only hands queued results out. The lock
 * covers the queue and the flushing flag, never a read, so the bytes or the file must be in place
 * before a second thread gets the source.
 */
#include "platform/linux/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// sizeof counts the terminator too (seven WCHARs), so QueryPinInfo and QueryId copy a complete
// string with one memcpy.
const WCHAR kPinName[] = L"Output";

// One media type on offer; the enumerator keeps the source alive.
class CTypeEnum : public CComObject<IEnumMediaTypes> {
 public:
  CTypeEnum(CFileSource* pSource, const AM_MEDIA_TYPE& mt, ULONG position)
      : m_pSource(pSource), m_Type(mt), m_Position(position) {}
  STDMETHODIMP Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) override {
    if (ppTypes == nullptr) return E_POINTER;
    // Without pcFetched a caller asking for several could not tell how many entries were filled.
    if (cTypes > 1 && pcFetched == nullptr) return E_INVALIDARG;
    ULONG fetched = 0;
    if (cTypes > 0 && m_Position == 0) {
      auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (pmt == nullptr) return E_OUTOFMEMORY;
      *pmt = m_Type;
      // The caller owns this block and frees it with CoTaskMemFree. The plain struct copy is
      // enough because FillType leaves no format block or other pointer in the type.
      ppTypes[0] = pmt;
      fetched = 1;
      m_Position = 1;
    }
    if (pcFetched != nullptr) *pcFetched = fetched;
    // From the start, Next(3) stores one type, reports 1 and returns S_FALSE; a following Next(1)
    // reports 0 with S_FALSE. Next(0) returns S_OK.
    return fetched == cTypes ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG cTypes) override {
    if (cTypes == 0) return S_OK;
    if (m_Position == 0 && cTypes == 1) {
      m_Position = 1;
      return S_OK;
    }
    // Skipping too far still moves to the end: Skip(2) from the start returns S_FALSE and leaves
    // nothing for Next.
    m_Position = 1;
    return S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_Position = 0;
    return S_OK;
  }
  // The copy starts where this enumerator stands, not at the beginning, and holds its own
  // reference to the source.
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = WithCreatorReference(new CTypeEnum(m_pSource.Get(), m_Type, m_Position));
    return S_OK;
  }

 private:
  ~CTypeEnum() override = default;
  void* Find(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) return static_cast<IEnumMediaTypes*>(this);
    return nullptr;
  }
  const CComPtr<CFileSource> m_pSource;
  AM_MEDIA_TYPE m_Type;
  ULONG m_Position;
};

}  // namespace

CFileSource::CFileSource()
    : m_Major(MEDIATYPE_Stream),
      m_Sub(MEDIASUBTYPE_MPEG1Audio),
      m_ConnectedMajor(GUID_NULL),
      m_ConnectedSub(GUID_NULL) {}

CFileSource::~CFileSource() {
  // A source over memory keeps m_fd at -1 and has nothing to close.
  if (m_fd >= 0) close(m_fd);
}

CFileSource* CFileSource::Create(std::vector<BYTE> bytes) {
  auto* p = WithCreatorReference(new CFileSource());
  p->SetBytes(std::move(bytes));
  return p;
}

CFileSource* CFileSource::Open(const std::string& path, std::string* pError) {
  CComPtr<CFileSource> p;
  // Attach takes over the creator's reference without adding one. Detach passes it on to the
  // caller; on failure p releases it, which destroys the half-made source.
  p.Attach(WithCreatorReference(new CFileSource()));
  if (p->OpenPath(path, pError)) return p.Detach();
  return nullptr;
}

void CFileSource::SetBytes(std::vector<BYTE> bytes) {
  // The size is taken before the move, which leaves the parameter without its contents.
  m_llSize = LONGLONG(bytes.size());
  m_Bytes = std::move(bytes);
}

bool CFileSource::OpenPath(const std::string& path, std::string* pError) {
  // Non-blocking, so that a FIFO given as a file fails instead of hanging
  // the open; a regular file reads the same either way.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (pError != nullptr) *pError = std::strerror(errno);
    return false;
  }
  struct stat st = {};
  if (fstat(fd, &st) != 0) {
    // The message is made before close, which may change errno.
    if (pError != nullptr) *pError = std::strerror(errno);
    close(fd);
    return false;
  }
  // A directory opens read-only without an error, so it has to be caught here. Only for a regular
  // file is st_size the length that ReadAt can rely on.
  if (!S_ISREG(st.st_mode)) {
    if (pError != nullptr) *pError = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    close(fd);
    return false;
  }
  // Members are set only after every check has passed, so a failed open leaves m_fd at -1 and the
  // size untouched. From here on m_fd >= 0 makes ReadAt read the file instead of m_Bytes.
  m_fd = fd;
  m_llSize = LONGLONG(st.st_size);
  return true;
}

// Affects later offers and connections only; a connection already made keeps reporting the type
// stored by Connect.
void CFileSource::SetOfferedType(const GUID& majortype, const GUID& subtype) {
  m_Major = majortype;
  m_Sub = subtype;
}

bool CFileSource::IsFlushing() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bFlushing;
}

void CFileSource::FillType(AM_MEDIA_TYPE* pmt) const {
  // Zeroing leaves cbFormat at 0 and the pointers NULL, which is what lets the struct be copied by
  // plain assignment elsewhere.
  std::memset(pmt, 0, sizeof(*pmt));
  pmt->majortype = m_Major;
  pmt->subtype = m_Sub;
  pmt->bFixedSizeSamples = TRUE;
  pmt->lSampleSize = 1;
  pmt->formattype = GUID_NULL;
}

// ---- IUnknown

void* CFileSource::Find(REFIID riid) {
  // Both base interfaces derive from IUnknown. COM identity needs the same pointer for every
  // IUnknown query, so it is always the one reached through IPin.
  if (riid == IID_IUnknown || riid == IID_IPin) return static_cast<IPin*>(this);
  if (riid == IID_IAsyncReader) return static_cast<IAsyncReader*>(this);
  return nullptr;
}

// ---- IPin

STDMETHODIMP CFileSource::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  if (m_pPeer) return VFW_E_ALREADY_CONNECTED;
  AM_MEDIA_TYPE mt;
  FillType(&mt);
  // A partial type (major or subtype left open) is completed with ours.
  if (pmt != nullptr) {
    // GUID_NULL leaves a field open: a type that names only a subtype keeps our major type.
    if (pmt->majortype != GUID_NULL) mt.majortype = pmt->majortype;
    if (pmt->subtype != GUID_NULL) mt.subtype = pmt->subtype;
    if (pmt->formattype != GUID_NULL) {
      // The format block is borrowed from the caller for the length of this call, so only the two
      // GUIDs are kept afterwards.
      mt.formattype = pmt->formattype;
      mt.cbFormat = pmt->cbFormat;
      mt.pbFormat = pmt->pbFormat;
    }
  }
  const HRESULT hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), &mt);
  if (FAILED(hr)) return hr;
  // Connection state is stored only once the peer has accepted, so a refusal leaves the pin
  // unconnected and free to try again.
  m_pPeer = CComPtr<IPin>(pReceivePin);
  m_ConnectedMajor = mt.majortype;
  m_ConnectedSub = mt.subtype;
  return hr;
}

STDMETHODIMP CFileSource::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
  return E_UNEXPECTED;  // an output pin does not receive connections
}

STDMETHODIMP CFileSource::Disconnect() {
  if (!m_pPeer) return S_FALSE;
  // The connected GUIDs stay behind, but ConnectionMediaType tests m_pPeer before it reports them.
  m_pPeer.Reset();
  return S_OK;
}

STDMETHODIMP CFileSource::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  m_pPeer.CopyTo(ppPin);
  return m_pPeer ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CFileSource::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  FillType(pmt);
  if (!m_pPeer) {
    // Without a connection the caller gets an all-zero type rather than the offered one.
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  pmt->majortype = m_ConnectedMajor;
  pmt->subtype = m_ConnectedSub;
  return S_OK;
}

STDMETHODIMP CFileSource::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  // The temporary pointer adds a reference and Detach hands it to the caller, who must release
  // pFilter. Without an owner the result is NULL.
  pInfo->pFilter = CComPtr<IBaseFilter>(m_pOwner).Detach();
  pInfo->dir = PINDIR_OUTPUT;
  std::memcpy(pInfo->achName, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CFileSource::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = PINDIR_OUTPUT;
  return S_OK;
}

STDMETHODIMP CFileSource::QueryId(LPWSTR* pId) {
  if (pId == nullptr) return E_POINTER;
  *pId = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kPinName)));
  if (*pId == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*pId, kPinName, sizeof(kPinName));
  return S_OK;
}

STDMETHODIMP CFileSource::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  // GUID_NULL is no wildcard here as it is in Connect: both GUIDs must equal the offered ones.
  return pmt->majortype == m_Major && pmt->subtype == m_Sub ? S_OK : S_FALSE;
}

STDMETHODIMP CFileSource::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  AM_MEDIA_TYPE mt;
  // The enumerator gets a snapshot, so a later SetOfferedType does not change what it returns.
  FillType(&mt);
  *ppEnum = WithCreatorReference(new CTypeEnum(this, mt, 0));
  return S_OK;
}

STDMETHODIMP CFileSource::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP CFileSource::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CFileSource::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

STDMETHODIMP CFileSource::BeginFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bFlushing = true;
  // Wakes threads blocked in WaitForNext, whose condition includes the flag. The queue is not
  // emptied: the reader still has to collect each sample by calling WaitForNext.
  m_Queued.notify_all();
  return S_OK;
}

STDMETHODIMP CFileSource::EndFlush() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_bFlushing = false;
  return S_OK;
}

// ---- IAsyncReader

STDMETHODIMP CFileSource::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                           IMemAllocator** ppActual) {
  if (pProps == nullptr || ppActual == nullptr) return E_POINTER;
  *ppActual = nullptr;
  // Holding a reference to the preferred allocator too means that Detach below gives the caller
  // one reference in either case.
  CComPtr<IMemAllocator> pAllocator(pPreferred);
  HRESULT hr = S_OK;
  if (!pAllocator) {
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          pAllocator.PutVoid());
    if (FAILED(hr)) return hr;
  }
  // The alignment is raised in a copy, so the caller's properties stay as given.
  ALLOCATOR_PROPERTIES request = *pProps;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  hr = pAllocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  *ppActual = pAllocator.Detach();
  return S_OK;
}

// Samples carry their byte range as times in units of 10,000,000 per byte,
// as file sources read them.
HRESULT CFileSource::ReadSample(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pSample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  BYTE* pBuffer = nullptr;
  hr = pSample->GetPointer(&pBuffer);
  if (FAILED(hr) || pBuffer == nullptr) return E_POINTER;
  // A sample timed 80,000,000,000 to 160,000,000,000 asks for 8,000 bytes from position 8,000.
  const LONGLONG position = start / 10000000;
  const LONGLONG length = (stop - start) / 10000000;
  // Keeps ReadAt inside the sample's buffer. As GetSize returns a LONG, it also makes the
  // narrowing of length below lossless.
  if (length < 0 || length > pSample->GetSize()) return E_INVALIDARG;
  LONG copied = 0;
  hr = ReadAt(position, LONG(length), pBuffer, &copied);
  // Set after a short or failed read as well, so that the sample tells how many of its bytes are
  // valid.
  pSample->SetActualDataLength(copied);
  return hr;
}

STDMETHODIMP CFileSource::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (pSample == nullptr) return E_POINTER;
  {
    // The lock is dropped before the read, so slow file access holds up neither BeginFlush nor
    // WaitForNext. A flush that starts meanwhile does not stop the sample from being queued.
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bFlushing) return VFW_E_WRONG_STATE;
  }
  const HRESULT hr = ReadSample(pSample);
  std::lock_guard<std::mutex> lock(m_Lock);
  // A read error or short read is not returned by Request; it travels in hr and comes out of
  // WaitForNext. The CComPtr keeps the sample alive while it is queued.
  m_Pending.push_back(Pending{CComPtr<IMediaSample>(pSample), dwUser, hr});
  m_Queued.notify_all();
  return S_OK;
}

STDMETHODIMP CFileSource::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                        DWORD_PTR* pdwUser) {
  if (ppSample == nullptr || pdwUser == nullptr) return E_POINTER;
  *ppSample = nullptr;
  *pdwUser = 0;
  std::unique_lock<std::mutex> lock(m_Lock);
  // Testing the state itself covers spurious wake-ups and samples queued before the wait began.
  auto ready = [this] { return !m_Pending.empty() || m_bFlushing; };
  if (dwTimeout == INFINITE)
    m_Queued.wait(lock, ready);
  else
    m_Queued.wait_for(lock, std::chrono::milliseconds(dwTimeout), ready);
  // An empty queue here means a flush or a timeout; a timeout of 0 merely polls.
  if (m_Pending.empty()) return m_bFlushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
  Pending p = std::move(m_Pending.front());
  m_Pending.pop_front();
  *ppSample = p.pSample.Detach();  // the reference taken by Request passes to the caller
  *pdwUser = p.dwUser;
  // During a flush the sample is handed out along with the failure code, so the caller must take
  // it back even though the call failed.
  return m_bFlushing ? VFW_E_WRONG_STATE : p.hr;
}

STDMETHODIMP CFileSource::SyncReadAligned(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  // Bypasses the queue and the flushing flag, so it also works during a flush.
  return ReadSample(pSample);
}

STDMETHODIMP CFileSource::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (pBuffer == nullptr) return E_POINTER;
  LONG copied = 0;
  const HRESULT hr = ReadAt(llPosition, lLength, pBuffer, &copied);
  return hr;
}

HRESULT CFileSource::ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) {
  *pCopied = 0;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  // Copy what exists of the wanted range, as a file read does.
  LONG copied = 0;
  bool ioError = false;
  if (lLength > 0 && llPosition < m_llSize) {
    const LONGLONG left = m_llSize - llPosition;
    // Compared as LONGLONG before narrowing. With 10,000 bytes in the source, 4,000 wanted at
    // 8,000 become n = 2,000, and the result is S_FALSE.
    const LONG n = left < lLength ? LONG(left) : lLength;
    // The range is already clipped to the file, as the read-ahead requires. When it declines, the
    // loop below reads the whole range itself.
    if (m_fd >= 0 && m_ReadAhead.Read(m_fd, m_llSize, llPosition, n, pBuffer)) {
      copied = n;
    } else if (m_fd >= 0) {
      while (copied < n) {
        // pread takes its own offset and leaves the file position alone, so threads can share the
        // descriptor.
        const ssize_t got = pread(m_fd, pBuffer + copied, size_t(n - copied), off_t(llPosition + copied));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          // Zero bytes means that the file ended before the length taken at opening; that counts
          // as a short read, not an error.
          ioError = got < 0;
          break;
        }
        copied += LONG(got);
      }
    } else {
      std::memcpy(pBuffer, m_Bytes.data() + llPosition, size_t(n));
      copied = n;
    }
  }
  *pCopied = copied;
  // A request for no bytes is S_OK at any position that is not negative; one that starts at or
  // past the end copies nothing and returns S_FALSE.
  return ioError ? E_FAIL : copied == lLength ? S_OK : S_FALSE;
}

STDMETHODIMP CFileSource::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  *pTotal = m_llSize;
  *pAvailable = m_llSize;
  return S_OK;
}
