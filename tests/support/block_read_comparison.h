// Runs the same source through the parser twice, once reading one header
// and one frame at a time and once reading in blocks, and tells the first
// thing in which the two differ: the probe's result, verdict and facts, the
// index entry by entry, and every sample of a run from a restart, byte for
// byte with its times, flags and result. Both runs read their own
// positional reader with the same faults.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/positional_reader.h"

struct BlockReadCase {
  std::vector<BYTE> bytes;
  LONGLONG llReportedLength;                               // what Length gives
  std::vector<CPositionalReader::FaultyRange> faults;      // from the start
  std::vector<CPositionalReader::FaultyRange> laterFaults; // from the first sample on
  std::vector<std::pair<LONGLONG, BYTE>> laterChanges;     // bytes changed then too
  LONG lCapacity;                                          // of every sample, at least 1
  REFERENCE_TIME rtRestart;                                // the restart after connecting
  REFERENCE_TIME rtSecondRestart;                          // a restart after the first run
};

struct BlockReadReads {
  int singleReads = 0;  // SyncRead calls of the run one read at a time
  int blockReads = 0;   // and of the run in blocks
  int samples = 0;      // samples filled in each
};

// "" when both runs agree, else what differs first.
std::string CompareBlockReads(const BlockReadCase& c, BlockReadReads* pReads = nullptr);
