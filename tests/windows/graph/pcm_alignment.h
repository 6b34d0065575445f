// Decoded PCM against a reference decode of the same frames, sample frame
// by sample frame (one 16-bit value per channel). The runtime's decoders
// drop runs of samples at some input-sample boundaries, add a run of
// silence (for an Info frame, when one is delivered), or round differently; the
// alignment finds each run that the decoded PCM lacks or has in addition,
// and the largest difference of the values it pairs, so that a test can
// name every loss and require all the rest to be within its tolerance.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <windows.h>

struct PcmRun {
  size_t nAt;       // sample frame of the reference where the run is
  size_t nSamples;  // sample frames
};

struct PcmAlignment {
  size_t nDecoded = 0;    // sample frames decoded
  size_t nReference = 0;  // sample frames in the reference
  size_t nPaired = 0;     // decoded frames paired with a reference frame within the tolerance
  std::vector<PcmRun> losses;  // reference runs the decode lacks, a missing tail included
  std::vector<PcmRun> extras;  // decoded runs the reference lacks, at the reference frame they precede
  size_t nUnpaired = 0;        // decoded frames that no run explains (0 for a good decode)
  size_t nFirstUnpaired = 0;   // decoded frame of the first of them
  int nMaxDifference = 0;      // largest |decoded - reference| over the paired values

  size_t Lost() const;
  size_t Extra() const;
  std::string Describe() const;
};

// Walks both, pairing frames whose values differ by at most tolerance.
// Where they differ by more, looks for the shortest run of at most maxRun
// frames, missing from the decode or added to it, after which a window of
// frames pairs again.
PcmAlignment AlignPcm(const std::vector<BYTE>& decoded, const std::vector<BYTE>& reference, int channels,
                      int tolerance, size_t maxRun);
