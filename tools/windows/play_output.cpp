/*
 * Converts a finished run into a PlayReport and prints its text summary. MakeReport gathers the
 * facts, and the caller may add a read error before PrintPlaySummary runs.
 */
#include "tools/windows/play_output.h"

#include "tools/hresult_name.h"

#include <cstdio>

PlayReport MakeReport(const std::string& file, const StreamInfo& facts, const std::vector<BYTE>& format,
                      const std::vector<RecordedSample>& samples, bool ended) {
  PlayReport r = {file, facts, format, {}, ended};
  // Only times, length and flags are carried over; the sample's bytes and the HRESULTs of its time
  // queries stay behind.
  for (const RecordedSample& s : samples)
    r.samples.push_back(PlayedSample{s.rtStart, s.rtStop, s.llMediaStart, s.llMediaStop, s.lLength,
                                     s.bDiscontinuity, s.bSyncPoint, s.bPreroll});
  return r;
}

void PrintPlaySummary(const CommandLine& p, const PlayReport& r) {
  std::printf("%s\n", r.file.c_str());
  std::printf("  graph:         File Source (Async) -> Zarvent -> Sample Grabber -> Null Renderer\n");
  PrintFormatLine(r.format);
  std::printf("  duration:      %lld x 100 ns\n", (long long)r.stream.rtDuration);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  PrintSampleCount(r.samples);
  // front and back need at least one sample; with exactly one, both are that sample.
  if (!r.samples.empty()) PrintFirstAndLast(r.samples.front(), r.samples.back());
  // A read error takes precedence over ended, so such a run is not reported as a timeout.
  if (r.hrReadError != S_OK)
    std::printf("  end of stream: no (EC_ERRORABORT: reading the file failed, %s)\n",
                HresultText(r.hrReadError).c_str());
  else
    std::printf("  end of stream: %s\n", r.ended ? "yes (EC_COMPLETE)" : "no (the run did not end in time)");
}
