// CMediaType and the AM_MEDIA_TYPE helpers: deep copies, comparison, format
// blocks and partial matching.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/baseclasses/test_filter.h"
#include "tests/support/recording_unknown.h"
#include "tests/support/references.h"

namespace {

TEST(MediaTypeTest, NewTypeIsEmptyWithFixedSamples) {
  const CMediaType mt;
  EXPECT_TRUE(mt.majortype == GUID_NULL);
  EXPECT_TRUE(mt.subtype == GUID_NULL);
  EXPECT_TRUE(mt.formattype == GUID_NULL);
  EXPECT_EQ(nullptr, mt.Format());
  EXPECT_EQ(0u, mt.FormatLength());
  // Validity rests on the major type: with GUID_NULL there the type is invalid, while one built
  // from MEDIATYPE_Audio alone already passes.
  EXPECT_FALSE(mt.IsValid());
  EXPECT_TRUE(CMediaType(&MEDIATYPE_Audio).IsValid());
}

TEST(MediaTypeTest, CopiesOwnTheirFormatBlock) {
  CMediaType original = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2, 3, 4});
  CMediaType copied(original);
  CMediaType assigned;
  assigned = original;
  // The copy constructor and the assignment operator have to give the same result: equal bytes,
  // but held at a different address from the original's block.
  for (const CMediaType* p : {&copied, &assigned}) {
    EXPECT_TRUE(*p == original);
    EXPECT_NE(original.Format(), p->Format());
  }
  // Writing 9 through the copy must leave the original at 1, 2, 3, 4. With a shared block both
  // would change, and the inequality below would fail too.
  copied.Format()[0] = 9;
  EXPECT_EQ(1, original.Format()[0]);
  EXPECT_TRUE(copied != original);

  // An assignment that released its own block before reading the source would lose the bytes here,
  // since source and target are one object.
  assigned = assigned;  // self-assignment keeps the block
  EXPECT_TRUE(assigned == original);
}

TEST(MediaTypeTest, CopiesCountTheirUnknown) {
  CRecordingUnknown unk;
  {
    CMediaType original;
    // Setting pUnk directly takes no reference, so one is added by hand. It balances the release
    // the original makes in its destructor; the copy constructor adds the second of the two
    // counted below.
    original.pUnk = &unk;
    AddReference(&unk);
    CMediaType copied(original);
    EXPECT_EQ(&unk, copied.pUnk);
    EXPECT_EQ(2, unk.AddRefCalls());
  }
  // Both types are destroyed at the end of the inner block and give back one reference each. The
  // check must stay outside that block, and unk must outlive it.
  EXPECT_EQ(2, unk.ReleaseCalls());
}

TEST(MediaTypeTest, ComparisonLooksAtGuidsAndFormat) {
  const CMediaType base = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2});
  // Every entry departs from base in one respect: major type, subtype, format type, one byte, an
  // extra byte, or no bytes at all. The {1, 2, 0} entry shows that the length counts as well as
  // the shared prefix.
  const CMediaType differing[] = {
      MakeType(MEDIATYPE_Stream, SUBTYPE_A, FORMAT_TEST, {1, 2}),
      MakeType(MEDIATYPE_Audio, SUBTYPE_B, FORMAT_TEST, {1, 2}),
      MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_WaveFormatEx, {1, 2}),
      MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 3}),
      MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2, 0}),
      MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST),
  };
  for (const CMediaType& other : differing) {
    EXPECT_TRUE(base != other);
    EXPECT_FALSE(base == other);
  }
  EXPECT_TRUE(base == MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2}));
}

TEST(MediaTypeTest, SetFormatCopiesTheBytes) {
  CMediaType mt;
  BYTE block[] = {5, 6, 7};
  ASSERT_TRUE(mt.SetFormat(block, sizeof(block)));
  // Changing the caller's array after the call shows that the type reads its own copy: the first
  // byte is still 5.
  block[0] = 0;
  ASSERT_EQ(3u, mt.FormatLength());
  EXPECT_EQ(5, mt.Format()[0]);

  // The block grows from 3 to 5 bytes. Only the first three are compared, because the two added
  // bytes have no promised value.
  ASSERT_NE(nullptr, mt.ReallocFormatBuffer(5));  // growing keeps the contents
  EXPECT_EQ(5u, mt.FormatLength());
  EXPECT_EQ(0, std::memcmp(mt.Format(), "\x05\x06\x07", 3));

  // A null pointer with length 0 is a valid request: it drops the block and succeeds.
  ASSERT_TRUE(mt.SetFormat(nullptr, 0));
  EXPECT_EQ(nullptr, mt.Format());
  EXPECT_EQ(0u, mt.FormatLength());
}

