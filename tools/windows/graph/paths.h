// Paths as the programs here receive them: CTest and the scripts pass Unix
// paths, which a Windows program reaches through drive Z:.
#pragma once

#include <string>

#include <windows.h>

// "/a/b" becomes "Z:\a\b"; a path that is already a Windows path is kept.
std::wstring WindowsPath(const std::string& path);
std::string Utf8(const std::wstring& text);
