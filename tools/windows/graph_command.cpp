#include "tools/windows/graph_command.h"

#include <cstdio>
#include <string>

#include "tools/windows/graph/decode_graph.h"
#include "tools/windows/graph/graph_listing.h"
#include "tools/windows/graph/paths.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/format.h"
#include "tools/hresult_name.h"
#include "tools/json.h"
#include "tools/windows/decode_setup.h"

namespace {

unsigned Get16(const std::vector<BYTE>& b, size_t at) { return unsigned(b[at] | b[at + 1] << 8); }
unsigned long Get32(const std::vector<BYTE>& b, size_t at) {
  return Get16(b, at) | (unsigned long)Get16(b, at + 2) << 16;
}

// The fields of a WAVEFORMATEX block (and of the Layer-3 record's tail).
std::string WaveFields(const std::vector<BYTE>& f, bool json) {
  if (f.size() < 16) return std::string();
  const char* fmt = json ? "\"format_tag\": %u, \"channels\": %u, \"sample_rate\": %lu, \"avg_bytes_per_sec\": %lu, "
                           "\"block_align\": %u, \"bits_per_sample\": %u"
                         : "tag 0x%04X, %u channel(s), %lu Hz, %lu bytes/s, block align %u, %u bits";
  std::string s = Format(fmt, Get16(f, 0), Get16(f, 2), Get32(f, 4), Get32(f, 8), Get16(f, 12), Get16(f, 14));
  if (f.size() >= 18) s += Format(json ? ", \"cb_size\": %u" : ", cbSize %u", Get16(f, 16));
  if (f.size() >= 30 && Get16(f, 0) == WAVE_FORMAT_MPEGLAYER3 && Get16(f, 16) == MPEGLAYER3_WFX_EXTRA_BYTES)
    s += Format(json ? ", \"id\": %u, \"flags\": %lu, \"block_size\": %u, \"frames_per_block\": %u, \"codec_delay\": %u"
                     : "; wID %u, fdwFlags 0x%lX, nBlockSize %u, nFramesPerBlock %u, nCodecDelay %u",
                Get16(f, 18), Get32(f, 20), Get16(f, 24), Get16(f, 26), Get16(f, 28));
  return s;
}

bool IsWaveFormat(const ListedType& t) { return IsEqualGUID(t.formattype, FORMAT_WaveFormatEx) != 0; }

void PrintText(FILE* stream, const std::string& file, const std::vector<ListedFilter>& filters) {
  std::fprintf(stream, "%s\n", file.c_str());
  for (const ListedFilter& f : filters) {
    std::fprintf(stream, "  filter \"%s\" %s, %s\n", Utf8(f.name).c_str(), GuidText(f.clsid).c_str(),
                f.hasMerit ? Format("merit 0x%08lX", (unsigned long)f.merit).c_str() : "not registered");
    for (const ListedPin& p : f.pins) {
      const bool out = p.direction == PINDIR_OUTPUT;
      std::fprintf(stream, "    pin \"%s\" (%s, id \"%s\")", Utf8(p.name).c_str(), out ? "output" : "input",
                  Utf8(p.id).c_str());
      if (!p.connected) {
        std::fprintf(stream, ": not connected\n");
        continue;
      }
      std::fprintf(stream, " %s \"%s\" pin \"%s\"\n", out ? "->" : "<-", Utf8(p.peerFilter).c_str(), Utf8(p.peerPin).c_str());
      if (!out) continue;  // each connection's type is printed once, at its output
      std::fprintf(stream, "      type %s / %s / %s, format %zu bytes\n", GuidName(p.type.majortype).c_str(),
                  GuidName(p.type.subtype).c_str(), GuidName(p.type.formattype).c_str(), p.type.format.size());
      if (IsWaveFormat(p.type) && p.type.format.size() >= 16)
        std::fprintf(stream, "      %s\n", WaveFields(p.type.format, false).c_str());
    }
  }
}

void PrintJson(const std::string& file, const std::vector<ListedFilter>& filters) {
  std::printf("{\"file\": %s, \"filters\": [", JsonString(file).c_str());
  for (size_t i = 0; i < filters.size(); ++i) {
    const ListedFilter& f = filters[i];
    std::printf("%s{\"name\": %s, \"clsid\": \"%s\", \"merit\": %s, \"pins\": [", i ? ", " : "",
                JsonString(Utf8(f.name)).c_str(), GuidText(f.clsid).c_str(),
                f.hasMerit ? Format("%lu", (unsigned long)f.merit).c_str() : "null");
    for (size_t j = 0; j < f.pins.size(); ++j) {
      const ListedPin& p = f.pins[j];
      std::printf("%s{\"id\": %s, \"name\": %s, \"direction\": \"%s\", \"connected_to\": ", j ? ", " : "",
                  JsonString(Utf8(p.id)).c_str(), JsonString(Utf8(p.name)).c_str(),
                  p.direction == PINDIR_OUTPUT ? "out" : "in");
      if (!p.connected) {
        std::printf("null, \"media_type\": null}");
        continue;
      }
      std::string hex;
      for (BYTE b : p.type.format) hex += Format("%02x", b);
      std::printf("{\"filter\": %s, \"pin\": %s}, \"media_type\": {\"major\": \"%s\", \"subtype\": \"%s\", "
                  "\"format_type\": \"%s\", \"format\": \"%s\"",
                  JsonString(Utf8(p.peerFilter)).c_str(), JsonString(Utf8(p.peerPin)).c_str(),
                  GuidText(p.type.majortype).c_str(), GuidText(p.type.subtype).c_str(),
                  GuidText(p.type.formattype).c_str(), hex.c_str());
      if (IsWaveFormat(p.type) && p.type.format.size() >= 16)
        std::printf(", \"wave_format\": {%s}", WaveFields(p.type.format, true).c_str());
      std::printf("}}");
    }
    std::printf("]}");
  }
  std::printf("]}\n");
}

int Graph(const std::string& file, const CommandLine& cmd) {
  FilterModule module;
  DecodeGraph graph;
  const int ready = SetUpDecodeGraph(file, cmd.json, &module, &graph);
  if (ready != kExitAccepted) return ready;
  // Rendered or not, the graph is printed as the runtime left it.
  const HRESULT hrRender = graph.Render();
  std::vector<ListedFilter> filters;
  const HRESULT hr = ListGraph(graph.Graph(), &filters);
  if (FAILED(hr)) {
    ReportFileError(file, cmd.json, "the graph could not be listed (" + HresultText(hr) + ")");
    return kExitGraphFailed;
  }
  if (FAILED(hrRender)) {
    // The listing still goes to stderr: it shows where the render stopped.
    if (!cmd.json) PrintText(stderr, file, filters);
    ReportFileError(file, cmd.json, "no decoder of the runtime takes the output (" + HresultText(hrRender) + ")");
    return kExitGraphFailed;
  }
  if (cmd.json)
    PrintJson(file, filters);
  else
    PrintText(stdout, file, filters);
  return kExitAccepted;
}

}  // namespace

const CommandInfo kGraphCommand = {
    "graph",
    "The graph that rendering Zarvent's output to a PCM sink builds: filters, class identifiers, merits, pins, "
    "connections, media types.",
    kOptionJson};

int RunGraph(int argc, char** argv) { return RunForEachFile(kGraphCommand, argc, argv, Graph); }
