/*
 * Builds the decode graph for one file, lets the runtime render it, then takes a listing of
 * filters and pins and prints it as text or JSON. Graph drives this: set-up, render, listing and
 * output follow in that order, and the render's result is judged only after the listing exists.
 * Both printers walk the same ListedFilter records and decode wave format blocks with the same
 * little-endian helpers, which do no bounds checks, so sizes are tested before they are called.
 */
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

// Low byte first: 55 00 gives 0x0055. The caller must make sure that at + 1 is inside the block.
unsigned Get16(const std::vector<BYTE>& b, size_t at) { return unsigned(b[at] | b[at + 1] << 8); }
// Two 16-bit halves, the low one first: 44 AC 00 00 gives 0xAC44, which is 44100.
unsigned long Get32(const std::vector<BYTE>& b, size_t at) {
  return Get16(b, at) | (unsigned long)Get16(b, at + 2) << 16;
}

// The size test comes first because it guards the reads after it. 30 bytes are the 18 of
// WAVEFORMATEX plus the 12 extra bytes that cbSize must announce.
bool IsLayer3Record(const std::vector<BYTE>& f) {
  return f.size() >= 30 && Get16(f, 0) == WAVE_FORMAT_MPEGLAYER3 && Get16(f, 16) == MPEGLAYER3_WFX_EXTRA_BYTES;
}

// The fields of a WAVEFORMATEX block (and of the Layer-3 record's tail).
std::string WaveFields(const std::vector<BYTE>& f) {
  // The first 16 bytes hold the fields up to the bit depth. cbSize needs 18, so a 16-byte block is
  // described without it.
  if (f.size() < 16) return std::string();
  std::string s = Format("tag 0x%04X, %u channel(s), %lu Hz, %lu bytes/s, block align %u, %u bits", Get16(f, 0),
                         Get16(f, 2), Get32(f, 4), Get32(f, 8), Get16(f, 12), Get16(f, 14));
  if (f.size() >= 18) s += Format(", cbSize %u", Get16(f, 16));
  if (IsLayer3Record(f))
    s += Format("; wID %u, fdwFlags 0x%lX, nBlockSize %u, nFramesPerBlock %u, nCodecDelay %u", Get16(f, 18),
                Get32(f, 20), Get16(f, 24), Get16(f, 26), Get16(f, 28));
  return s;
}

// The same fields as the "wave_format" object.
void WriteWaveFields(CJsonWriter& json, const std::vector<BYTE>& f) {
  // There is no check for the 16 bytes read unconditionally below; the caller makes it, as
  // PrintJson does.
  const auto field = [&](const char* name, long long value) {
    json.Integer(name, value);
  };
  json.BeginObject();
  field("format_tag", Get16(f, 0));
  field("channels", Get16(f, 2));
  field("sample_rate", Get32(f, 4));
  field("avg_bytes_per_sec", Get32(f, 8));
  field("block_align", Get16(f, 12));
  field("bits_per_sample", Get16(f, 14));
  if (f.size() >= 18) field("cb_size", Get16(f, 16));
  if (IsLayer3Record(f)) {
    field("id", Get16(f, 18));
    field("flags", Get32(f, 20));
    field("block_size", Get16(f, 24));
    field("frames_per_block", Get16(f, 26));
    field("codec_delay", Get16(f, 28));
  }
  json.EndObject();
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
      // An unconnected pin has no peer or agreed type to show, so its line ends here.
      if (!p.connected) {
        std::fprintf(stream, ": not connected\n");
        continue;
      }
      std::fprintf(stream, " %s \"%s\" pin \"%s\"\n", out ? "->" : "<-", Utf8(p.peerFilter).c_str(), Utf8(p.peerPin).c_str());
      if (!out) continue;  // each connection's type is printed once, at its output
      std::fprintf(stream, "      type %s / %s / %s, format %zu bytes\n", GuidName(p.type.majortype).c_str(),
                  GuidName(p.type.subtype).c_str(), GuidName(p.type.formattype).c_str(), p.type.format.size());
      if (IsWaveFormat(p.type) && p.type.format.size() >= 16)
        std::fprintf(stream, "      %s\n", WaveFields(p.type.format).c_str());
    }
  }
}

void PrintJson(const std::string& file, const std::vector<ListedFilter>& filters) {
  CJsonWriter json(stdout);
  json.BeginObject();
  json.String("file", file);
  json.Key("filters");
  json.BeginArray();
  for (const ListedFilter& f : filters) {
    json.BeginObject();
    json.String("name", Utf8(f.name));
    json.String("clsid", GuidText(f.clsid));
    json.Key("merit");
    // The cast to unsigned long keeps a merit with its top bit set from turning negative in the
    // wider integer. A filter without a merit gets null, which stays distinct from a merit of 0.
    if (f.hasMerit)
      json.Integer((long long)(unsigned long)f.merit);
    else
      json.Null();
    json.Key("pins");
    json.BeginArray();
    for (const ListedPin& p : f.pins) {
      json.BeginObject();
      json.String("id", Utf8(p.id));
      json.String("name", Utf8(p.name));
      json.String("direction", p.direction == PINDIR_OUTPUT ? "out" : "in");
      json.Key("connected_to");
      // Both keys are written as null for an unconnected pin, so a consumer finds them on every
      // pin. The pin's object must be closed before the loop moves on.
      if (!p.connected) {
        json.Null();
        json.Null("media_type");
        json.EndObject();
        continue;
      }
      json.BeginObject();
      json.String("filter", Utf8(p.peerFilter));
      json.String("pin", Utf8(p.peerPin));
      json.EndObject();
      // Two digits per byte in block order, so 55 00 becomes "5500". Unlike the text form, JSON
      // repeats the type at both ends of a connection.
      std::string hex;
      for (BYTE b : p.type.format) hex += Format("%02x", b);
      json.Key("media_type");
      json.BeginObject();
      json.String("major", GuidText(p.type.majortype));
      json.String("subtype", GuidText(p.type.subtype));
      json.String("format_type", GuidText(p.type.formattype));
      json.String("format", hex);
      if (IsWaveFormat(p.type) && p.type.format.size() >= 16) {
        json.Key("wave_format");
        WriteWaveFields(json, p.type.format);
      }
      json.EndObject();
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

int Graph(const std::string& file, const CommandLine& cmd) {
  // Declared before the graph and so destroyed after it: the module must outlast the filter that
  // the graph holds.
  FilterModule module;
  DecodeGraph graph;
  const int ready = SetUpDecodeGraph(file, cmd.json, &module, &graph);
  if (ready != kExitAccepted) return ready;
  // Rendered or not, the graph is printed as the runtime left it.
  const HRESULT hrRender = graph.Render();
  std::vector<ListedFilter> filters;
  const HRESULT hr = ListGraph(graph.Graph(), &filters);
  // A failed listing is reported ahead of a failed render, since there is then nothing to print
  // for either.
  if (FAILED(hr)) {
    ReportFileError(file, cmd.json, "the graph could not be listed (" + HresultText(hr) + ")");
    return kExitGraphFailed;
  }
  // With --json the partial listing is left out and only the error is reported.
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
