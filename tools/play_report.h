// What zarvent play reports on both targets: the same JSON from the native
// graph and from the runtime's, and the summary lines both print. Each tool
// fills the report from its own record of the samples.
#pragma once

#include <string>
#include <vector>

#include "parser/stream_info.h"
#include "tools/json.h"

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

// The JSON report of a run, written as the run goes: the head (file,
// stream, format) with the first sample, each sample as it comes, and the
// end once the run is over. Sample and End are called one at a time (the
// delivering thread, then the tool's after the run has stopped).
class CPlayJson {
 public:
  CPlayJson(FILE* pOut, const std::string& file, const StreamInfo& stream, const std::vector<BYTE>& format);
  void Sample(const PlayedSample& sample);
  // "end_of_stream", and with a read error (hrReadError not S_OK) the
  // "read_error" object; a run a read error ended did not reach the end.
  void End(bool ended, HRESULT hrReadError = S_OK, REFERENCE_TIME rtReadErrorAt = 0, LONGLONG llReadErrorByte = -1);
  // Whether anything of the report has been written yet.
  bool Begun() const { return m_bBegun; }

 private:
  void Begin();

  CJsonWriter m_Json;
  const std::string m_File;
  const StreamInfo m_Stream;
  const std::vector<BYTE> m_Format;
  bool m_bBegun = false;
};

// The whole report at once, for a run whose samples were recorded.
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
