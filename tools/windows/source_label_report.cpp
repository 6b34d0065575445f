/*
 * Prints one stderr line for the file, or nothing when the note is empty.
 */
#include "tools/windows/source_label_report.h"

#include <cstdio>

void ReportSourceLabel(const std::string& file, const SourceLabel& label) {
  const std::string note = SourceLabelNote(label);
  if (!note.empty()) std::fprintf(stderr, "zarvent: %s: %s\n", file.c_str(), note.c_str());
}
