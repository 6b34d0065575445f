// What zarvent play reports on both targets: the same JSON from the native
// graph and from the runtime's, and the summary lines both print. Each tool
// fills the report from its own record of the samples.
#pragma once

#include <string>
#include <vector>

#include "parser/stream_info.h"

struct PlayedSample {
  REFERENCE_TIME rtStart;
  REFERENCE_TIME rtStop;
  LONGLONG llMediaStart;
  LONGLONG llMediaStop;
  LONG lLength;  // the actual data length
  bool bDiscontinuity;
  bool bSyncPoint;
  bool bPreroll;
};

struct PlayReport {
  std::string file;          // as given on the command line
  StreamInfo stream;         // with the duration
  std::vector<BYTE> format;  // the connection's format block
  std::vector<PlayedSample> samples;
  bool ended;  // the end of the stream came within the bound
  // A read that failed while the file played: its error (S_OK: none), the
  // media time the samples reached and, when the tool can tell, the byte
  // position read (-1 otherwise).
  HRESULT hrReadError = S_OK;
  REFERENCE_TIME rtReadErrorAt = 0;
  LONGLONG llReadErrorByte = -1;
};

// "zarvent play: FILE: reading failed at 12.345 s (byte N): 0x... NAME", on
// stderr, for a report with a read error.
void PrintReadError(const PlayReport& report);

void PrintPlayJson(const PlayReport& report);

// How long a run may take: msTimeout when given, else 30 s and a tenth of
// the stream's duration, so that a ten-hour file is not cut off like a
// short one would be.
DWORD RunBoundMs(DWORD msTimeout, REFERENCE_TIME rtDuration);
// "played 12.3 of 3600.0 s", for the progress line.
std::string PlayedStatus(LONGLONG llMediaStop, REFERENCE_TIME rtDuration);

// Summary lines: the format (when the block is long enough for a
// WAVEFORMATEX), the number of samples and their bytes, the first and the
// last sample.
void PrintFormatLine(const std::vector<BYTE>& format);
void PrintSampleCount(const std::vector<PlayedSample>& samples);
void PrintFirstAndLast(const PlayedSample& first, const PlayedSample& last);
