// The file source's small reads come from a block read ahead: the same
// bytes and answers as reading each range from the file, a fraction of the
// system calls, and a read error met by the read that reaches it. This
// program defines pread, which the file source in the system library binds
// to ahead of the C library's, to count the calls and to fail on demand.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/file_source.h"
#include "tests/support/references.h"
#include "tests/support/shell.h"

namespace {
std::atomic<int> g_cPreads{0};
// A pread reaching this offset stops short of it, and one starting there
// fails with EIO, as at a bad sector; -1: none.
std::atomic<long long> g_llBadOffset{-1};
}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  ++g_cPreads;
  const long long bad = g_llBadOffset.load();
  if (bad >= 0 && offset <= bad && bad < offset + off_t(count)) {
    if (offset == bad) {
      errno = EIO;
      return -1;
    }
    count = size_t(bad - offset);
  }
  return real(fd, buffer, count, offset);
}

namespace {

constexpr LONG kSample = 8000;  // what the parser asks of each sample

class FileReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Bytes.resize(1 << 20);
    std::mt19937 random(7);
    for (BYTE& b : m_Bytes) b = BYTE(random());
    const std::string path = m_Dir.File("bytes.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(m_Bytes.data()), std::streamsize(m_Bytes.size()));
    std::string error;
    m_pSource = CFileSource::Open(path, &error);
    ASSERT_NE(m_pSource, nullptr) << error;
    g_cPreads = 0;
  }
  void TearDown() override {
    g_llBadOffset = -1;
    if (m_pSource != nullptr) DropReference(m_pSource);
  }
  LONGLONG Size() const { return LONGLONG(m_Bytes.size()); }
  // What a read of the range must copy: the bytes that exist of it.
  std::vector<BYTE> Expected(LONGLONG position, LONG length) const {
    const LONGLONG end = std::min(Size(), position + length);
    if (position >= end) return {};
    return std::vector<BYTE>(m_Bytes.begin() + position, m_Bytes.begin() + end);
  }

  CTempDir m_Dir;
  std::vector<BYTE> m_Bytes;
  CFileSource* m_pSource = nullptr;
};

TEST_F(FileReadAhead, StreamingSampleReadsTakeOneCallABlock) {
  std::vector<BYTE> buffer(kSample);
  int reads = 0;
  for (LONGLONG p = 0; p < Size(); p += kSample, ++reads) {
    LONG copied = -1;
    const HRESULT hr = m_pSource->SyncRead(p, kSample, buffer.data());
    ASSERT_EQ(hr, p + kSample <= Size() ? S_OK : S_FALSE) << p;
    EXPECT_EQ(m_pSource->ReadAt(p, kSample, buffer.data(), &copied), hr);
    const std::vector<BYTE> want = Expected(p, kSample);
    ASSERT_EQ(copied, LONG(want.size()));
    ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer.begin())) << p;
  }
  // 132 sample reads over 1 MiB: a call for every block, each starting
  // at the read it could not serve (so a few more than four), not one a read.
  EXPECT_LE(g_cPreads.load(), 6) << reads << " reads";
}

TEST_F(FileReadAhead, AnyReadCopiesWhatAReadOfTheFileCopies) {
  std::mt19937 random(11);
  std::vector<BYTE> buffer(100000);
  for (int i = 0; i < 3000; ++i) {
    // Mostly small reads anywhere (served from the block, or moving it),
    // some larger than it serves, some reaching past the end.
    const LONG length = i % 10 == 0 ? LONG(random() % 100000) : LONG(random() % 40000);
    const LONGLONG position = LONGLONG(random() % (Size() + 20000));
    LONG copied = -1;
    const HRESULT hr = m_pSource->ReadAt(position, length, buffer.data(), &copied);
    const std::vector<BYTE> want = Expected(position, length);
    ASSERT_EQ(copied, LONG(want.size())) << position << "+" << length;
    EXPECT_EQ(hr, LONG(want.size()) == length ? S_OK : S_FALSE) << position << "+" << length;
    ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer.begin())) << position << "+" << length;
  }
}

TEST_F(FileReadAhead, AReadAcrossTheBlocksEndIsReadAgainFromItsStart) {
  const LONG block = CFileReadAhead::kBlockSize;
  std::vector<BYTE> buffer(kSample);
  for (LONG past : {-1, 0, 1, kSample - 1}) {
    SCOPED_TRACE(past);
    LONG copied = -1;
    ASSERT_EQ(m_pSource->ReadAt(0, 16, buffer.data(), &copied), S_OK);  // the block from 0
    const LONGLONG p = block + past - kSample;  // ends `past` bytes beyond it
    ASSERT_EQ(m_pSource->ReadAt(p, kSample, buffer.data(), &copied), S_OK);
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), m_Bytes.begin() + p));
  }
}

TEST_F(FileReadAhead, AReadErrorAheadIsMetByTheReadThatReachesIt) {
  const LONGLONG bad = 5 * kSample + 123;  // inside the first block
  g_llBadOffset = bad;
  std::vector<BYTE> buffer(kSample);
  for (LONGLONG p = 0; p < 5 * kSample; p += kSample) {
    LONG copied = -1;
    ASSERT_EQ(m_pSource->ReadAt(p, kSample, buffer.data(), &copied), S_OK) << p;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), m_Bytes.begin() + p));
  }
  LONG copied = -1;
  EXPECT_EQ(m_pSource->ReadAt(5 * kSample, kSample, buffer.data(), &copied), E_FAIL);
  EXPECT_EQ(copied, 123);  // the bytes before the bad one, as a read of the file gives
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 123, m_Bytes.begin() + 5 * kSample));
  // Past the bad byte the file reads again, from the block as before.
  g_cPreads = 0;
  for (LONGLONG p = bad + 1; p + kSample <= bad + 1 + 10 * kSample; p += kSample) {
    ASSERT_EQ(m_pSource->ReadAt(p, kSample, buffer.data(), &copied), S_OK) << p;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), m_Bytes.begin() + p));
  }
  EXPECT_EQ(g_cPreads.load(), 1);
}

}  // namespace
