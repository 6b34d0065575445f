// COM and DirectShow interfaces for the native build, with the method order
// and signatures of the SDK so that code written against them compiles
// unchanged for Windows.
#pragma once

#include "platform/linux/errors.h"
#include "platform/linux/types.h"

// ---- structures --------------------------------------------------------

struct IUnknown;
// The structures below point to these interfaces and the interfaces name one another, so the names
// must exist before the full definitions.
struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IMemAllocator;
struct IMediaSample;
struct IEnumPins;
struct IEnumMediaTypes;
// This and IMoniker stay incomplete in this header: IFilterMapper2 passes them just as pointers,
// which needs no definition.
struct IEnumMoniker;
struct IMoniker;

// Plain assignment copies pUnk and pbFormat as pointers, leaving two structures that claim one
// reference and one block; the native media sample goes through CreateMediaType and
// DeleteMediaType instead.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  // Size of pbFormat in bytes. The native sample's SetMediaType refuses a nonzero size with a NULL
  // pbFormat.
  ULONG cbFormat;
  BYTE* pbFormat;
};

// The native allocator rounds prefix plus buffer up to the alignment: with cbPrefix 4, cbBuffer
// 1000 and cbAlign 16 the stride is 1019 / 16 * 16 = 1008, and three buffers take 4 + 15 + 3 *
// 1008 = 3043 bytes.
struct ALLOCATOR_PROPERTIES {
  // Zero passes the native SetProperties, but Commit then fails with VFW_E_SIZENOTSET; the same
  // holds for cbBuffer.
  LONG cBuffers;
  LONG cbBuffer;
  // Must be a positive power of two for the native allocator: 12 fails because 12 & 11 is 8, while
  // 1 asks for no alignment.
  LONG cbAlign;
  // Lies just before the pointer a sample gives out and is not counted in the sample's GetSize.
  LONG cbPrefix;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Counts characters, terminator included, so the longest name has 127. With the four-byte wchar_t
// of Linux the array takes 512 bytes, so bounds must not be given in bytes.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

struct PIN_INFO {
  // The filter comes back with a reference that the caller of QueryPinInfo must release.
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;
};

enum QualityMessageType { Famine = 0, Flood = 1 };
struct Quality {
  QualityMessageType Type;
  // In thousandths of the current rate: 1000 means no change, 800 asks for a fifth less data.
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// IMediaSeeking positioning flags and capabilities.
enum AM_SEEKING_SEEKING_FLAGS {
  AM_SEEKING_NoPositioning = 0x0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  AM_SEEKING_IncrementalPositioning = 0x3,
  // The two low bits form one number, not separate flags: incremental (3) also has the absolute
  // bit set. Mask first, then compare: 0x9 & 0x3 is 0x1, absolute positioning with ReturnTime
  // added.
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
};
// Unlike the positioning values these are independent bits: absolute seeking plus a known duration
// is 0x21.
enum AM_SEEKING_SEEKING_CAPABILITIES {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
};

// Sample property flags of IMemAllocator::GetBuffer.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
// The native GetBuffer looks at this bit once it finds no free sample, and then returns
// VFW_E_TIMEOUT; without it the call sleeps until a sample comes back or Decommit ends the wait.
#define AM_GBF_NOWAIT 4

// Filter mapper records.
struct REGPINTYPES {
  // An address, not a copy, so a static table can refer to the constants of guids.h without
  // reading their values during start-up.
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct REGFILTERPINS {
  // Not const, so a wide string literal needs a cast or a writable array.
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

struct REGPINMEDIUM {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
};

struct REGFILTERPINS2 {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
};

struct REGFILTER2 {
  // Selects the union member below: 1 for rgPins, 2 for rgPins2. The two arms have the same shape,
  // so a wrong version is not noticed by the compiler and the records are read as the other type.
  DWORD dwVersion;
  DWORD dwMerit;
  union {
    // Unnamed structs are a compiler extension to C++; they let callers write cPins without a
    // member name in between.
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
};

// Higher merit is tried first when a graph is built automatically. The gaps leave room for values
// in between, such as MERIT_NORMAL + 1 to rank just above normal filters.
#define MERIT_PREFERRED 0x800000
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
// Adds up to 0x17; bit 0x8 is not part of it.
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Zero, so a bit test cannot find it; it is the absence of COINIT_APARTMENTTHREADED.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

// ---- interfaces --------------------------------------------------------

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  // No virtual destructor is declared beside it, since that would add vtable entries and shift the
  // methods after it. Objects therefore go through Release, not through delete on an interface
  // pointer.
  STDMETHOD_(ULONG, Release)() = 0;
};

struct IClassFactory : IUnknown {
  // A non-NULL pUnkOuter asks for aggregation, which NativeCreateMemoryAllocator, for one, answers
  // with CLASS_E_NOAGGREGATION.
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  STDMETHOD(LockServer)(BOOL fLock) = 0;
};

struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* pClassID) = 0;
};

struct IReferenceClock : IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* pTime) = 0;
  STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE hEvent,
                        DWORD_PTR* pdwAdviseCookie) = 0;
  // Takes a semaphore where AdviseTime takes an event, so ticks that pass while no one waits are
  // counted rather than merged.
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                            HANDLE hSemaphore, DWORD_PTR* pdwAdviseCookie) = 0;
  STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) = 0;
};

