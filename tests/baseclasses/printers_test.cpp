// What a failing check shows for the project's types (tests/support/printers.h).
#include <gtest/gtest.h>

#include "parser/frame_index.h"
#include "baseclasses/media_type.h"

namespace {

TEST(Printers, GuidsShowTheirTextAndKnownName) {
  EXPECT_EQ("{73647561-0000-0010-8000-00AA00389B71} MEDIATYPE_Audio", ::testing::PrintToString(MEDIATYPE_Audio));
  // A GUID without a known name prints as text alone. The rising byte values expose any grouping
  // error: the last eight bytes split into two and then six.
  const GUID other = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  EXPECT_EQ("{01234567-89AB-CDEF-0123-456789ABCDEF}", ::testing::PrintToString(other));
}

TEST(Printers, MediaTypesShowTheirGuidsAndFormatBytes) {
  CMediaType mt(&MEDIATYPE_Stream);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG1Audio);
  const BYTE format[] = {0x01, 0xAB};
  ASSERT_TRUE(mt.SetFormat(format, sizeof format));
  const std::string text = ::testing::PrintToString(mt);
  EXPECT_NE(std::string::npos, text.find("major {E436EB83-524F-11CE-9F53-0020AF0BA770} MEDIATYPE_Stream"));
  EXPECT_NE(std::string::npos, text.find("MEDIASUBTYPE_MPEG1Audio"));
  // The closing brace in the expected text pins the format bytes to the end of the output.
  EXPECT_NE(std::string::npos, text.find("2 format bytes: 01 AB}")) << text;
  // The plain record prints the same as the class around it.
  EXPECT_EQ(text, ::testing::PrintToString(static_cast<const AM_MEDIA_TYPE&>(mt)));
}

TEST(Printers, IndexEntriesShowTheirFields) {
  // The initialiser begins with the end time, while the printed text begins with the position, so
  // the three distinct values show that each is printed under its own label.
  const FrameIndexEntry entry = {2612244, 417, 418};
  EXPECT_EQ("{llPosition 417, lLength 418, rtEndTime 2612244}", ::testing::PrintToString(entry));
}

}  // namespace
