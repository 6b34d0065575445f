/*
 * Converts text between UTF-8 and the wide strings that Windows calls take, and maps absolute Unix
 * paths.
 */
#include "tools/windows/graph/paths.h"

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call measures, the second fills. The length is passed explicitly, so no terminator
  // is counted; a length of zero would be an error, hence the early return.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
  return out;
}

}  // namespace

std::wstring WindowsPath(const std::string& path) {
  std::wstring out = Wide(path);
  if (!out.empty() && out[0] == L'/') {
    // Only a leading slash leads here: "C:/a" keeps its forward slash.
    for (wchar_t& c : out)
      if (c == L'/') c = L'\\';
    out = L"Z:" + out;
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}
