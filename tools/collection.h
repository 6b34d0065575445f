// The files a check covers: each PATH given, a folder's files in name
// order, and with recursion the files of its folders too. Paths are UTF-8
// on both targets.
#pragma once

#include <string>
#include <vector>

struct CollectionFile {
  std::string path;
  bool bFoundInFolder;  // false: named on the command line
};

// The files, in the order given (a folder's in name order, its files before
// its folders' files). A path that is neither a file nor a folder is listed
// as it is, for the check to report that it cannot be opened; a folder that
// cannot be listed goes into pErrors.
std::vector<CollectionFile> ListCollection(const std::vector<std::string>& paths, bool bRecursive,
                                           std::vector<std::string>* pErrors);
