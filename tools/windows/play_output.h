// What zarvent.exe play prints beyond the shared report: the summary for
// people, and the delivered bytes written back to back (--out).
#pragma once

#include <string>
#include <vector>

#include "tools/windows/graph/sample_recorder.h"
#include "tools/windows/graph/stream_reference.h"
#include "tools/arguments.h"
#include "tools/play_report.h"

// The report of a run: the facts, the connection's format block, the
// recorded samples and whether EC_COMPLETE came within the bound.
PlayReport MakeReport(const std::string& file, const StreamFacts& facts, const std::vector<BYTE>& format,
                      const std::vector<RecordedSample>& samples, bool ended);
void PrintPlaySummary(const PlayArguments& p, const PlayReport& r);
bool WriteDeliveredBytes(const std::string& path, const std::vector<RecordedSample>& samples);