struct IMediaFilter : IPersist {
  STDMETHOD(Stop)() = 0;
  STDMETHOD(Pause)() = 0;
  // tStart is the clock time at which stream time is zero: with tStart 50,000,000 a sample stamped
  // 10,000,000 is due at 60,000,000.
  STDMETHOD(Run)(REFERENCE_TIME tStart) = 0;
  STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) = 0;
  STDMETHOD(GetSyncSource)(IReferenceClock** pClock) = 0;
};

// Single inheritance keeps one vtable: three entries of IUnknown, one of IPersist and six of
// IMediaFilter come first, so EnumPins is the eleventh.
struct IBaseFilter : IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** ppEnum) = 0;
  STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) = 0;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) = 0;
  // A NULL pGraph tells the filter it is leaving. The filter keeps the graph pointer without a
  // reference, because the graph holds references to its filters and a cycle would keep both
  // alive.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) = 0;
};

struct IEnumPins : IUnknown {
  STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cPins) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumPins** ppEnum) = 0;
};

struct IEnumMediaTypes : IUnknown {
  // The caller owns each returned structure and frees it together with its format block.
  STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cMediaTypes) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) = 0;
};

struct IFilterGraph : IUnknown {
  STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) = 0;
  // Though its result is an untyped pointer, the method must keep its place: the five methods
  // after it depend on their vtable positions.
  STDMETHOD(EnumFilters)(void** ppEnum) = 0;
  STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(Reconnect)(IPin* ppin) = 0;
  STDMETHOD(Disconnect)(IPin* ppin) = 0;
  STDMETHOD(SetDefaultSyncSource)() = 0;
};

struct IPin : IUnknown {
  STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  // Called on the input pin by the output pin's Connect, which offers a complete type; the pmt
  // given to Connect may be NULL or partial.
  STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(Disconnect)() = 0;
  STDMETHOD(ConnectedTo)(IPin** pPin) = 0;
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) = 0;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) = 0;
  STDMETHOD(QueryId)(LPWSTR* Id) = 0;
  // Refusal is S_FALSE, which SUCCEEDED accepts, so compare the result with S_OK.
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) = 0;
  STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) = 0;
  STDMETHOD(EndOfStream)() = 0;
  // Arrives outside the streaming thread, since it has to free a Receive that may be blocked;
  // EndFlush follows once no old data remains.
  STDMETHOD(BeginFlush)() = 0;
  STDMETHOD(EndFlush)() = 0;
  STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IQualityControl : IUnknown {
  STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) = 0;
  STDMETHOD(SetSink)(IQualityControl* piqc) = 0;
};

struct IMediaSample : IUnknown {
  STDMETHOD(GetPointer)(BYTE** ppBuffer) = 0;
  STDMETHOD_(LONG, GetSize)() = 0;
  // With a start and no stop the native sample returns the success code VFW_S_NO_STOP_TIME and
  // sets the end to start + 1, so 500 gives 500 to 501.
  STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  // Yes is S_OK and no is S_FALSE, both successes; IsPreroll and IsDiscontinuity answer the same
  // way.
  STDMETHOD(IsSyncPoint)() = 0;
  STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) = 0;
  STDMETHOD(IsPreroll)() = 0;
  STDMETHOD(SetPreroll)(BOOL bIsPreroll) = 0;
  // A length, not an HRESULT. The native allocator resets it to the full buffer size at each
  // GetBuffer, so whoever fills less must call SetActualDataLength.
  STDMETHOD_(LONG, GetActualDataLength)() = 0;
  STDMETHOD(SetActualDataLength)(LONG lLen) = 0;
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) = 0;
  STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) = 0;
  STDMETHOD(IsDiscontinuity)() = 0;
  STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) = 0;
  STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
  STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};

