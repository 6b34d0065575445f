// The native BSTR functions, as the filter's IAMMediaContent and its
// callers use them: lengths kept in front of the characters, a terminator
// after them, NULL handled where the SDK's are.
#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(Bstr, KeepsItsLengthAndTerminator) {
  BSTR s = SysAllocString(L"abc");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(3u * sizeof(OLECHAR), SysStringByteLen(s));
  EXPECT_EQ(std::wstring(L"abc"), std::wstring(s));
  SysFreeString(s);

  // Embedded zeros count: the length is the stored one, not the first zero.
  const OLECHAR withZero[] = {L'x', 0, L'y'};
  s = SysAllocStringLen(withZero, 3);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringLen(s));
  EXPECT_EQ(L'y', s[2]);
  EXPECT_EQ(0, s[3]);
  SysFreeString(s);

  s = SysAllocStringLen(nullptr, 4);  // room for four, terminated
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(4u, SysStringLen(s));
  EXPECT_EQ(0, s[4]);
  SysFreeString(s);

  s = SysAllocString(L"");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(0u, SysStringLen(s));
  SysFreeString(s);
}

TEST(Bstr, NullIsNoString) {
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  EXPECT_EQ(0u, SysStringLen(nullptr));
  EXPECT_EQ(0u, SysStringByteLen(nullptr));
  SysFreeString(nullptr);  // does nothing
}
