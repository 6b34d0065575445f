// What zarvent.exe's decoded play and graph share: the filter from the
// module beside the program (or through COM), and the decode graph for the
// file with the source connected to it, or the exit status and message of
// what failed (an unreadable file, no filter, the runtime's graph, the
// filter refusing the source).
#pragma once

#include <string>

#include "tests/windows/graph/harness/decode_graph.h"
#include "tests/windows/graph/harness/filter_module.h"

// kExitAccepted when the graph is ready, else the status to exit with.
int SetUpDecodeGraph(const char* command, const std::string& file, bool json, FilterModule* pModule,
                     DecodeGraph* pGraph);