struct IMemAllocator : IUnknown {
  STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) = 0;
  STDMETHOD(Commit)() = 0;
  STDMETHOD(Decommit)() = 0;
  STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                       REFERENCE_TIME* pEndTime, DWORD dwFlags) = 0;
  // Meant for the sample's own last Release, not for its users: the native allocator refuses a
  // sample that still has references.
  STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) = 0;
};

struct IMemInputPin : IUnknown {
  STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) = 0;
  // With bReadOnly set, the receiver must not change the samples' data in place.
  STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) = 0;
  // S_FALSE tells the sender to stop without an error. A receiver that keeps the sample after
  // returning needs its own reference.
  STDMETHOD(Receive)(IMediaSample* pSample) = 0;
  STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) = 0;
  STDMETHOD(ReceiveCanBlock)() = 0;
};

struct IAsyncReader : IUnknown {
  STDMETHOD(RequestAllocator)(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                              IMemAllocator** ppActual) = 0;
  // The byte range travels in the sample's times, scaled by 10,000,000: 4096 bytes at offset 8192
  // run from 81,920,000,000 to 122,880,000,000. SyncReadAligned uses the same scale, while
  // SyncRead takes plain byte counts.
  STDMETHOD(Request)(IMediaSample* pSample, DWORD_PTR dwUser) = 0;
  STDMETHOD(WaitForNext)(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) = 0;
  STDMETHOD(SyncReadAligned)(IMediaSample* pSample) = 0;
  STDMETHOD(SyncRead)(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
  STDMETHOD(Length)(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;
  STDMETHOD(BeginFlush)() = 0;
  STDMETHOD(EndFlush)() = 0;
};

// Where a filter sends the graph its events.
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_ERRORABORT = 0x03;
constexpr long EC_LENGTH_CHANGED = 0x1E;

struct IMediaEventSink : IUnknown {
  // The parameters are as wide as a pointer, so an event can carry an HRESULT or an interface
  // pointer.
  STDMETHOD(Notify)(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct IMediaSeeking : IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* pCapabilities) = 0;
  // Works in both directions: the caller passes the bits it wants and gets back those that are
  // supported.
  STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) = 0;
  STDMETHOD(IsFormatSupported)(const GUID* pFormat) = 0;
  STDMETHOD(QueryPreferredFormat)(GUID* pFormat) = 0;
  STDMETHOD(GetTimeFormat)(GUID* pFormat) = 0;
  STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) = 0;
  STDMETHOD(SetTimeFormat)(const GUID* pFormat) = 0;
  STDMETHOD(GetDuration)(LONGLONG* pDuration) = 0;
  STDMETHOD(GetStopPosition)(LONGLONG* pStop) = 0;
  STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) = 0;
  STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                               const GUID* pSourceFormat) = 0;
  // The position pointers are not const because AM_SEEKING_ReturnTime asks for the resulting times
  // to be written back through them.
  STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                          DWORD dwStopFlags) = 0;
  STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
  STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
  STDMETHOD(SetRate)(double dRate) = 0;
  STDMETHOD(GetRate)(double* pdRate) = 0;
  STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) = 0;
};

struct IAMovieSetup : IUnknown {
  STDMETHOD(Register)() = 0;
  STDMETHOD(Unregister)() = 0;
};

struct IFilterMapper2 : IUnknown {
  STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit,
                            LPCWSTR Description) = 0;
  STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                              REFCLSID Filter) = 0;
  STDMETHOD(RegisterFilter)(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                            const CLSID* pclsidCategory, LPCOLESTR szInstance,
                            const REGFILTER2* prf2) = 0;
  // cInputTypes and cOutputTypes count pairs of major type and subtype, so a count of 2 needs an
  // array of four GUIDs.
  STDMETHOD(EnumMatchingFilters)(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                 DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                 const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                 const CLSID* pPinCategoryIn, BOOL bRender,
                                 BOOL bOutputNeeded, DWORD cOutputTypes,
                                 const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
                                 const CLSID* pPinCategoryOut) = 0;
};
