// The little JSON the tool writes: quoted strings, escaped.
#pragma once

#include <string>

// text as a JSON string literal, quotes included. Valid UTF-8 passes
// through; control characters are escaped; bytes that are not UTF-8 become
// U+FFFD, so the output stays valid JSON for any file name.
std::string JsonString(const std::string& text);