TEST(MediaTypeTest, SampleSize) {
  CMediaType mt;
  mt.SetSampleSize(4096);
  EXPECT_TRUE(mt.IsFixedSize());
  EXPECT_EQ(4096u, mt.GetSampleSize());
  // Size 0 stands for samples of varying size, so setting it also clears the fixed-size state left
  // by the 4096 above.
  mt.SetSampleSize(0);
  EXPECT_FALSE(mt.IsFixedSize());
  EXPECT_EQ(0u, mt.GetSampleSize());
}

TEST(MediaTypeTest, MatchesPartial) {
  // In the partial type GUID_NULL acts as a wildcard, so an entirely empty one matches.
  // FORMAT_TEST given without bytes leaves the block open, but once bytes are given they must
  // agree in length and content: {1, 3} and {1} both fail against {1, 2}.
  const CMediaType full = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2});
  struct Case {
    CMediaType partial;
    bool matches;
  } cases[] = {
      {CMediaType(), true},
      {MakeType(MEDIATYPE_Audio, GUID_NULL), true},
      {MakeType(GUID_NULL, SUBTYPE_A), true},
      {MakeType(GUID_NULL, GUID_NULL, FORMAT_TEST), true},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2}), true},
      {MakeType(MEDIATYPE_Stream, GUID_NULL), false},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_B), false},
      {MakeType(GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx), false},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 3}), false},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1}), false},
  };
  // The row index is printed on failure because the rows carry no names.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].matches, full.MatchesPartial(&cases[i].partial) != FALSE) << i;
}

// An open format type is enough to make a type partial, even with major type and subtype set, and
// a byte in the block does not make up for it. A named format type without any bytes counts as
// complete.
TEST(MediaTypeTest, PartiallySpecified) {
  struct Case {
    CMediaType mt;
    bool partial;
  } cases[] = {
      {CMediaType(), true},
      {MakeType(MEDIATYPE_Audio, GUID_NULL), true},
      {MakeType(GUID_NULL, SUBTYPE_A), true},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A), true},  // the format left open
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, GUID_NULL, {1}), true},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST), false},
      {MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1}), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].partial, cases[i].mt.IsPartiallySpecified() != FALSE) << i;
}

TEST(MediaTypeTest, TaskMemoryHelpers) {
  const CMediaType source = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {4, 5});
  AM_MEDIA_TYPE* pCreated = CreateMediaType(&source);
  ASSERT_NE(nullptr, pCreated);
  // The temporary makes its own deep copy for the comparison, so pCreated still owns its block and
  // has to be deleted below.
  EXPECT_TRUE(CMediaType(*pCreated) == source);
  EXPECT_NE(source.pbFormat, pCreated->pbFormat);
  DeleteMediaType(pCreated);
  DeleteMediaType(nullptr);

  // A null source yields an allocated empty type, not a null result, and it is deleted like any
  // other.
  AM_MEDIA_TYPE* pEmpty = CreateMediaType(nullptr);
  ASSERT_NE(nullptr, pEmpty);
  EXPECT_TRUE(pEmpty->majortype == GUID_NULL);
  EXPECT_EQ(nullptr, pEmpty->pbFormat);
  DeleteMediaType(pEmpty);

  // The target is deliberately left uninitialised: CopyMediaType has to overwrite it without
  // treating the old pbFormat as a block to free.
  AM_MEDIA_TYPE target;
  ASSERT_EQ(S_OK, CopyMediaType(&target, &source));
  EXPECT_EQ(2u, target.cbFormat);
  // FreeMediaType releases just the format block and resets its fields. DeleteMediaType would also
  // free the structure, which lives on the stack here.
  FreeMediaType(target);
  EXPECT_EQ(nullptr, target.pbFormat);
  EXPECT_EQ(0u, target.cbFormat);
  EXPECT_EQ(E_POINTER, CopyMediaType(nullptr, &source));
  EXPECT_EQ(E_POINTER, CopyMediaType(&target, nullptr));
}

TEST(MediaTypeTest, WideStringCopy) {
  LPWSTR pCopy = nullptr;
  const WCHAR* pSource = L"XForm In";
  ASSERT_EQ(S_OK, AMGetWideString(pSource, &pCopy));
  EXPECT_STREQ(pSource, pCopy);
  EXPECT_NE(pSource, pCopy);
  // The copy is a separate task-memory string that belongs to the caller, so it is released with
  // CoTaskMemFree.
  CoTaskMemFree(pCopy);
  EXPECT_EQ(E_POINTER, AMGetWideString(pSource, nullptr));
}

}  // namespace
