// The verdict of zarvent check on one file: clean, damaged (with each
// problem and where it lies) or refused (not MP3, with the format's name),
// from the probe and the index alone, as index builds them.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

enum class CheckVerdict {
  kClean,
  kDamaged,
  kRefused,
  kSkipped,  // found in a folder, and its bytes are neither MP3 nor audio of another format
  kError,    // it could not be opened or read
};

// A problem's kind, as the JSON names it; the table in check_verdict.cpp
// gives each its words.
enum class ProblemKind {
  kGap,             // bytes the index stepped over between frames; filler says what they are
  kJoinedStream,    // a stream of another format joined on; filler names it
  kCutFrame,        // the last frame's header is there, its body is not all there
  kTrailingBytes,   // bytes after the last frame that are no frame, tag or stream
  kReadFailed,      // the file could not be read to its end
  kHeaderDisagrees, // a header frame (Xing/Info/VBRI) whose counts disagree with the scan
  kNotMp3,          // no MPEG audio Layer III stream; filler names what it is
};

// A header frame's counts beside the scan's (kHeaderDisagrees): a count
// the tag does not declare is -1.
struct HeaderCounts {
  std::string kind;  // "Xing", "Info", "VBRI"
  LONGLONG llDeclaredFrames = -1, llIndexedFrames = 0;
  LONGLONG llDeclaredBytes = -1, llScannedBytes = 0;
  bool FramesDisagree() const { return llDeclaredFrames >= 0 && llDeclaredFrames != llIndexedFrames; }
  bool BytesDisagree() const { return llDeclaredBytes >= 0 && llDeclaredBytes != llScannedBytes; }
};

struct CheckProblem {
  ProblemKind kind;
  LONGLONG llPosition;
  LONGLONG llBytes;
  std::string filler;  // "junk", "an ID3v2 tag", "MPEG-2 Layer III audio, 22050 Hz", ...
  HeaderCounts counts = {};  // kHeaderDisagrees: the header frame's at llPosition, llBytes long
};

struct CheckResult {
  std::string file;
  CheckVerdict verdict = CheckVerdict::kError;
  REFERENCE_TIME rtDuration = 0;
  std::vector<CheckProblem> problems;
  std::string error;  // kError: why the file could not be checked
};

// "gap", "joined_stream", ...
const char* ProblemKindName(ProblemKind kind);
// One problem in words: "gap at byte 20000: 3000 bytes of junk"; a header
// frame's names the counts that disagree: "header frame disagrees with the
// scan at byte 0: 417 bytes (Info: 155 frames declared, 154 indexed)".
std::string ProblemText(const CheckProblem& problem);
const char* VerdictName(CheckVerdict verdict);

// Checks the file. bFoundInFolder: a file that is neither MP3 nor audio of
// a format the refusal can name (a cover picture, a playlist) is none of
// the collection's, and is skipped; a file named on the command line is
// refused instead.
CheckResult CheckFile(const std::string& file, bool bFoundInFolder);
