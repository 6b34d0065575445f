// What zarvent.exe's decoded play and graph share: the filter from the
// module beside the program (or through COM), and the decode graph for the
// file with the source connected to it, or the exit status of what failed
// (an unreadable file, no filter, the runtime's graph, the filter refusing
// the source), reported for the file.
#pragma once

#include <string>

#include "tools/windows/graph/decode_graph.h"
#include "tools/windows/graph/filter_module.h"

// kExitAccepted when the graph is ready, else the status to exit with.
int SetUpDecodeGraph(const std::string& file, bool json, FilterModule* pModule, DecodeGraph* pGraph);
