// The memory source double itself: what other tests rely on it to do.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "parser/mpeg_audio_stream.h"
#include "tests/support/allocator_double.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/shell.h"
#include "tests/support/references.h"

namespace {

// Pins down how the in-memory stream source behaves when driven through its COM-style calls:
// reads, injected faults, type enumeration, allocators and queued requests. Each test builds its
// own source over known bytes, mostly ones whose value gives their position, so a copied byte
// shows where it came from. The owning pointer gives up a reference instead of deleting, while
// pointers handed back through out parameters are dropped by hand and the reference count is
// checked afterwards. The last test runs a real audio stream over the source, from type check to
// filled samples.
struct Released {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) DropReference(p);
  }
};
// Takes over the reference that Create returns and adds none, so a fresh source held here has a
// count of 1.
template <class T>
using Ref = std::unique_ptr<T, Released>;

// Values wrap at 256: position 255 holds 255 and position 256 holds 0 again.
std::vector<BYTE> Counting(size_t n) {
  std::vector<BYTE> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = BYTE(i);
  return b;
}

TEST(MemorySource, SyncReadAnswersLikeAFileReader) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(100)));
  BYTE buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(s->SyncRead(10, 4, buf), S_OK);
  EXPECT_EQ(buf[0], 10);
  EXPECT_EQ(buf[3], 13);
  // Refilled so that bytes the read leaves alone still show 0xEE. Of the four bytes asked for at
  // 98 only 98 and 99 exist, so buf[2] must keep the filler.
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(s->SyncRead(98, 4, buf), S_FALSE);  // what exists is copied
  EXPECT_EQ(buf[0], 98);
  EXPECT_EQ(buf[1], 99);
  EXPECT_EQ(buf[2], 0xEE);
  EXPECT_EQ(s->SyncRead(100, 4, buf), S_FALSE);
  EXPECT_EQ(s->SyncRead(-4, 4, buf), E_INVALIDARG);
  EXPECT_EQ(s->SyncRead(0, 4, nullptr), E_POINTER);
  // INT64_MAX + 4 does not fit in a LONGLONG, yet the answer must be the same as for any read past
  // the end.
  EXPECT_EQ(s->SyncRead(INT64_MAX, 4, buf), S_FALSE);
  const auto reads = s->Reads();
  // The five are the reads at 10, 98, 100, -4 and INT64_MAX, so a refused negative position is
  // still recorded.
  ASSERT_EQ(reads.size(), 5u);  // the NULL buffer is refused before reading
  EXPECT_EQ(reads[1].llPosition, 98);
  EXPECT_EQ(reads[1].hr, S_FALSE);
  LONGLONG total = 0, available = 0;
  EXPECT_EQ(s->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(available, 100);
}

TEST(MemorySource, FaultsHitChosenReads) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(100)));
  BYTE buf[8];
  s->FailReadAt(8, E_ABORT, 1);
  EXPECT_EQ(s->SyncRead(8, 4, buf), E_ABORT);
  EXPECT_EQ(s->SyncRead(8, 4, buf), S_OK);  // once only
  // Two of the four bytes arrive, 20 and 21; buf[2] keeps the zero from the memset.
  s->ShortReadAt(20, 2);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(s->SyncRead(20, 4, buf), S_FALSE);
  EXPECT_EQ(buf[1], 21);
  EXPECT_EQ(buf[2], 0);
  s->AddReadFault(CMemorySource::ReadFault{40, 8, E_FAIL, 0, -1});
  EXPECT_EQ(s->SyncRead(40, 4, buf), S_OK);  // another length passes
  EXPECT_EQ(s->SyncRead(40, 8, buf), E_FAIL);
  s->ClearReadFaults();
  EXPECT_EQ(s->SyncRead(40, 8, buf), S_OK);
  s->FailLength(E_UNEXPECTED);
  LONGLONG total = 0, available = 0;
  EXPECT_EQ(s->Length(&total, &available), E_UNEXPECTED);
}

