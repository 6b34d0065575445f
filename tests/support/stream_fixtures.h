// The streams the suite knows, in one table: the synthetic ones the parser
// and filter tests build (every MPEG version, CBR and VBR, free format,
// damage and gaps, joined files, junk before the first frame, tags after
// the last, a cut last frame, a stream no parser takes), some longer than
// the index scan's first window, and the MP3 files of a folder (the bundled
// ones, the conformance files). For tests that run one path against
// another over all of them.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct StreamFixture {
  std::string name;
  std::vector<BYTE> bytes;
  // A few are also run with reads one at a time, and through a graph.
  bool bPerReadToo = false;
  bool bGraphToo = false;
};

std::vector<StreamFixture> SyntheticStreams();
// The *.mp3 files of a folder, by name; none when the folder holds none or
// cannot be read.
std::vector<StreamFixture> FileStreams(const std::string& folder);
