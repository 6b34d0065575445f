// Paths as the programs here receive them: CTest and the scripts pass Unix
// paths, which a Windows program reaches through drive Z:.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// "/a/b" becomes "Z:\a\b"; a path that is already a Windows path is kept.
std::wstring WindowsPath(const std::string& path);
std::string Utf8(const std::wstring& text);

// The whole file, or an empty vector when it cannot be read.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);
