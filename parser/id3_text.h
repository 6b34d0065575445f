// The text inside ID3 frames: the four encodings of ID3v2 decoded to UTF-8,
// and genres written as ID3v1 genre numbers resolved to their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The values of a text field: encoding byte 0 Latin-1, 1 UTF-16 with a byte
// order mark (little-endian without one), 2 UTF-16BE, 3 UTF-8. Values end
// at a terminator of the encoding or at the end of the bytes; an odd last
// byte of UTF-16 is dropped, a UTF-8 value ends where its bytes stop being
// UTF-8. False for an unknown encoding byte (nothing is decoded).
bool DecodeId3Text(uint8_t encoding, const uint8_t* pBytes, size_t size, std::vector<std::string>* pValues);

// The non-empty values, joined by " / ".
std::string JoinTagValues(const std::vector<std::string>& values);

// A genre as written in TCON: "(13)", "13", "(13)Pop" and "(13)(17)" give
// the names of the ID3v1 list; free text is kept; "RX" and "CR" are Remix
// and Cover. One value per genre, in order, without repeats.
std::vector<std::string> ResolveGenres(const std::vector<std::string>& values);

// The name of an ID3v1 genre number, or NULL past the list.
const char* Id3v1GenreName(unsigned index);

void AppendUtf8(std::string* pText, uint32_t codePoint);
