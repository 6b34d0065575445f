/*
 * Turns the raw bytes of a tag's text field into UTF-8 values, and genre references into names.
 * DecodeId3Text picks a decoder by the encoding byte; the decoders split the bytes at terminators
 * and build each value through AppendUtf8, which does the encoding. The resulting list can then go
 * to JoinTagValues for one display string, or to ResolveGenres, which looks numbers up in the
 * genre table and drops repeats. Decoders may leave empty values in the list, and both of those
 * functions skip them. Nothing is kept between calls; the genre table is constant.
 */
#include "parser/id3_text.h"

#include <unordered_set>
#include <utility>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kByteOrderMark = 0xFEFF;

// Only a mark at the very start is dropped: once the value holds text, U+FEFF is appended like any
// other character.
void AddCodePoint(std::string* pValue, uint32_t cp) {
  // A byte order mark opening a value says how to read it; it is no text.
  if (cp == kByteOrderMark && pValue->empty()) return;
  AppendUtf8(pValue, cp);
}

// Latin-1 and UTF-8 end their values at a zero byte.
void DecodeLatin1(const uint8_t* p, size_t n, std::vector<std::string>* pValues) {
  std::string value;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0) {
      pValues->push_back(value);
      value.clear();
    } else {
      // A Latin-1 byte is its own code point, so 0xE9 becomes the two bytes C3 A9.
      AppendUtf8(&value, p[i]);
    }
  }
  // The last value needs no terminator. Bytes that do end in one therefore give an extra empty
  // value: "A" and a zero yield "A" and "".
  pValues->push_back(value);
}

// Length of the valid UTF-8 sequence at p (shortest form, no surrogates, at
// most U+10FFFF), or 0.
size_t Utf8SequenceLength(const uint8_t* p, size_t n, uint32_t* pCodePoint) {
  // Reads a byte before looking at n, so the caller must pass at least one; DecodeUtf8 does, as it
  // calls only while i < n.
  const uint8_t b = p[0];
  size_t length;
  uint32_t cp;
  if (b < 0x80) {
    *pCodePoint = b;
    // 0xC0 and 0xC1 are left out because they could only open an overlong form of a character
    // below 0x80. This is why two-byte sequences need no range check further down.
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, cp = b & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, an overlong form, and ED A0
  // 80 to 0xD800, a surrogate.
  if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  *pCodePoint = cp;
  return length;
}

void DecodeUtf8(const uint8_t* p, size_t n, std::vector<std::string>* pValues) {
  std::string value;
  size_t i = 0;
  while (i < n) {
    if (p[i] == 0) {
      pValues->push_back(value);
      value.clear();
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t length = Utf8SequenceLength(p + i, n - i, &cp);
    // Values after the bad byte are lost as well, but the part decoded so far is still pushed
    // below.
    if (length == 0) break;  // read as far as it is UTF-8
    AddCodePoint(&value, cp);
    i += length;
  }
  pValues->push_back(value);
}

// UTF-16 in code units of two bytes; each value may open with its own
// byte order mark, which holds for the values after it too.
void DecodeUtf16(const uint8_t* p, size_t n, bool bigEndian, std::vector<std::string>* pValues) {
  std::string value;
  bool atValueStart = true;
  uint32_t pendingHigh = 0;
  // Testing i + 1 keeps the read of the second byte in bounds and leaves an odd last byte out.
  for (size_t i = 0; i + 1 < n; i += 2) {
    const uint32_t unit = bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    // The mark is read in the current order, so 0xFFFE means the order is the wrong one. Bytes FE
    // FF read as little-endian give 0xFFFE and switch to big-endian; bigEndian is not reset at a
    // terminator.
    if (atValueStart && (unit == 0xFEFF || unit == 0xFFFE)) {
      if (unit == 0xFFFE) bigEndian = !bigEndian;
      atValueStart = false;
      continue;
    }
    atValueStart = false;
    if (pendingHigh != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Each half carries ten bits: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        AddCodePoint(&value, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh = 0;
        continue;
      }
      // The high half had no partner. It becomes a replacement character, and the current unit
      // goes on to be handled in its own right, since it may be a terminator or another high half.
      AddCodePoint(&value, kReplacement);
      pendingHigh = 0;
    }
    if (unit == 0) {
      pValues->push_back(value);
      value.clear();
      atValueStart = true;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      pendingHigh = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AddCodePoint(&value, kReplacement);
    } else {
      AddCodePoint(&value, unit);
    }
  }
  if (pendingHigh != 0) AddCodePoint(&value, kReplacement);
  pValues->push_back(value);
}

// The ID3v1 genre list with the extensions that players added after it.
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast-Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat",
    "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo",
    "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band", "Krautrock",
    "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance",
    "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre",
    "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient",
};
// A genre's number is its position in the table, so entries may only be added at the end; one
// inserted earlier would rename all that follow.
constexpr unsigned kGenreCount = sizeof(kGenres) / sizeof(kGenres[0]);

// The limit of three digits keeps std::stoi in GenreReference from overflowing and throwing.
// "0013" is therefore treated as words.
bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "13" -> "Pop"; "RX", "CR"; anything else as written.
std::string GenreReference(const std::string& ref) {
  if (ref == "RX") return "Remix";
  if (ref == "CR") return "Cover";
  if (AllDigits(ref)) {
    const char* name = Id3v1GenreName(unsigned(std::stoi(ref)));
    // A number past the end of the table has no name and is returned as its digits.
    if (name != nullptr) return name;
  }
  return ref;
}

// The genres of a frame in order, each once: repeats are found in a hashed
// set, so a frame of many values costs linear time.
class CGenreList {
 public:
  // Comparison is exact, so "Rock" and "rock" both stay. The set only answers whether a genre was
  // seen; the vector keeps the order.
  void Add(const std::string& genre) {
    if (genre.empty() || !m_Seen.insert(genre).second) return;
    m_Genres.push_back(genre);
  }
  // Moves the list out, so it is called once, when adding is done.
  std::vector<std::string> Take() { return std::move(m_Genres); }

 private:
  std::unordered_set<std::string> m_Seen;
  std::vector<std::string> m_Genres;
};

}  // namespace

