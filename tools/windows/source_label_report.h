// Where the runtime's File Source labels a file otherwise than the filter's
// type, every command says so on stderr, and whether the file was loaded
// again naming that type (tools/windows/graph/file_source_label.h).
#pragma once

#include <string>

#include "tools/windows/graph/file_source_label.h"

void ReportSourceLabel(const std::string& file, const SourceLabel& label);
