// zarvent play FILE [--json] [--seek T] [--capacity N] [--out FILE]: runs a
// file through the filter as a graph does (file source -> filter -> a
// recording sink), optionally after a seek made while stopped, and reports
// the output format and every sample delivered.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/mpeg_audio_parser.h"
#include "tests/support/graph_chain.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/play_report.h"

namespace {

// The most a run may take; a run that has not ended by then is a failure.
const DWORD kRunBoundMs = 120000;

PlayReport MakeReport(const PlayArguments& p, const StreamInfo& info, const CRecordingSink& sink,
                      bool ended) {
  PlayReport r = {p.file, info, sink.ConnectionFormat(), {}, ended};
  for (const auto& s : sink.Samples())
    r.samples.push_back(PlayedSample{s.rtStart, s.rtStop, s.llMediaStart, s.llMediaStop, s.lActualLength,
                                     s.bDiscontinuity, s.bSyncPoint, s.bPreroll});
  return r;
}

void PrintSummary(const PlayArguments& p, const PlayReport& r) {
  std::printf("%s\n", r.file.c_str());
  PrintFormatLine(r.format);
  std::printf("  stream:        %s (%lld x 100 ns)\n", FormatDuration(r.stream.rtDuration).c_str(),
              (long long)r.stream.rtDuration);
  if (p.seek) std::printf("  seek:          %lld x 100 ns\n", (long long)p.rtSeek);
  PrintSampleCount(r.samples);
  if (!r.samples.empty()) {
    const PlayedSample& a = r.samples.front();
    const PlayedSample& b = r.samples.back();
    const REFERENCE_TIME played = REFERENCE_TIME(uint64_t(b.llMediaStop) - uint64_t(a.llMediaStart));
    std::printf("  duration:      %s (%lld x 100 ns)\n", FormatDuration(played).c_str(), (long long)played);
    PrintFirstAndLast(a, b);
  }
  std::printf("  end of stream: %s\n", r.ended ? "yes" : "no (the run did not end in time)");
}

bool WriteOut(const std::string& path, const CRecordingSink& sink) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "zarvent play: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = true;
  for (const auto& s : sink.Samples())
    if (!s.bytes.empty() && std::fwrite(s.bytes.data(), 1, s.bytes.size(), out) != s.bytes.size()) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "zarvent play: writing '%s' failed\n", path.c_str());
  return ok;
}

}  // namespace

int RunPlay(int argc, char** argv) {
  PlayArguments p;
  if (!ParsePlayArguments(argc, argv, true, &p)) return kExitUsage;
  std::string error;
  CMemorySource* source = CMemorySource::OpenFile(p.file, &error);
  if (source == nullptr) {
    std::fprintf(stderr, "zarvent: cannot open '%s': %s\n", p.file.c_str(), error.c_str());
    return kExitUsage;
  }
  source->RecordReads(false);
  if (p.capacity > 0) source->GrantBuffers(p.capacity);
  CRecordingSink* sink = CRecordingSink::Create();

  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  int status = kExitAccepted;
  if (!chain.IsValid()) {
    std::fprintf(stderr, "zarvent play: the filter could not be created\n");
    status = kExitUsage;
  } else if (FAILED(chain.ConnectSource(source))) {
    const ProbeReport& report = static_cast<CMpegAudioParser*>(chain.Object())->Stream().LastProbe();
    status = ReportRefusal(p.file, p.json, report);
  } else {
    const HRESULT hrSink = chain.ConnectSink(sink);
    const StreamInfo info = static_cast<CMpegAudioParser*>(chain.Object())->Stream().GetStreamInfo();
    HRESULT hrSeek = S_OK;
    if (SUCCEEDED(hrSink) && p.seek) hrSeek = chain.SeekTo(p.rtSeek);
    if (FAILED(hrSink)) {
      std::fprintf(stderr, "zarvent play: the output did not connect (0x%08X)\n", unsigned(hrSink));
      status = kExitRefused;
    } else if (FAILED(hrSeek)) {
      std::fprintf(stderr, "zarvent play: the seek failed (0x%08X)\n", unsigned(hrSeek));
      status = kExitRefused;
    } else {
      const bool ended = chain.RunToEnd(kRunBoundMs);
      chain.Stop();
      const PlayReport report = MakeReport(p, info, *sink, ended);
      if (p.json)
        PrintPlayJson(report);
      else
        PrintSummary(p, report);
      if (!ended) {
        std::fprintf(stderr, "zarvent play: no end of stream within %u s\n", unsigned(kRunBoundMs / 1000));
        status = kExitRefused;
      }
      if (!p.out.empty() && !WriteOut(p.out, *sink)) status = kExitUsage;
    }
  }
  chain.Teardown();
  sink->Release();
  source->Release();
  return status;
}
