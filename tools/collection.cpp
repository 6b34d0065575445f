/*
 * Turns the paths given into one flat list of files. A folder contributes its own regular files in
 * sorted order, then, when recursive, those of each subfolder in turn; any other path passes
 * through unchanged, even if nothing is there. Each entry records whether it came from a folder,
 * and a folder that fails to list adds a message while the rest goes on.
 */
#include "tools/collection.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// UTF-8 both ways: on windows a path's narrow string is the ANSI code page.
fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }
// u8string gives char or char8_t depending on the language standard; copying by iterators works
// for both.
std::string Utf8Of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

void ListFolder(const fs::path& folder, bool bRecursive, std::vector<CollectionFile>* pFiles,
                std::vector<std::string>* pErrors) {
  std::error_code error;
  std::vector<fs::path> files, folders;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    const fs::file_status status = it->status(typeError);
    // A link to a folder is not followed: one to a folder above would never end.
    if (fs::is_directory(status) && !it->is_symlink(typeError))
      folders.push_back(it->path());
    else if (fs::is_regular_file(status))
      files.push_back(it->path());
  }
  if (error) {
    pErrors->push_back(Utf8Of(folder) + ": cannot list the folder: " + error.message());
    // What was read before the failure is dropped, so a folder is listed whole or not at all.
    return;
  }
  // Directory iteration has no set order.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : files) pFiles->push_back(CollectionFile{Utf8Of(f), true});
  if (!bRecursive) return;
  for (const fs::path& f : folders) ListFolder(f, true, pFiles, pErrors);
}

}  // namespace

std::vector<CollectionFile> ListCollection(const std::vector<std::string>& paths, bool bRecursive,
                                           std::vector<std::string>* pErrors) {
  std::vector<CollectionFile> files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (fs::is_directory(PathOf(path), error))
      ListFolder(PathOf(path), bRecursive, &files, pErrors);
    else
      files.push_back(CollectionFile{path, false});
  }
  return files;
}
