// What zarvent play prints: the same JSON as the native tool, or a summary
// for people; and the delivered bytes written back to back (--out).
#pragma once

#include <string>
#include <vector>

#include "tests/windows/graph/harness/sample_recorder.h"
#include "tests/windows/graph/harness/stream_reference.h"

struct PlayResult {
  std::string file;  // as given on the command line
  StreamFacts facts;
  std::vector<BYTE> format;  // the connection's format block
  std::vector<RecordedSample> samples;
  bool ended;  // EC_COMPLETE within the bound
  bool seek;
  REFERENCE_TIME rtSeek;
};

void PrintPlayJson(const PlayResult& r);
void PrintPlaySummary(const PlayResult& r);
// {"file", "accepted": false, "reason"} or the same in words.
void PrintRefusal(const std::string& file, bool json, const std::string& reason);
std::string ProbeRefusalReason(const ProbeReport& report);
bool WriteDeliveredBytes(const std::string& path, const std::vector<RecordedSample>& samples);
