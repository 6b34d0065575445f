// Media samples: times, media times, flags, data length and media type, and
// that a sample comes out of GetBuffer with none of its last user's state.
#include <gtest/gtest.h>

#include "platform/linux/memory_allocator.h"
#include "platform/platform.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/references.h"

namespace {

// Checks the IMediaSample objects handed out by the native memory allocator. The fixture commits
// an allocator with a single 64-byte buffer and holds its one sample, so giving that sample back
// and asking again must return the same object. Tests set a property, read it back, and also try
// null or out-of-range arguments to see that a refused call leaves the former value. Reference
// counts on objects placed in media types show whether those types are copied and freed.
const LONG kSize = 64;

class Sample : public ::testing::Test {
 protected:
  void SetUp() override {
    IMemAllocator* p = nullptr;
    ASSERT_EQ(NativeCreateMemoryAllocator(nullptr, IID_IMemAllocator, reinterpret_cast<void**>(&p)),
              S_OK);
    m_alloc.Attach(p);
    // One buffer of kSize bytes, alignment 1, no prefix. The properties must be set before Commit,
    // and GetBuffer hands out samples only after it.
    ALLOCATOR_PROPERTIES req = {1, kSize, 1, 0}, act = {};
    ASSERT_EQ(p->SetProperties(&req, &act), S_OK);
    ASSERT_EQ(p->Commit(), S_OK);
    Renew();
  }
  // Gives the sample back and takes it (the one buffer) again.
  void Renew() {
    // The old sample has to go back first: it occupies the only buffer, and with AM_GBF_NOWAIT
    // GetBuffer would fail instead of waiting for it.
    m_sample.Reset();
    IMediaSample* p = nullptr;
    ASSERT_EQ(m_alloc->GetBuffer(&p, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    m_sample.Attach(p);
  }
  CComPtr<IMemAllocator> m_alloc;
  // Declared after m_alloc and so destroyed before it, which returns the sample while the fixture
  // still holds the allocator.
  CComPtr<IMediaSample> m_sample;
};

// States what a sample must look like when nothing has been set on it. It serves both a first use
// and a sample returned with everything set.
void ExpectFresh(IMediaSample* p) {
  REFERENCE_TIME t0 = 0, t1 = 0;
  EXPECT_EQ(p->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(p->GetMediaTime(&t0, &t1), VFW_E_MEDIA_TIME_NOT_SET);
  EXPECT_EQ(p->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(p->IsPreroll(), S_FALSE);
  EXPECT_EQ(p->IsDiscontinuity(), S_FALSE);
  // An untouched sample reports the whole buffer as its data length, not zero.
  EXPECT_EQ(p->GetActualDataLength(), kSize);
  // Starts as a non-null value, its own address, so that the null found below must have been
  // written by GetMediaType.
  AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(&pmt);
  EXPECT_EQ(p->GetMediaType(&pmt), S_FALSE);
  EXPECT_EQ(pmt, nullptr);
}

TEST_F(Sample, ComesOutFresh) {
  ExpectFresh(m_sample.Get());
  EXPECT_EQ(m_sample->GetSize(), kSize);
  BYTE* pb = nullptr;
  EXPECT_EQ(m_sample->GetPointer(&pb), S_OK);
  EXPECT_NE(pb, nullptr);
  EXPECT_EQ(m_sample->GetPointer(nullptr), E_POINTER);
}

// Each case sets a pair of times over an earlier 5 and 6, so a time left over from before would
// show.
TEST_F(Sample, TimesAsSet) {
  REFERENCE_TIME rtStart = 1000, rtStop = 2000;
  const struct {
    const char* what;
    REFERENCE_TIME* pStart;
    REFERENCE_TIME* pStop;
    HRESULT hr;
    REFERENCE_TIME rtStart, rtStop;
  } cases[] = {
      {"start and stop", &rtStart, &rtStop, S_OK, 1000, 2000},
      {"start only", &rtStart, nullptr, VFW_S_NO_STOP_TIME, 1000, 1001},
      {"none", nullptr, nullptr, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
      {"stop only means none", nullptr, &rtStop, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
  };
  for (const auto& c : cases) {
    REFERENCE_TIME before = 5, after = 6;
    ASSERT_EQ(m_sample->SetTime(&before, &after), S_OK);  // the call must replace this
    ASSERT_EQ(m_sample->SetTime(c.pStart, c.pStop), S_OK) << c.what;
    REFERENCE_TIME t0 = 0, t1 = 0;
    EXPECT_EQ(m_sample->GetTime(&t0, &t1), c.hr) << c.what;
    // VFW_S_NO_STOP_TIME counts as success, so the start-only case has its times compared too.
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(t0, c.rtStart) << c.what;
      EXPECT_EQ(t1, c.rtStop) << c.what;
    }
  }
  REFERENCE_TIME t = 0;
  EXPECT_EQ(m_sample->GetTime(nullptr, &t), E_POINTER);
  EXPECT_EQ(m_sample->GetTime(&t, nullptr), E_POINTER);
}

// Unlike SetTime, SetMediaTime refuses a start without a stop. Two nulls clear the times.
TEST_F(Sample, MediaTimesComeInPairs) {
  LONGLONG llStart = 7, llStop = 9, t0 = 0, t1 = 0;
  ASSERT_EQ(m_sample->SetMediaTime(&llStart, &llStop), S_OK);
  ASSERT_EQ(m_sample->GetMediaTime(&t0, &t1), S_OK);
  EXPECT_EQ(t0, 7);
  EXPECT_EQ(t1, 9);
  LONGLONG llOther = 100;
  EXPECT_EQ(m_sample->SetMediaTime(&llOther, nullptr), E_POINTER);
  ASSERT_EQ(m_sample->GetMediaTime(&t0, &t1), S_OK);
  EXPECT_EQ(t0, 7) << "a refused call changed the times";
  EXPECT_EQ(m_sample->GetMediaTime(nullptr, &t1), E_POINTER);
  ASSERT_EQ(m_sample->SetMediaTime(nullptr, nullptr), S_OK);
  EXPECT_EQ(m_sample->GetMediaTime(&t0, &t1), VFW_E_MEDIA_TIME_NOT_SET);
}

// Sets one flag at a time and reads all three, so a setter that touches a neighbour's flag is
// caught.
TEST_F(Sample, FlagsAreIndependent) {
  typedef HRESULT (STDMETHODCALLTYPE IMediaSample::*Setter)(BOOL);
  typedef HRESULT (STDMETHODCALLTYPE IMediaSample::*Getter)();
  const struct {
    Setter set;
    Getter is;
  } flags[] = {{&IMediaSample::SetSyncPoint, &IMediaSample::IsSyncPoint},
               {&IMediaSample::SetPreroll, &IMediaSample::IsPreroll},
               {&IMediaSample::SetDiscontinuity, &IMediaSample::IsDiscontinuity}};
  IMediaSample* p = m_sample.Get();
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ((p->*flags[i].set)(TRUE), S_OK);
    // Only the flag with the same index may answer S_OK. On failure the message shows the two
    // indices, setter first.
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ((p->*flags[j].is)(), i == j ? S_OK : S_FALSE) << i << j;
    ASSERT_EQ((p->*flags[i].set)(FALSE), S_OK);
    EXPECT_EQ((p->*flags[i].is)(), S_FALSE) << i;
  }
}

// Lengths from 0 to kSize inclusive are accepted; 65 and -1 overflow.
TEST_F(Sample, ActualLengthStaysWithinTheBuffer) {
  const struct {
    LONG lLen;
    HRESULT hr;
  } cases[] = {{0, S_OK}, {kSize, S_OK}, {kSize + 1, VFW_E_BUFFER_OVERFLOW}, {-1, VFW_E_BUFFER_OVERFLOW}};
  for (const auto& c : cases) {
    // A known length of 5 comes first, so that a refused call can be seen to leave it unchanged.
    ASSERT_EQ(m_sample->SetActualDataLength(5), S_OK);
    EXPECT_EQ(m_sample->SetActualDataLength(c.lLen), c.hr) << c.lLen;
    EXPECT_EQ(m_sample->GetActualDataLength(), c.hr == S_OK ? c.lLen : 5) << c.lLen;
  }
}

// SetMediaType and GetMediaType each make a deep copy, with its own format block and its own
// reference on pUnk. The caller owns what GetMediaType returns.
TEST_F(Sample, MediaTypeIsCopiedBothWays) {
  BYTE format[3] = {1, 2, 3};
  IUnknown* pUnk = m_alloc.Get();  // any object to count references on
  AM_MEDIA_TYPE mt = {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, TRUE, FALSE, 1,
                      FORMAT_WaveFormatEx, pUnk, sizeof format, format};
  const ULONG cRefBefore = RefCountOf(pUnk);
  ASSERT_EQ(m_sample->SetMediaType(&mt), S_OK);
  format[0] = 9;  // the sample keeps its own copy
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(m_sample->GetMediaType(&pmt), S_OK);
  ASSERT_NE(pmt, nullptr);
  EXPECT_EQ(pmt->majortype, MEDIATYPE_Audio);
  EXPECT_EQ(pmt->subtype, MEDIASUBTYPE_MPEG1Audio);
  EXPECT_EQ(pmt->formattype, FORMAT_WaveFormatEx);
  ASSERT_EQ(pmt->cbFormat, 3u);
  // A different address shows the block is a copy; the first byte still being 1 shows it was taken
  // before the change to 9.
  EXPECT_NE(pmt->pbFormat, format);
  EXPECT_EQ(pmt->pbFormat[0], 1);
  EXPECT_EQ(pmt->pUnk, pUnk);
  EXPECT_EQ(RefCountOf(pUnk), cRefBefore + 2) << "sample and copy hold one each";
  // The format block and the object reference are given up before the structure, because both
  // pointers are read from it.
  CoTaskMemFree(pmt->pbFormat);
  DropReference(pmt->pUnk);
  CoTaskMemFree(pmt);

  // Four format bytes are announced with no block to copy them from, which must be refused.
  mt.cbFormat = 4;
  mt.pbFormat = nullptr;
  EXPECT_EQ(m_sample->SetMediaType(&mt), E_POINTER);
  EXPECT_EQ(m_sample->GetMediaType(nullptr), E_POINTER);
  ASSERT_EQ(m_sample->SetMediaType(nullptr), S_OK);
  // The returned copy's reference was dropped above, so only the sample's own could still be
  // outstanding.
  EXPECT_EQ(RefCountOf(pUnk), cRefBefore) << "clearing leaked the type's object";
  EXPECT_EQ(m_sample->GetMediaType(&pmt), S_FALSE);
  EXPECT_EQ(pmt, nullptr);
}

// Sets every property away from its fresh value, returns the sample and expects ExpectFresh to
// hold again.
TEST_F(Sample, NothingOfTheLastUserSurvivesTheReturn) {
  IMemAllocator* pOther = nullptr;
  // A second allocator serves only as an object to count references on. Nothing but the media type
  // changes its count after cRefBefore is taken.
  ASSERT_EQ(NativeCreateMemoryAllocator(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pOther)),
            S_OK);
  CComPtr<IMemAllocator> other;
  other.Attach(pOther);
  const ULONG cRefBefore = RefCountOf(pOther);
  REFERENCE_TIME t0 = 1, t1 = 2;
  // A null format block is accepted here because its length is zero.
  AM_MEDIA_TYPE mt = {MEDIATYPE_Stream, GUID_NULL, FALSE, FALSE, 0, GUID_NULL, pOther, 0, nullptr};
  IMediaSample* p = m_sample.Get();
  ASSERT_EQ(p->SetTime(&t0, &t1), S_OK);
  ASSERT_EQ(p->SetMediaTime(&t0, &t1), S_OK);
  ASSERT_EQ(p->SetSyncPoint(TRUE), S_OK);
  ASSERT_EQ(p->SetPreroll(TRUE), S_OK);
  ASSERT_EQ(p->SetDiscontinuity(TRUE), S_OK);
  ASSERT_EQ(p->SetActualDataLength(3), S_OK);
  ASSERT_EQ(p->SetMediaType(&mt), S_OK);
  // Returning the sample must also free its media type, and with it the reference on pOther.
  Renew();
  ASSERT_EQ(m_sample.Get(), p);  // the same object, handed out again
  ExpectFresh(m_sample.Get());
  EXPECT_EQ(RefCountOf(pOther), cRefBefore) << "the old type was not freed";
}

// A refused interface must also null the output pointer, and a granted one carries a reference
// that has to be dropped.
TEST_F(Sample, AnswersOnlyItsInterfaces) {
  const struct {
    const GUID* piid;
    HRESULT hr;
  } cases[] = {{&IID_IUnknown, S_OK}, {&IID_IMediaSample, S_OK}, {&IID_IMemAllocator, E_NOINTERFACE}};
  for (const auto& c : cases) {
    // Points at itself to be non-null, so the null expected after E_NOINTERFACE must come from the
    // call.
    void* pv = &pv;
    EXPECT_EQ(m_sample->QueryInterface(*c.piid, &pv), c.hr);
    if (SUCCEEDED(c.hr))
      DropReference(static_cast<IUnknown*>(pv));
    else
      EXPECT_EQ(pv, nullptr);
  }
}

}  // namespace
