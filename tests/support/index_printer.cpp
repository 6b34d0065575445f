/*
 * Prints an index entry's position, length and end time as one braced group.
 */
#include "parser/frame_index.h"
#include "tests/support/printers.h"

void PrintTo(const FrameIndexEntry& entry, std::ostream* os) {
  *os << "{llPosition " << entry.llPosition << ", lLength " << entry.lLength << ", rtEndTime "
      << entry.rtEndTime << "}";
}
