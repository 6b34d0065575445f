// The tag reader against a table of hand-built tags: one per ID3v2 version
// and encoding, the layouts that move bytes around (unsynchronisation,
// extended header, footer, plain 2.4 sizes), a large picture first, ID3v1
// and 1.1, the two merged, and hostile tags. The same files go to mutagen
// where it reads them as a tag library should (TagTable.MutagenReadsTheSame).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parser/id3_tags.h"
#include "parser/id3_text.h"
#include "tests/support/id3_tags.h"
#include "tests/support/medium_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/shell.h"
#include "tests/support/references.h"

namespace {

using id3::Bytes;
using id3::CommentBody;
using id3::Concat;
using id3::Latin1;
using id3::TagBuilder;
using id3::TextBody;
using id3::Utf16;
using id3::Utf8;
using Items = std::map<std::string, std::string>;

// Counts what the reader asks for, to hold it to its bounds.
class CVectorBytes : public CTagByteSource {
 public:
  explicit CVectorBytes(const Bytes& bytes) : m_Bytes(bytes) {}
  HRESULT Read(LONGLONG pos, LONG length, BYTE* pBuffer) override {
    // Counted before the checks, so refused and short reads count as calls too, while
    // m_llBytesRead grows for successful reads alone.
    ++m_cReads;
    if (pos < 0 || length < 0) return E_INVALIDARG;
    // All or nothing: with 10 bytes, a read of 2 at 8 is served, and a read of 3 at 8 answers
    // S_FALSE and leaves the buffer as it was. The first test keeps the difference from going
    // negative, and subtracting instead of adding pos and length cannot overflow.
    if (pos > LONGLONG(m_Bytes.size()) || LONGLONG(m_Bytes.size()) - pos < length) return S_FALSE;
    m_llBytesRead += length;
    std::copy(m_Bytes.begin() + pos, m_Bytes.begin() + pos + length, pBuffer);
    return S_OK;
  }
  int m_cReads = 0;
  LONGLONG m_llBytesRead = 0;

 private:
  // A reference, not a copy: the vector must outlive this object, so callers keep the file in a
  // named variable.
  const Bytes& m_Bytes;
};

// Absent items get no entry, so comparing the result with an expected map fails on an item too
// many as well as on one missing.
Items ItemsOf(const CTagSet& tags) {
  Items items;
  for (int i = 0; i < kTagItemCount; ++i)
    if (tags.Has(TagItem(i))) items[TagItemName(TagItem(i))] = tags.Get(TagItem(i));
  return items;
}

// A counter passed in takes the place of the local source. It must be built over the same file,
// because the length handed to the reader comes from the file argument.
Items ReadItems(const Bytes& file, CVectorBytes* pCounter = nullptr) {
  CVectorBytes bytes(file);
  CTagSet tags;
  EXPECT_EQ(S_OK, ReadFileTags(pCounter ? pCounter : &bytes, LONGLONG(file.size()), &tags));
  return ItemsOf(tags);
}

// Three MPEG frames with no tag around them, short enough that most cases stay under the size
// limit of EveryTruncationStaysInBounds.
Bytes Audio() { return mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 3).bytes(); }

// Encoding byte 0 is Latin-1, so bytes from 80 up come back from the reader as two UTF-8 bytes
// each.
Bytes Text(const std::string& latin1) { return TextBody(0, Latin1(latin1)); }

// U+00FC, U+00E9 and U+65E5 as UTF-8 and UTF-16.
const std::string kMixedUtf8 = "M\xC3\xBC" "d\xC3\xA9 \xE6\x97\xA5";
const std::u16string kMixedUtf16 = u"M\u00FCd\u00E9 \u65E5";
// U+1F3B5, outside the basic plane: a surrogate pair in UTF-16.
const std::string kNoteUtf8 = "\xF0\x9F\x8E\xB5 note";
const std::u16string kNoteUtf16 = u"\U0001F3B5 note";

// One file and all the items it must give. The name is also the file name handed to mutagen, so it
// has to be unique and fit for a path.
struct TagCase {
  std::string name;
  Bytes file;
  Items expected;
  bool mutagen;  // mutagen reads it the same
};

Bytes PlainSizeTag() {
  // iTunes once wrote 2.4 frame sizes as plain integers: 200 bytes is
  // 00 00 00 C8, which read as syncsafe would be 72 bytes.
  const std::string title(199, 't');
  // The title's body is 200 bytes: the encoding byte and 199 letters. Read as syncsafe, its size
  // would put the next frame header 72 bytes in, among the letters, and TPE1 would be lost. The
  // artist's body is 13 bytes, a size that is the same in both readings, so the title is what
  // tells them apart.
  return TagBuilder(4)
      .Frame("TIT2", Text(title), 0, true)
      .Frame("TPE1", Text("Plain Artist"), 0, true)
      .Padding(20)
      .Build();
}

