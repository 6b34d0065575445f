// zarvent.ax carries the version that the tools print, in a VERSIONINFO
// resource as Windows reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "module/version.h"

namespace {

TEST(ModuleVersion, ResourceNamesTheToolsVersion) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(ZARVENT_MODULE_PATH, &handle);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(ZARVENT_MODULE_PATH, 0, size, block.data()));

  // pFixed, and pText further down, point into block, so block has to outlive their use.
  VS_FIXEDFILEINFO* pFixed = nullptr;
  UINT cb = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cb));
  // Each half packs two 16-bit numbers: version 1.2.3 gives 0x00010002 here and 0x00030000 in the
  // low half, whose last number must be 0.
  EXPECT_EQ(pFixed->dwFileVersionMS, DWORD(ZARVENT_VERSION_MAJOR << 16 | ZARVENT_VERSION_MINOR));
  EXPECT_EQ(pFixed->dwFileVersionLS, DWORD(ZARVENT_VERSION_PATCH << 16));

  wchar_t* pText = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&pText), &cb));
  const std::string expected = ZARVENT_VERSION_STRING;
  // Widening char by char holds for plain ASCII, such as digits and dots.
  EXPECT_EQ(std::wstring(pText), std::wstring(expected.begin(), expected.end()));
}

}  // namespace
