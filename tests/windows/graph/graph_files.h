// The files the graph tests use, from the environment that CTest sets.
#pragma once

#include <string>

// tests/data/example.mp3 (ZARVENT_EXAMPLE).
std::wstring ExampleFile();
// One of the encoded files in the build tree (ZARVENT_GRAPH_DATA), by name
// without ".mp3".
std::wstring GraphDataFile(const char* name);