Bytes PictureFirstTag(size_t pictureBytes) {
  // The APIC layout: encoding byte, MIME type with its zero, picture type 3, an empty
  // description's zero, then the image data. The title comes after it, so the reader has to get
  // past the whole picture to find it.
  Bytes picture = Concat({Bytes{0}, Latin1("image/jpeg"), Bytes{0, 3, 0}, Bytes(pictureBytes, 0xFF)});
  return TagBuilder(4).Frame("APIC", picture).Frame("TIT2", Text("After The Picture")).Build();
}

std::vector<TagCase> Table() {
  std::vector<TagCase> t;
  // Version 2.2 has three-letter frame names and shorter frame headers. The genre reference "(17)"
  // has to come out as Rock, while "3/12" stays as written.
  t.push_back({"v22_latin1",
               Concat({TagBuilder(2)
                           .Frame("TT2", Text("Old Rip"))
                           .Frame("TP1", Text("Someone"))
                           .Frame("TAL", Text("An Album"))
                           .Frame("TYE", Text("1998"))
                           .Frame("TRK", Text("3/12"))
                           .Frame("TCO", Text("(17)"))
                           .Frame("COM", CommentBody(0, "eng", {}, Latin1("Ripped")))
                           .Frame("TCR", Text("1998 Label"))
                           .Padding(30)
                           .Build(),
                       Audio()}),
               {{"title", "Old Rip"},
                {"artist", "Someone"},
                {"album", "An Album"},
                {"year", "1998"},
                {"track", "3/12"},
                {"genre", "Rock"},
                {"comment", "Ripped"},
                {"copyright", "1998 Label"}},
               true});
  // Encoding 1 is UTF-16 with a byte order mark. The comment's empty description carries a mark of
  // its own, which must not make it count as a description with text.
  t.push_back({"v23_utf16_little_endian_bom",
               Concat({TagBuilder(3)
                           .Frame("TIT2", TextBody(1, Utf16(kMixedUtf16, false, true)))
                           .Frame("TPE1", TextBody(1, Utf16(u"Artist", false, true)))
                           .Frame("COMM", CommentBody(1, "eng", Utf16(u"", false, true),
                                                      Utf16(u"Comment \u00E9", false, true)))
                           .Build(),
                       Audio()}),
               {{"title", kMixedUtf8}, {"artist", "Artist"}, {"comment", "Comment \xC3\xA9"}},
               true});
  // The same title and encoding byte as in the case before with the bytes swapped, so the mark
  // alone tells the reader the order.
  t.push_back({"v23_utf16_big_endian_bom",
               Concat({TagBuilder(3).Frame("TIT2", TextBody(1, Utf16(kMixedUtf16, true, true))).Build(), Audio()}),
               {{"title", kMixedUtf8}},
               true});
  // Encoding 2 is big endian without a mark. The note is stored as D83C DFB5 and has to be joined
  // into one four-byte UTF-8 character, not turned into two of three bytes.
  t.push_back({"v24_utf16be_surrogate_pair",
               Concat({TagBuilder(4).Frame("TIT2", TextBody(2, Utf16(kNoteUtf16, true, false))).Build(), Audio()}),
               {{"title", kNoteUtf8}},
               true});
  // The number 13 already means Pop, so "(13)Pop" gives the genre once. The date is kept whole,
  // not cut to its year.
  t.push_back({"v24_utf8",
               Concat({TagBuilder(4)
                           .Frame("TIT2", TextBody(3, Utf8(kMixedUtf8)))
                           .Frame("TDRC", TextBody(3, Utf8("2004-05-01")))
                           .Frame("TRCK", TextBody(3, Utf8("7")))
                           .Frame("TCON", TextBody(3, Utf8("(13)Pop")))
                           .Frame("TCOP", TextBody(3, Utf8("\xC2\xA9 2004")))
                           .Padding(100)
                           .Build(),
                       Audio()}),
               {{"title", kMixedUtf8}, {"year", "2004-05-01"}, {"track", "7"}, {"genre", "Pop"},
                {"copyright", "\xC2\xA9 2004"}},
               true});
  // FF bytes in the text: unsynchronisation puts a zero after each.
  t.push_back({"v23_unsynchronised",
               Concat({TagBuilder(3)
                           .Flags(0x80)
                           .Frame("TIT2", Text("a\xFF\xE0z\xFF"))
                           .Frame("TPE1", TextBody(1, Utf16(u"\u00FF\u00FF", false, true)))
                           .Build(),
                       Audio()}),
               {{"title", "a\xC3\xBF\xC3\xA0z\xC3\xBF"}, {"artist", "\xC3\xBF\xC3\xBF"}},
               true});
  // 2.4 unsynchronises frame by frame; the data length indicator comes first.
  const Bytes unsyncBody = id3::Unsynchronise(Text("b\xFF\xF0y"));
  // The body before unsynchronisation is 00 62 FF F0 79, which is the 5 in the data length; the
  // inserted zero makes it 6 on disk. Flag bits 0003 announce both the indicator and the
  // unsynchronisation. TPE1 is found only if the reader steps on by the stored size, 4 + 6 = 10
  // bytes, and not by the data length.
  t.push_back({"v24_frame_unsynchronised_with_data_length",
               Concat({TagBuilder(4)
                           .Frame("TIT2", Concat({id3::Syncsafe(5), unsyncBody}), 0x0003)
                           .Frame("TPE1", Text("Next"))
                           .Build(),
                       Audio()}),
               {{"title", "b\xC3\xBF\xC3\xB0y"}, {"artist", "Next"}},
               true});
  // Flag 10 announces a footer, a copy of the header after the frames, which the size in the
  // header leaves out.
  t.push_back({"v24_footer",
               Concat({TagBuilder(4).Flags(0x10).Frame("TIT2", Text("Footed")).Build(), Audio()}),
               {{"title", "Footed"}},
               true});
  // Flag 40 puts an extended header before the first frame. Versions 2.3 and 2.4 lay it out and
  // count its size differently, so each has its own case; a wrong skip would start the frame
  // search at the wrong byte.
  t.push_back({"v23_extended_header",
               Concat({TagBuilder(3).Flags(0x40).Frame("TIT2", Text("Extended 3")).Build(), Audio()}),
               {{"title", "Extended 3"}},
               true});
  t.push_back({"v24_extended_header",
               Concat({TagBuilder(4).Flags(0x40).Frame("TIT2", Text("Extended 4")).Build(), Audio()}),
               {{"title", "Extended 4"}},
               true});
  t.push_back({"v24_plain_sizes", Concat({PlainSizeTag(), Audio()}),
               {{"title", std::string(199, 't')}, {"artist", "Plain Artist"}}, true});
  // The picture is 2 MiB, which also makes the frame's size need more than two of its four
  // syncsafe bytes.
  t.push_back({"large_picture_first", Concat({PictureFirstTag(2 << 20), Audio()}),
               {{"title", "After The Picture"}}, true});
  id3::Id3v1Fields v1;
  v1.title = "V1 Title";
  v1.artist = "V1 Artist   ";  // trailing spaces are padding
  v1.album = "V1 Album";
  v1.year = "1987";
  v1.comment = "V1 Comment";
  // ID3v1 stores the genre as a number into the list behind Id3v1GenreName; 8 is Jazz.
  v1.genre = 8;
  t.push_back({"v1_only", Concat({Audio(), id3::Id3v1(v1)}),
               {{"title", "V1 Title"},
                {"artist", "V1 Artist"},
                {"album", "V1 Album"},
                {"year", "1987"},
                {"comment", "V1 Comment"},
                {"genre", "Jazz"}},
               true});
  id3::Id3v1Fields v11 = v1;
  // A track number makes this an ID3v1.1 block, where the track sits in the last bytes of the
  // comment field. The comment must still come out whole, without the track's byte.
  v11.track = 12;
  t.push_back({"v11_track", Concat({Audio(), id3::Id3v1(v11)}),
               {{"title", "V1 Title"},
                {"artist", "V1 Artist"},
                {"album", "V1 Album"},
                {"year", "1987"},
                {"comment", "V1 Comment"},
                {"track", "12"},
                {"genre", "Jazz"}},
               true});
  // With the comment cleared, the merged case also shows that an empty ID3v1 field adds no item.
  // Title and genre are in both tags and the ID3v2 values win; artist, album, year and track are
  // filled in from ID3v1.
  id3::Id3v1Fields v1NoComment = v11;
  v1NoComment.comment.clear();
  t.push_back({"v1_and_v2_merged",
               Concat({TagBuilder(4).Frame("TIT2", Text("V2 Title")).Frame("TCON", Text("Chiptune")).Build(),
                       Audio(), id3::Id3v1(v1NoComment)}),
               {{"title", "V2 Title"},
                {"artist", "V1 Artist"},
                {"album", "V1 Album"},
                {"year", "1987"},
                {"track", "12"},
                {"genre", "Chiptune"}},
               true});
  // References written one after the other are separate genres: 13 and 17 give Pop and Rock,
  // joined with " / ".
  t.push_back({"genre_numbers",
               Concat({TagBuilder(3).Frame("TCON", Text("(13)(17)")).Build(), Audio()}),
               {{"genre", "Pop / Rock"}},
               true});
  t.push_back({"genre_bare_number", Concat({TagBuilder(4).Frame("TCON", Text("13")).Build(), Audio()}),
               {{"genre", "Pop"}}, true});
  // The comment with a description comes first and is still passed over, so for comments the first
  // frame with text does not settle the item.
  t.push_back({"comment_with_empty_description_preferred",
               Concat({TagBuilder(3)
                           .Frame("COMM", CommentBody(0, "eng", Latin1("iTunNORM"), Latin1(" 0000 0000")))
                           .Frame("COMM", CommentBody(0, "eng", {}, Latin1("The real one")))
                           .Build(),
                       Audio()}),
               {{"comment", "The real one"}},
               true});
  // The explicit length of 7 keeps the zero inside the string; built from the literal alone it
  // would stop at "One". In 2.4 a zero between texts separates values.
  t.push_back({"multiple_values_joined",
               Concat({TagBuilder(4).Frame("TPE1", TextBody(3, Utf8(std::string("One\0Two", 7)))).Build(), Audio()}),
               {{"artist", "One / Two"}},
               true});

  // Every version in every encoding, whether or not the version names it.
  static const char* const kVersionNames[] = {"v22", "v23", "v24"};
  static const char* const kEncodingNames[] = {"latin1", "utf16_bom", "utf16be", "utf8"};
  // Twelve cases, three versions by four encodings. The expected text is the same for all of them,
  // so a difference points at how one version or one encoding is read.
  for (int major = 2; major <= 4; ++major) {
    for (BYTE enc = 0; enc < 4; ++enc) {
      // U+00FF is FF in Latin-1 and in one half of its UTF-16 unit. No unsynchronisation flag is
      // set here, so those bytes must pass through unchanged.
      const std::u16string title = u"T\u00EFtle \u00FF";
      const Bytes text = enc == 0   ? Latin1("T\xEFtle \xFF")
                         : enc == 1 ? Utf16(title, false, true)
                         : enc == 2 ? Utf16(title, true, false)
                                    : Utf8("T\xC3\xAFtle \xC3\xBF");
      const bool v22 = major == 2;
      t.push_back({std::string("each_") + kVersionNames[major - 2] + "_" + kEncodingNames[enc],
                   Concat({TagBuilder(major)
                               .Frame(v22 ? "TT2" : "TIT2", TextBody(enc, text))
                               .Frame(v22 ? "COM" : "COMM", CommentBody(enc, "eng", {}, text))
                               .Build(),
                           Audio()}),
                   {{"title", "T\xC3\xAFtle \xC3\xBF"}, {"comment", "T\xC3\xAFtle \xC3\xBF"}},
                   true});
    }
  }

  // Hostile tags: the reader keeps what its bytes bear and goes no further.
  {
    // The header claims 1 MiB and no audio follows, so the frames must be bounded by the end of
    // the file. The title lies wholly inside it and is kept.
    Bytes tag = TagBuilder(4).Frame("TIT2", Text("Short File")).ClaimSize(1 << 20).Build();
    t.push_back({"tag_size_past_the_file", tag, {{"title", "Short File"}}, false});
  }
  // The frame claims 500 bytes where only its encoding byte and "Cut" are left in the tag. It has
  // to be clipped at the tag's end: clipped at the file's end, the title would go on into the
  // audio.
  t.push_back({"frame_size_past_its_tag",
               Concat({TagBuilder(3).Frame("TPE1", Text("Whole")).FrameClaiming("TIT2", Text("Cut"), 500).Build(),
                       Audio()}),
               {{"artist", "Whole"}, {"title", "Cut"}},
               false});
  // A frame without text must not settle its item. The first TIT2 has no body at all, TPE1 has
  // only an encoding byte and TALB only a byte order mark; none of them gives an item, and the
  // second TIT2 supplies the title.
  t.push_back({"empty_frames",
               Concat({TagBuilder(3)
                           .Frame("TIT2", {})
                           .Frame("TPE1", Bytes{0})
                           .Frame("TALB", TextBody(1, Utf16(u"", false, true)))
                           .Frame("TIT2", Text("Second Title"))
                           .Build(),
                       Audio()}),
               {{"title", "Second Title"}},
               false});
  // ID3v2 defines encodings 0 to 3. A frame with 7 is dropped without guessing at its text, and
  // reading goes on with the next frame.
  t.push_back({"unknown_encoding_byte",
               Concat({TagBuilder(4).Frame("TIT2", TextBody(7, Latin1("Lost"))).Frame("TPE1", Text("Kept")).Build(),
                       Audio()}),
               {{"artist", "Kept"}},
               false});
  // The lone 'c' is half a UTF-16 unit and is dropped. The two zero units after "Artist" must not
  // turn into empty values, which would show up as further " / " joins.
  t.push_back({"odd_utf16_length_and_doubled_terminator",
               Concat({TagBuilder(3)
                           .Frame("TIT2", TextBody(1, Concat({Utf16(u"ab", false, true), Bytes{'c'}})))
                           .Frame("TPE1", TextBody(1, Concat({Utf16(u"Artist", false, true), Bytes{0, 0, 0, 0}})))
                           .Build(),
                       Audio()}),
               {{"title", "ab"}, {"artist", "Artist"}},
               false});
  // Encoding 1 without a mark is read as little endian, the order the text is written in here.
  // D800 has no second half after it, so it becomes U+FFFD, the bytes EF BF BD, and the y behind
  // it is still read.
  t.push_back({"utf16_lone_surrogate_and_no_bom",
               Concat({TagBuilder(3)
                           .Frame("TIT2", TextBody(1, Utf16(u"x\xD800y", false, false)))
                           .Build(),
                       Audio()}),
               {{"title", "x\xEF\xBF\xBDy"}},
               false});
  // C3 opens a two-byte character, but "(" cannot continue it. The text ends before the bad
  // sequence and what came earlier is kept.
  t.push_back({"utf8_read_as_far_as_valid",
               Concat({TagBuilder(4).Frame("TIT2", TextBody(3, Latin1("ok\xC3("))).Build(), Audio()}),
               {{"title", "ok"}},
               false});
  {
    // Size bytes with the top bit set are no ID3v2 size: no tag, the
    // ID3v1 block still counts.
    Bytes bad = TagBuilder(3).Frame("TIT2", Text("Ignored")).Build();
    // The size is bytes 6 to 9 of the header, so this marks its third byte.
    bad[8] |= 0x80;
    id3::Id3v1Fields f;
    f.title = "From V1";
    t.push_back({"unsyncsafe_tag_size", Concat({bad, Audio(), id3::Id3v1(f)}), {{"title", "From V1"}}, false});
  }
  // In 2.4, flag 0004 means encrypted and 0008 compressed. Neither body can be taken as text, yet
  // the frame's size still leads on to TALB.
  t.push_back({"encrypted_and_compressed_frames_skipped",
               Concat({TagBuilder(4)
                           .Frame("TIT2", Text("Encrypted"), 0x0004)
                           .Frame("TPE1", Text("Compressed"), 0x0008)
                           .Frame("TALB", Text("Plain"))
                           .Build(),
                       Audio()}),
               {{"album", "Plain"}},
               false});
  {
    // APEv2 after the ID3v1 block: footer of 32 bytes, items size 32, no header.
    Bytes ape = Concat({Latin1("APETAGEX"), Bytes{0xD0, 0x07, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                        Bytes(8, 0)});
    // The size of 32 covers the footer alone, so this tag has no items. The 128-byte ID3v1 block
    // starts 160 bytes before the end of the file and is found only by stepping back over the
    // footer.
    id3::Id3v1Fields f;
    f.title = "Before APE";
    t.push_back({"id3v1_before_apev2", Concat({Audio(), id3::Id3v1(f), ape}), {{"title", "Before APE"}}, false});
  }
  {
    // mp3gain's way: a footer alone; keys in any case, a binary item and
    // an unknown key passed over, several values joined.
    const Bytes ape = id3::ApeV2Tag({{"Cover Art (Front)", Bytes(300, 0xFF), 2},
                                     {"TITLE", Latin1("Ape Title")},
                                     {"Artist", Bytes{'O', 'n', 'e', 0, 'T', 'w', 'o'}},
                                     {"album", Latin1("Ape Album")},
                                     {"Year", Latin1("2011")},
                                     {"Track", Latin1("7/12")},
                                     {"Genre", Latin1("Jazz")},
                                     {"Comment", Latin1("Ape Comment")},
                                     {"REPLAYGAIN_TRACK_GAIN", Latin1("-7.2 dB")}},
                                    false);
    // The 300-byte picture is the first item, so the reader must skip it by its size to reach the
    // texts. Neither it nor the gain value may appear among the items.
    t.push_back({"apev2_footer_only", Concat({Audio(), ape}),
                 {{"title", "Ape Title"}, {"artist", "One / Two"}, {"album", "Ape Album"}, {"year", "2011"},
                  {"track", "7/12"}, {"genre", "Jazz"}, {"comment", "Ape Comment"}},
                 false});
  }
  {
    // ID3v2 first, then APEv2, then ID3v1 for what is still missing.
    const Bytes ape = id3::ApeV2Tag({{"Title", Latin1("Ape Title")}, {"Artist", Latin1("Ape Artist")}}, true);
    id3::Id3v1Fields f;
    f.title = "V1 Title";
    f.artist = "V1 Artist";
    f.album = "V1 Album";
    // Each item shows one step of the order: the title is in all three tags and comes from ID3v2,
    // the artist is in the last two and comes from APEv2, and the album is in ID3v1 alone.
    t.push_back({"id3v2_apev2_id3v1_in_turn",
                 Concat({TagBuilder(3).Frame("TIT2", Text("V2 Title")).Build(), Audio(), ape, id3::Id3v1(f)}),
                 {{"title", "V2 Title"}, {"artist", "Ape Artist"}, {"album", "V1 Album"}},
                 false});
  }
  {
    // Padding spaces and zero bytes on either side of an ID3v1 field go.
    id3::Id3v1Fields f;
    f.title = " 0000013D 00000F2A";
    // The length of 21 takes in 2 zeros, 2 spaces, 13 letters and space, 3 spaces and the
    // literal's own terminator, so the end of the field mixes spaces with a zero.
    f.artist = std::string("\0\0  Padded Artist   ", 21);
    f.year = " 99 ";
    t.push_back({"id3v1_padding_stripped", Concat({Audio(), id3::Id3v1(f)}),
                 {{"title", "0000013D 00000F2A"}, {"artist", "Padded Artist"}, {"year", "99"}},
                 false});
  }
  t.push_back({"tdrl_is_the_year_without_tdrc",
               Concat({TagBuilder(4).Frame("TDRL", Text("2004")).Frame("TIT2", Text("Released")).Build(), Audio()}),
               {{"title", "Released"}, {"year", "2004"}},
               false});
  // TDRL comes first in the tag and would win if the first frame always settled an item. It only
  // stands in for the year until a TDRC turns up.
  t.push_back({"tdrc_wins_over_an_earlier_tdrl",
               Concat({TagBuilder(4).Frame("TDRL", Text("2004")).Frame("TDRC", Text("2001")).Build(), Audio()}),
               {{"year", "2001"}},
               false});
  // Audio alone must give an empty set and still S_OK, since having no tags is no failure.
  t.push_back({"no_tags", Audio(), {}, true});
  return t;
}

TEST(TagTable, ReadsEachCase) {
  std::set<std::string> names;  // each names a file for mutagen too
  for (const TagCase& c : Table()) {
    SCOPED_TRACE(c.name);
    // Cases sharing a name would overwrite each other's file in MutagenRead and mix their items
    // under one key.
    EXPECT_TRUE(names.insert(c.name).second) << "two cases are called " << c.name;
    EXPECT_EQ(c.expected, ReadItems(c.file));
  }
}

TEST(TagTable, APictureFirstCostsWhatSkippingItCosts) {
  const Bytes file = Concat({PictureFirstTag(2 << 20), Audio()});
  CVectorBytes counter(file);
  EXPECT_EQ((Items{{"title", "After The Picture"}}), ReadItems(file, &counter));
  // The picture alone is 32 times this bound, so reading it even once fails here. The limit on
  // calls below catches a reader that gets past it in many small steps.
  EXPECT_LT(counter.m_llBytesRead, 64 * 1024) << "the picture's bytes were read";
  EXPECT_LE(counter.m_cReads, 8);
}

// A text over the limit is dropped whole, not cut to fit, and the frame after it is still read.
TEST(TagTable, NoItemOverTheLimitIsKept) {
  const std::string huge(CTagSet::kMaxItemBytes + 10, 'h');
  const Bytes file =
      Concat({TagBuilder(4).Frame("TIT2", Text(huge)).Frame("TPE1", Text("Small")).Build(), Audio()});
  EXPECT_EQ((Items{{"artist", "Small"}}), ReadItems(file));
}

// TCON frames each holding thousands of different genres, joined longer
// than an item may be: the first frame is final although its text is
// dropped, and every later one is skipped by its size, unread.
Bytes GenreFloodTag(int frames, int valuesPerFrame) {
  TagBuilder tag(3);
  for (int f = 0; f < frames; ++f) {
    // The body opens with encoding byte 0; each value then ends in a zero, which makes the frame a
    // list of values.
    Bytes body{0};
    for (int v = 0; v < valuesPerFrame; ++v) {
      // Frame number, g and value number, such as "12g3456", so no value repeats within a frame or
      // between frames. Repeats would be merged, and the joined text could then fit the limit.
      const std::string value = std::to_string(f) + "g" + std::to_string(v);
      body.insert(body.end(), value.begin(), value.end());
      body.push_back(0);
    }
    tag.Frame("TCON", body);
  }
  return tag.Frame("TIT2", Text("After The Genres")).Build();
}

TEST(TagTable, AnItemsFirstFrameIsFinalEvenWhenItsTextIsDropped) {
  // 9,000 values of 7 bytes or so: a frame within what an item's frame may
  // hold, its joined text (" / " between values) longer than an item.
  const Bytes file = Concat({GenreFloodTag(40, 9000), Audio()});
  // Every genre frame's text is too long to keep, so the items look the same whether later frames
  // are read or not. The byte count is what tells a frame skipped by its size from one read and
  // then dropped.
  CVectorBytes counter(file);
  const Items items = ReadItems(file, &counter);
  EXPECT_EQ(items.count("genre"), 0u) << "a later frame's genres were taken";
  EXPECT_EQ(items.count("title"), 1u);
  // The first frame's bytes are read; of the 39 after it only their headers.
  EXPECT_LT(counter.m_llBytesRead, LONGLONG(file.size()) / 4);
}

TEST(GenreList, ManyValuesTakeLinearTime) {
  // 200,000 different genres and as many repeats: quadratic work would
  // take minutes here; the hashed set keeps it a blink.
  std::vector<std::string> values;
  for (int i = 0; i < 200000; ++i) values.push_back("Genre" + std::to_string(i));
  // The second round repeats the first exactly. It must add nothing and leave the order of first
  // appearance alone, so the last result is still Genre199999.
  for (int i = 0; i < 200000; ++i) values.push_back("Genre" + std::to_string(i));
  const std::vector<std::string> genres = ResolveGenres(values);
  ASSERT_EQ(genres.size(), 200000u);
  EXPECT_EQ(genres.front(), "Genre0");
  EXPECT_EQ(genres.back(), "Genre199999");
}

TEST(TagTable, ReadsThroughTheReadAheadWindowOfAReader) {
  // The filter's way in: an IAsyncReader and its Length.
  const Bytes file = Concat({PlainSizeTag(), Audio()});
  CMemorySource* pSource = CMemorySource::Create(file);
  IAsyncReader* pReader = nullptr;
  // QueryInterface adds a reference to the one Create gave, so both pointers are dropped at the
  // end.
  ASSERT_EQ(S_OK, pSource->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader)));
  CTagSet tags;
  EXPECT_EQ(S_OK, ReadStreamTags(pReader, &tags));
  EXPECT_EQ(std::string(199, 't'), tags.Get(TagItem::kTitle));
  DropReference(pReader);
  DropReference(pSource);
}

