// What Wine's DirectShow runtime does where the parser meets it, pinned so
// that the native stand-ins can be held to the same answers: the File
// Source's reader, the allocator it grants, its samples, and the Sample
// Grabber and Null Renderer that the graph tests rely on.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "tests/windows/graph/graph_files.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

namespace {

class RuntimeFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    m_File = ReadFileBytes(ExampleFile());
    ASSERT_GT(m_File.size(), 1000u) << "cannot read the example file";
    ASSERT_EQ(S_OK, CreateRuntimeFilter(CLSID_AsyncReader, &m_Source));
    CComPtr<IFileSourceFilter> load;
    ASSERT_EQ(S_OK, m_Source.As(IID_IFileSourceFilter, &load));
    ASSERT_EQ(S_OK, load->Load(ExampleFile().c_str(), nullptr));
    ASSERT_EQ(S_OK, FindPin(m_Source.Get(), PINDIR_OUTPUT, &m_Pin));
    ASSERT_EQ(S_OK, m_Pin.As(IID_IAsyncReader, &m_Reader));
  }
  void TearDown() override {
    m_Reader.Reset();
    m_Pin.Reset();
    m_Source.Reset();
    CoUninitialize();
  }
  LONGLONG Size() const { return LONGLONG(m_File.size()); }

  std::vector<BYTE> m_File;
  CComPtr<IBaseFilter> m_Source;
  CComPtr<IPin> m_Pin;
  CComPtr<IAsyncReader> m_Reader;
};

TEST_F(RuntimeFactsTest, LengthGivesTheFileSizeAsTotalAndAvailable) {
  LONGLONG total = -1, available = -1;
  ASSERT_EQ(S_OK, m_Reader->Length(&total, &available));
  EXPECT_EQ(Size(), total);
  EXPECT_EQ(Size(), available);
}

TEST_F(RuntimeFactsTest, OutputPinOffersTheMpegAudioStreamFirst) {
  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, m_Pin->EnumMediaTypes(types.Put()));
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &pmt, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, pmt->majortype));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG1Audio, pmt->subtype));
  EXPECT_EQ(0u, pmt->cbFormat);
  DeleteMediaType(pmt);
}

// SyncRead at the edges of the file: a read that ends past the end gives
// S_FALSE, whether or not any byte exists there.
struct ReadCase {
  const char* what;
  LONGLONG fromEnd;  // position relative to the end, or -1 for position -1
  LONG length;
  HRESULT expected;
};

TEST_F(RuntimeFactsTest, SyncReadAnswersAtTheEdges) {
  const ReadCase cases[] = {
      {"inside, to the last byte", 4, 4, S_OK},
      {"across the end", 2, 4, S_FALSE},
      {"at the end", 0, 4, S_FALSE},
      {"beyond the end", -100, 4, S_FALSE},
      {"no bytes", 10, 0, S_OK},
  };
  for (const ReadCase& c : cases) {
    BYTE buffer[8] = {};
    EXPECT_EQ(c.expected, m_Reader->SyncRead(Size() - c.fromEnd, c.length, buffer)) << c.what;
  }
  BYTE buffer[4];
  EXPECT_EQ(E_INVALIDARG, m_Reader->SyncRead(-1, 4, buffer)) << "a negative position";
}

TEST_F(RuntimeFactsTest, SyncReadAcrossTheEndCopiesTheBytesThatExist) {
  BYTE buffer[4] = {0, 0, 0, 0};
  ASSERT_EQ(S_FALSE, m_Reader->SyncRead(Size() - 2, 4, buffer));
  EXPECT_EQ(m_File[m_File.size() - 2], buffer[0]);
  EXPECT_EQ(m_File[m_File.size() - 1], buffer[1]);
}

TEST_F(RuntimeFactsTest, SyncReadNeedsNoAlignmentAndNoAllocator) {
  BYTE buffer[5] = {};
  ASSERT_EQ(S_OK, m_Reader->SyncRead(3, 5, buffer));
  EXPECT_EQ(0, memcmp(buffer, &m_File[3], 5));
}