TEST(MemorySource, FileBackedReadsTheFile) {
  CTempDir dir("zarvent-source");
  const std::string path = dir.File("counting.bin");
  const std::vector<BYTE> bytes = Counting(300);
  // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
  // the file before OpenFile reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 300);
  std::string error;
  Ref<CMemorySource> s(CMemorySource::OpenFile(path, &error));
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->Size(), 300);
  BYTE buf[8];
  // Positions 256 to 259 lie past the wrap and hold 0 to 3; the file is 300 bytes long to reach
  // there.
  EXPECT_EQ(s->SyncRead(256, 4, buf), S_OK);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[3], 3);
  EXPECT_EQ(s->SyncRead(298, 4, buf), S_FALSE);
  EXPECT_EQ(CMemorySource::OpenFile(dir.File("missing"), &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(CMemorySource::OpenFile(dir.Path(), &error), nullptr);
  EXPECT_EQ(error, "is a directory");
}

TEST(MemorySource, InterfacesAndReferences) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(10)));
  IAsyncReader* reader = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), S_OK);
  EXPECT_EQ(s->RefCount(), 2u);
  IUnknown* unknownA = nullptr;
  IUnknown* unknownB = nullptr;
  reader->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownA));
  s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownB));
  EXPECT_EQ(unknownA, unknownB);  // one identity
  DropReference(unknownA);
  DropReference(unknownB);
  DropReference(reader);
  EXPECT_EQ(s->RefCount(), 1u);
  s->OmitAsyncReader(true);
  // reader still holds the pointer dropped above, so the null check proves that a refused query
  // overwrites it.
  EXPECT_EQ(s->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), E_NOINTERFACE);
  EXPECT_EQ(reader, nullptr);
  // Starts as the opposite value, so a call that writes nothing would fail the check.
  PIN_DIRECTION dir = PINDIR_INPUT;
  EXPECT_EQ(s->QueryDirection(&dir), S_OK);
  EXPECT_EQ(dir, PINDIR_OUTPUT);
}

TEST(MemorySource, OffersOneStreamType) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(10)));
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(s->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* pmt[2] = {};
  ULONG fetched = 0;
  // Two types are asked for and one exists, hence S_FALSE with a count of 1. The returned
  // structure belongs to the caller, who frees it after its last use.
  EXPECT_EQ(types->Next(2, pmt, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(pmt[0]->majortype, MEDIATYPE_Stream);
  EXPECT_EQ(pmt[0]->subtype, MEDIASUBTYPE_MPEG1Audio);
  EXPECT_EQ(s->QueryAccept(pmt[0]), S_OK);
  CoTaskMemFree(pmt[0]);
  DropReference(types);
  EXPECT_EQ(s->RefCount(), 1u);
}

TEST(MemorySource, RequestAllocatorGrantsOrRefuses) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(10)));
  // Ten buffers of 8000 bytes, alignment 1, no prefix.
  ALLOCATOR_PROPERTIES ask = {10, 8000, 1, 0};
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(s->RequestAllocator(nullptr, &ask, &alloc), S_OK);  // a CLSID_MemoryAllocator
  ALLOCATOR_PROPERTIES got = {};
  alloc->GetProperties(&got);
  EXPECT_EQ(got.cBuffers, 10);
  EXPECT_EQ(got.cbBuffer, 8000);
  DropReference(alloc);

  // Size comes first here and count second, the reverse of ALLOCATOR_PROPERTIES. The grant
  // overrides the request, so 10 buffers of 8000 become 3 of 4000.
  s->GrantBuffers(4000, 3);
  ASSERT_EQ(s->RequestAllocator(nullptr, &ask, &alloc), S_OK);
  alloc->GetProperties(&got);
  EXPECT_EQ(got.cBuffers, 3);
  EXPECT_EQ(got.cbBuffer, 4000);
  DropReference(alloc);

  Ref<CAllocatorDouble> mine(CAllocatorDouble::Create());
  s->UseAllocator(mine.get());
  ASSERT_EQ(s->RequestAllocator(nullptr, &ask, &alloc), S_OK);
  EXPECT_EQ(alloc, mine.get());
  // Gives up the reference the request handed out; mine keeps its own.
  DropReference(alloc);
  s->UseAllocator(nullptr);

  s->RefuseAllocator(VFW_E_BADALIGN);
  EXPECT_EQ(s->RequestAllocator(nullptr, &ask, &alloc), VFW_E_BADALIGN);
  EXPECT_EQ(alloc, nullptr);
  // The refused request counts too.
  EXPECT_EQ(s->GetCounts().requestAllocator, 4);
}