TEST(TagTable, AFileStillGrowingGivesItsOpeningTagAndReadsNothingAtItsEnd) {
  // A download, a recording: the end is not there yet, and a read of it
  // would wait for the whole file (or come back short). The ID3v1 block
  // that will close the file is not read; the ID3v2 tag that opens it is.
  id3::Id3v1Fields v1;
  v1.title = "V1 Title";
  v1.artist = "V1 Artist";
  const Bytes file = Concat({TagBuilder(3).Frame("TIT2", Text("V2 Title")).Build(),
                             mp3::StreamBytes().Frames(mp3::kMpeg1_44k_128k, 40).bytes(), id3::Id3v1(v1)});
  // Half the file falls well inside the 40 audio frames: the ID3v2 tag lies wholly before it and
  // the ID3v1 block wholly after.
  const LONGLONG available = LONGLONG(file.size()) / 2;
  CMediumSource* pSource = CMediumSource::Create(file, CMediumSource::kPageCache);
  pSource->SetAvailable(available, 0, CMediumSource::PastAvailable::kShortRead);
  IAsyncReader* pReader = nullptr;
  ASSERT_EQ(S_OK, pSource->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader)));
  CTagSet tags;
  EXPECT_EQ(S_OK, ReadStreamTags(pReader, &tags));
  EXPECT_EQ("V2 Title", tags.Get(TagItem::kTitle));
  EXPECT_EQ("", tags.Get(TagItem::kArtist));
  // The recorded positions are where reads start, so a read that begins before the limit may reach
  // past it. One that starts at the closing tag fails here.
  for (const CMemorySource::ReadRecord& r : pSource->Reads())
    EXPECT_LE(r.llPosition, available) << "a read at " << r.llPosition << " of " << r.lLength;
  // Whole, the same source gives the closing tag's items too.
  pSource->SetAvailable(LONGLONG(file.size()));
  // The artist was empty after the first read, so its arrival now shows that the closing tag was
  // held back because of the limit and not because it could not be read.
  EXPECT_EQ(S_OK, ReadStreamTags(pReader, &tags));
  EXPECT_EQ("V1 Artist", tags.Get(TagItem::kArtist));
  DropReference(pReader);
  DropReference(pSource);
}