TEST_F(RuntimeFactsTest, RequestAllocatorGrantsExactlyTheRequest) {
  ALLOCATOR_PROPERTIES request = {10, 8000, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_EQ(S_OK, m_Reader->RequestAllocator(nullptr, &request, allocator.Put()));
  ALLOCATOR_PROPERTIES granted = {};
  ASSERT_EQ(S_OK, allocator->GetProperties(&granted));
  EXPECT_EQ(10, granted.cBuffers);
  EXPECT_EQ(8000, granted.cbBuffer);
  EXPECT_EQ(1, granted.cbAlign);
  EXPECT_EQ(0, granted.cbPrefix);

  // Each request gets an allocator of its own.
  CComPtr<IMemAllocator> second;
  ASSERT_EQ(S_OK, m_Reader->RequestAllocator(nullptr, &request, second.Put()));
  EXPECT_NE(allocator.Get(), second.Get());
}

TEST_F(RuntimeFactsTest, AFreshSampleHasNoTimesNoFlagsAndItsWholeSizeAsData) {
  ALLOCATOR_PROPERTIES request = {10, 8000, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_EQ(S_OK, m_Reader->RequestAllocator(nullptr, &request, allocator.Put()));
  ASSERT_EQ(S_OK, allocator->Commit());
  CComPtr<IMediaSample> sample;
  ASSERT_EQ(S_OK, allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));
  EXPECT_EQ(8000, sample->GetSize());
  EXPECT_EQ(8000, sample->GetActualDataLength());
  REFERENCE_TIME start, stop;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&start, &stop));
  EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
  EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
  EXPECT_EQ(S_FALSE, sample->IsPreroll());
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(8001));

  // A start time alone: the stop reads as start + 1.
  REFERENCE_TIME only = 5;
  ASSERT_EQ(S_OK, sample->SetTime(&only, nullptr));
  EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
  EXPECT_EQ(5, start);
  EXPECT_EQ(6, stop);
  EXPECT_EQ(E_POINTER, sample->SetMediaTime(&only, nullptr));
  sample.Reset();
  EXPECT_EQ(S_OK, allocator->Decommit());
}

TEST_F(RuntimeFactsTest, WaitForNextWithNothingQueuedTimesOutAndRefusesWhileFlushing) {
  IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
  DWORD_PTR user = 0;
  EXPECT_EQ(VFW_E_TIMEOUT, m_Reader->WaitForNext(0, &sample, &user));
  EXPECT_EQ(nullptr, sample);
  ASSERT_EQ(S_OK, m_Reader->BeginFlush());
  EXPECT_EQ(VFW_E_WRONG_STATE, m_Reader->WaitForNext(0, &sample, &user));
  // Synchronous reads go on while the reader flushes.
  BYTE buffer[4];
  EXPECT_EQ(S_OK, m_Reader->SyncRead(0, 4, buffer));
  EXPECT_EQ(S_OK, m_Reader->EndFlush());
}

// The runtime's memory allocator where it differs from the Windows base
// classes (and from the native stand-in, which follows those): it takes an
// alignment that is no power of two, and names other codes for a commit
// without sizes.
TEST(RuntimeAllocatorFacts, AnswersForPropertiesAndCommit) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    CComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMemAllocator, allocator.PutVoid()));
    EXPECT_EQ(VFW_E_BADALIGN, allocator->Commit()) << "before any SetProperties";
    struct Case {
      ALLOCATOR_PROPERTIES request;
      HRESULT expected;
    };
    const Case cases[] = {
        {{2, 100, 0, 0}, VFW_E_BADALIGN},
        {{2, 100, 3, 0}, S_OK},
        {{2, 100, 16, 8}, S_OK},
    };
    for (const Case& c : cases) {
      ALLOCATOR_PROPERTIES request = c.request, granted = {};
      EXPECT_EQ(c.expected, allocator->SetProperties(&request, &granted))
          << "alignment " << c.request.cbAlign;
      if (c.expected == S_OK) {
        EXPECT_EQ(c.request.cbAlign, granted.cbAlign);
      }
    }
    ALLOCATOR_PROPERTIES none = {0, 100, 1, 0}, granted = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&none, &granted));
    EXPECT_EQ(VFW_E_BUFFER_NOTSET, allocator->Commit()) << "with no buffers";
  }
  CoUninitialize();
}

TEST_F(RuntimeFactsTest, GrabberAndRendererExist) {
  CComPtr<IBaseFilter> grabber, renderer;
  ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidSampleGrabber, &grabber));
  CComPtr<ISampleGrabber> grab;
  EXPECT_EQ(S_OK, grabber.As(IID_ISampleGrabber, &grab));
  ASSERT_EQ(S_OK, CreateRuntimeFilter(kClsidNullRenderer, &renderer));
}

}  // namespace
