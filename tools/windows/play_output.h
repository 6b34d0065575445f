// What zarvent.exe play prints beyond the shared report: the summary for
// people.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/arguments.h"
#include "tools/play_report.h"
#include "tools/windows/graph/sample_recorder.h"
#include "tools/windows/graph/stream_reference.h"

// The report of a run: the facts, the connection's format block, the
// recorded samples and whether EC_COMPLETE came within the bound.
PlayReport MakeReport(const std::string& file, const StreamInfo& facts, const std::vector<BYTE>& format,
                      const std::vector<RecordedSample>& samples, bool ended);
void PrintPlaySummary(const CommandLine& cmd, const PlayReport& r);
