#include "tests/windows/graph/pcm_alignment.h"

#include <cstdlib>

namespace {

// Frames that must pair after a run for it to count: long enough that a
// tone cannot line up by chance.
const size_t kWindow = 64;
// Past this many frames that nothing explains, the decode is another
// signal: the rest is counted without searching.
const size_t kGiveUp = 4096;

struct Frames {
  const BYTE* p;
  size_t channels;
  size_t count;
  int Value(size_t frame, size_t channel) const {
    const BYTE* v = p + (frame * channels + channel) * 2;
    return int(int16_t(v[0] | v[1] << 8));
  }
};

// The largest difference over n frames from i and j, or tolerance + 1 as
// soon as one exceeds it.
int Difference(const Frames& d, size_t i, const Frames& r, size_t j, size_t n, int tolerance) {
  int worst = 0;
  for (size_t k = 0; k < n; ++k)
    for (size_t c = 0; c < d.channels; ++c) {
      const int diff = std::abs(d.Value(i + k, c) - r.Value(j + k, c));
      if (diff > tolerance) return tolerance + 1;
      if (diff > worst) worst = diff;
    }
  return worst;
}

bool Pairs(const Frames& d, size_t i, const Frames& r, size_t j, int tolerance) {
  const size_t left = d.count - i < r.count - j ? d.count - i : r.count - j;
  const size_t n = left < kWindow ? left : kWindow;
  return n > 0 && Difference(d, i, r, j, n, tolerance) <= tolerance;
}

}  // namespace

size_t PcmAlignment::Lost() const {
  size_t n = 0;
  for (const PcmRun& l : losses) n += l.nSamples;
  return n;
}

size_t PcmAlignment::Extra() const {
  size_t n = 0;
  for (const PcmRun& e : extras) n += e.nSamples;
  return n;
}

std::string PcmAlignment::Describe() const {
  std::string s = "decoded " + std::to_string(nDecoded) + ", reference " + std::to_string(nReference) +
                  ", paired " + std::to_string(nPaired) + " (max difference " + std::to_string(nMaxDifference) +
                  "), unpaired " + std::to_string(nUnpaired);
  if (nUnpaired) s += " (first at " + std::to_string(nFirstUnpaired) + ")";
  s += ", lost:";
  for (const PcmRun& l : losses) s += " " + std::to_string(l.nSamples) + "@" + std::to_string(l.nAt);
  s += ", extra:";
  for (const PcmRun& e : extras) s += " " + std::to_string(e.nSamples) + "@" + std::to_string(e.nAt);
  return s;
}

PcmAlignment AlignPcm(const std::vector<BYTE>& decoded, const std::vector<BYTE>& reference, int channels,
                      int tolerance, size_t maxRun) {
  const size_t frameBytes = size_t(channels) * 2;
  const Frames d = {decoded.data(), size_t(channels), decoded.size() / frameBytes};
  const Frames r = {reference.data(), size_t(channels), reference.size() / frameBytes};
  PcmAlignment a;
  a.nDecoded = d.count;
  a.nReference = r.count;
  size_t i = 0, j = 0;
  while (i < d.count && j < r.count) {
    const int diff = Difference(d, i, r, j, 1, tolerance);
    if (diff <= tolerance) {
      if (diff > a.nMaxDifference) a.nMaxDifference = diff;
      ++a.nPaired;
      ++i;
      ++j;
      continue;
    }
    if (a.nUnpaired >= kGiveUp) break;
    // The shortest run, lost or added, after which the frames pair again.
    size_t run = 1;
    bool lost = false, added = false;
    for (; run <= maxRun && !lost && !added; ++run) {
      lost = j + run < r.count && Pairs(d, i, r, j + run, tolerance);
      added = !lost && i + run < d.count && Pairs(d, i + run, r, j, tolerance);
      if (lost || added) break;
    }
    if (lost) {
      a.losses.push_back({j, run});
      j += run;
    } else if (added) {
      a.extras.push_back({j, run});
      i += run;
    } else {
      if (a.nUnpaired == 0) a.nFirstUnpaired = i;
      ++a.nUnpaired;
      ++i;
      ++j;
    }
  }
  if (i == d.count && j < r.count) a.losses.push_back({j, r.count - j});
  a.nUnpaired += d.count - i;
  return a;
}
