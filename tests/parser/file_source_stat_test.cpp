// The file source when the file's status cannot be read: fstat fails in
// this program on demand (the program defines fstat, which the file source
// in the system library binds to ahead of the C library's), and the source
// must refuse the file with fstat's own error, not with a verdict drawn
// from a status that was never filled in.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/memory_source.h"
#include "tests/support/shell.h"
#include "tests/support/references.h"

namespace {
// The errno that fstat fails with; 0: fstat works.
std::atomic<int> g_fstatErrno{0};
}  // namespace

extern "C" int fstat(int fd, struct stat* st) {
  const int e = g_fstatErrno.load();
  if (e == 0) {
    using Fstat = int (*)(int, struct stat*);
    static const Fstat real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
    return real(fd, st);
  }
  errno = e;
  return -1;
}

namespace {

TEST(FileSourceStat, AFailedFstatRefusesTheFileWithItsError) {
  CTempDir dir;
  const std::string path = dir.File("regular.bin");
  std::ofstream(path, std::ios::binary).write("abcd", 4);
  const int errors[] = {EIO, EOVERFLOW, ENOMEM};
  for (int e : errors) {
    SCOPED_TRACE(std::strerror(e));
    std::string error;
    g_fstatErrno = e;
    CMemorySource* p = CMemorySource::OpenFile(path, &error);
    g_fstatErrno = 0;
    EXPECT_EQ(p, nullptr);
    if (p != nullptr) DropReference(p);
    EXPECT_EQ(error, std::strerror(e));
  }
  // The wrapper is out of the way again: the same file opens.
  std::string error;
  CMemorySource* p = CMemorySource::OpenFile(path, &error);
  ASSERT_NE(p, nullptr) << error;
  EXPECT_EQ(p->Size(), 4);
  DropReference(p);
}

}  // namespace