void AppendUtf8(std::string* pText, uint32_t cp) {
  // Replaced before the length is chosen, so an invalid code point comes out as the three bytes EF
  // BF BD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    pText->push_back(char(cp));
  } else if (cp < 0x800) {
    pText->push_back(char(0xC0 | (cp >> 6)));
    pText->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    pText->push_back(char(0xE0 | (cp >> 12)));
    pText->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    pText->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    pText->push_back(char(0xF0 | (cp >> 18)));
    pText->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    pText->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    pText->push_back(char(0x80 | (cp & 0x3F)));
  }
}

bool DecodeId3Text(uint8_t encoding, const uint8_t* p, size_t n, std::vector<std::string>* pValues) {
  // Cleared first, so an unknown encoding leaves an empty list and not the values of an earlier
  // call.
  pValues->clear();
  switch (encoding) {
    case 0: DecodeLatin1(p, n, pValues); return true;
    case 1: DecodeUtf16(p, n, false, pValues); return true;
    // The order given is only the starting one: a byte order mark is honoured here too.
    case 2: DecodeUtf16(p, n, true, pValues); return true;
    case 3: DecodeUtf8(p, n, pValues); return true;
    default: return false;
  }
}

std::string JoinTagValues(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    // Tested on the text built so far, so skipped empty values leave no stray separator.
    if (!text.empty()) text += " / ";
    text += value;
  }
  return text;
}

std::vector<std::string> ResolveGenres(const std::vector<std::string>& values) {
  CGenreList genres;
  for (const std::string& value : values) {
    if (AllDigits(value) || value == "RX" || value == "CR") {
      genres.Add(GenreReference(value));
      continue;
    }
    // Leading "(n)" references, then a refinement in words; "((" opens
    // words that begin with a parenthesis.
    size_t i = 0;
    std::vector<std::string> own;  // a handful: "(13)(17)Words"
    // For "(4)Eurodisco" the loop takes "4" as Disco and stops at the E; the rest is added as
    // words, giving Disco and Eurodisco.
    while (i < value.size() && value[i] == '(' && (i + 1 >= value.size() || value[i + 1] != '(')) {
      const size_t close = value.find(')', i);
      if (close == std::string::npos) break;
      const std::string ref = value.substr(i + 1, close - i - 1);
      // Parentheses around anything else are part of the words: "(Live)" is kept whole, as i has
      // not moved.
      if (!AllDigits(ref) && ref != "RX" && ref != "CR") break;
      own.push_back(GenreReference(ref));
      i = close + 1;
    }
    std::string words = value.substr(i);
    // The doubled parenthesis is an escape, so "((Live)" becomes "(Live)".
    if (words.compare(0, 2, "((") == 0) words.erase(0, 1);
    // Empty when the value was references only, as in "(13)"; Add ignores it.
    own.push_back(words);
    for (const std::string& g : own) genres.Add(g);
  }
  return genres.Take();
}

const char* Id3v1GenreName(unsigned index) { return index < kGenreCount ? kGenres[index] : nullptr; }