TEST(MemorySource, QueuedRequestsAndFlushing) {
  Ref<CMemorySource> s(CMemorySource::Create(Counting(100)));
  IMediaSample* got = nullptr;
  DWORD_PTR user = 0;
  EXPECT_EQ(s->WaitForNext(0, &got, &user), VFW_E_TIMEOUT);  // nothing queued: no sample
  EXPECT_EQ(got, nullptr);
  Ref<CMediaSampleDouble> sample(CMediaSampleDouble::Create(16));
  // One byte of the stream corresponds to 10,000,000 time units, so these times select 8 bytes,
  // which fit the 16-byte sample.
  REFERENCE_TIME start = 4 * 10000000LL, stop = 12 * 10000000LL;  // bytes 4..12
  sample->SetTime(&start, &stop);
  EXPECT_EQ(s->Request(sample.get(), 77), S_OK);
  EXPECT_EQ(s->WaitForNext(0, &got, &user), S_OK);
  EXPECT_EQ(got, sample.get());
  EXPECT_EQ(user, 77u);
  EXPECT_EQ(sample->ActualLength(), 8);
  EXPECT_EQ(sample->Data()[0], 4);
  // WaitForNext passes a reference to the caller. With it dropped, and none kept by the request
  // refused during the flush, the final count is back to 1.
  DropReference(got);
  EXPECT_EQ(s->BeginFlush(), S_OK);
  EXPECT_TRUE(s->IsFlushing());
  EXPECT_EQ(s->Request(sample.get(), 1), VFW_E_WRONG_STATE);
  EXPECT_EQ(s->WaitForNext(INFINITE, &got, &user), VFW_E_WRONG_STATE);  // does not block
  EXPECT_EQ(s->EndFlush(), S_OK);
  const auto counts = s->GetCounts();
  EXPECT_EQ(counts.beginFlush, 1);
  EXPECT_EQ(counts.endFlush, 1);
  EXPECT_EQ(sample->RefCount(), 1u);
}

// Sample assembly into samples of the native memory allocator, as the
// worker gets them from the source's allocator.
TEST(MemorySource, FillSampleIntoAllocatorSamples) {
  const auto bytes = mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 30);
  Ref<CMemorySource> s(CMemorySource::Create(bytes.bytes()));
  CMemoryReaderSource readers(s.get());
  // Each object points at the one declared before it, and reverse destruction ends the stream
  // first.
  CMpegAudioStream stream(&readers);
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  ASSERT_EQ(stream.CheckInputType(&mt), S_OK);
  ASSERT_TRUE(stream.EnsureFrameIndex());
  stream.PlaceCursorAt(0);

  ALLOCATOR_PROPERTIES ask = {};
  ASSERT_EQ(CMpegAudioStream::DecideBufferSize(nullptr, &ask), S_OK);
  IMemAllocator* raw = nullptr;
  ASSERT_EQ(s->RequestAllocator(nullptr, &ask, &raw), S_OK);
  // Takes over the reference in raw, which must not be dropped separately.
  Ref<IMemAllocator> alloc(raw);
  ASSERT_EQ(alloc->Commit(), S_OK);
  const HRESULT expected[] = {S_OK, S_FALSE};
  // Frames are 417 bytes: the first sample takes 19 (7923 bytes), the second the remaining 11
  // (4587). S_FALSE comes with the sample that reaches the end.
  const LONG lengths[] = {19 * 417, 11 * 417};
  for (int i = 0; i < 2; ++i) {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(stream.FillSample(s.get(), sample), expected[i]);
    EXPECT_EQ(sample->GetActualDataLength(), lengths[i]);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(0, std::memcmp(data, bytes.bytes().data() + i * 19 * 417, size_t(lengths[i])));
    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    // The second sample starts where 19 frames end: 19 * 1152 / 44100, about 0.496 seconds.
    EXPECT_EQ(start, i == 0 ? 0 : mp3::FramesTime(19, 44100));
    LONGLONG mediaStart = -1, mediaStop = -1;
    EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), S_OK);
    EXPECT_EQ(mediaStart, start);
    // Only the first sample after the cursor was placed is marked as a break; the next one
    // continues it.
    EXPECT_EQ(sample->IsDiscontinuity(), i == 0 ? S_OK : S_FALSE);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    // Returns the buffer to the allocator before the next GetBuffer, which with no flags waits
    // while none is free.
    DropReference(sample);
  }
  alloc->Decommit();
}

}  // namespace