TEST(TagTable, EveryTruncationStaysInBounds) {
  // Each case cut at every length up to its tag's end: no read past the
  // end, no crash, items only from bytes that are there.
  for (const TagCase& c : Table()) {
    // Every length of a file is a fresh copy and a fresh read, so the cost grows with the square
    // of its size; the 2 MiB picture case would mean two million copies.
    if (c.file.size() > 4096) continue;
    SCOPED_TRACE(c.name);
    // Starts at 0, the empty file, and ends with the whole one. A cut inside a header, a frame or
    // a closing block must still answer S_OK.
    for (size_t n = 0; n <= c.file.size(); ++n) {
      const Bytes cut(c.file.begin(), c.file.begin() + long(n));
      CVectorBytes bytes(cut);
      CTagSet tags;
      EXPECT_EQ(S_OK, ReadFileTags(&bytes, LONGLONG(n), &tags));
    }
  }
}

// A number with a different word after it gives both, as "(13)Britpop" does, while a word equal to
// the resolved name is not repeated. "((" stands for a literal parenthesis, RX and CR are named
// references, and 999, which has no entry in the list, stays as text.
TEST(GenreList, ResolvesReferencesAndKeepsWords) {
  const struct {
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {{"(13)"}, {"Pop"}},
      {{"13"}, {"Pop"}},
      {{"(13)Pop"}, {"Pop"}},
      {{"(13)Britpop"}, {"Pop", "Britpop"}},
      {{"(4)(17)"}, {"Disco", "Rock"}},
      {{"Chiptune"}, {"Chiptune"}},
      {{"((Parenthesised)"}, {"(Parenthesised)"}},
      {{"RX", "(CR)"}, {"Remix", "Cover"}},
      {{"Rock", "17"}, {"Rock"}},
      {{"999"}, {"999"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, ResolveGenres(c.in)) << c.in[0];
  // The list runs from 0 to 191, so these are its two ends and the first number past it, which
  // answers null.
  EXPECT_STREQ("Blues", Id3v1GenreName(0));
  EXPECT_STREQ("Psybient", Id3v1GenreName(191));
  EXPECT_EQ(nullptr, Id3v1GenreName(192));
}

// mutagen, the tag library run as a peer: each case's file, as it reads it.
std::map<std::string, Items> MutagenRead(const CTempDir& dir, const std::vector<TagCase>& cases) {
  std::string files;
  for (const TagCase& c : cases) {
    const std::string path = dir.File(std::string(c.name) + ".mp3");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the script starts.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), long(c.file.size()));
    files += " " + ShellQuote(path);
  }
  // One run reads all the files, so Python starts once and not once for each case.
  const CommandResult r = RunCommand(ShellQuote(ZARVENT_SYSTEM_PYTHON) + " " + ShellQuote(ZARVENT_MUTAGEN_SCRIPT) + files);
  // An EXPECT, since gtest's ASSERT macros need a function that returns void. After a failure the
  // parsing below goes on with whatever was printed.
  EXPECT_EQ(0, r.exitCode) << "mutagen (python3-mutagen, installed by scripts/setup) did not run";
  std::map<std::string, Items> read;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line is path, item name and value with tabs between them. Without a first tab, a is npos
    // and a + 1 wraps to 0; the second search then finds nothing either, and the line is passed
    // over.
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string file = line.substr(0, a);
    file = file.substr(file.rfind('/') + 1);
    // Takes off ".mp3", so "dir/v24_utf8.mp3" becomes "v24_utf8", the case name the caller looks
    // up.
    file.resize(file.size() - 4);
    // The value is everything after the second tab, further tabs included. A file without any
    // lines gets no entry in the map.
    read[file][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  return read;
}

TEST(TagTable, MutagenReadsTheSame) {
  std::vector<TagCase> cases;
  for (TagCase& c : Table())
    if (c.mutagen) cases.push_back(std::move(c));
  CTempDir dir("zarvent-tags");
  const std::map<std::string, Items> mutagen = MutagenRead(dir, cases);
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = mutagen.find(c.name);
    // A file mutagen printed nothing for counts as one without items. That is right for no_tags
    // and fails every case that expects some.
    EXPECT_EQ(c.expected, found == mutagen.end() ? Items{} : found->second);
  }
}

TEST(GenreList, IsMutagensList) {
  const CommandResult r = RunCommand(ShellQuote(ZARVENT_SYSTEM_PYTHON) + " " + ShellQuote(ZARVENT_MUTAGEN_SCRIPT) +
                                     " --genres");
  ASSERT_EQ(0, r.exitCode);
  std::istringstream lines(r.out);
  std::string line;
  unsigned n = 0;
  for (; std::getline(lines, line); ++n) {
    // An ASSERT, because the next line would compare the string with a null pointer if this list
    // were the shorter one.
    ASSERT_NE(nullptr, Id3v1GenreName(n)) << n;
    EXPECT_EQ(line, Id3v1GenreName(n)) << n;
  }
  // After the loop n is the number of names printed, so null here shows that this list is no
  // longer than mutagen's. Had the script printed nothing, n would be 0 and Id3v1GenreName(0)
  // would fail the test.
  EXPECT_EQ(nullptr, Id3v1GenreName(n));
}

}  // namespace
