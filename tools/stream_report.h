// What the native tool and zarvent.exe both say about a stream: why the
// probe refused it, its facts as JSON, and the refusal itself.
#pragma once

#include <string>

#include "parser/mpeg_audio_stream.h"
#include "tools/index_summary.h"
#include "tools/json.h"

// Why the probe refused, in words; empty when the report is no refusal
// (each tool says that its own way).
std::string RefusalReason(const ProbeReport& report);
// The same, but a file that is plainly another format (container_signature.h)
// is named as such: "a RIFF WAVE file, not MPEG audio". pReader: the source
// the probe read.
std::string RefusalReason(const ProbeReport& report, IAsyncReader* pReader);
// "MPEG-1", "MPEG-2" or "MPEG-2.5", from the facts the probe recorded.
const char* MpegVersionName(const StreamInfo& info);
// "MPEG-1", "MPEG-2" or "MPEG-2.5", from a header's version bits.
const char* HeaderVersionName(FrameHeader h);
// How much the "stream" object says: the probe's facts; with the duration
// (index and play); and the index's facts when given, with the duration's
// source and what a host sees as it connects ("at_connect").
enum class StreamFactsDetail { kProbe, kWithDuration };
// Writes the "stream" object (the value; the caller writes its key).
void WriteStreamFacts(CJsonWriter& json, const StreamInfo& info, StreamFactsDetail detail,
                      const IndexFacts* pIndex = nullptr);
// Opens a report of an accepted file: {"file", "accepted": true, "stream",
// the caller writing the rest and closing the object.
void BeginAcceptedReport(CJsonWriter& json, const std::string& file, const StreamInfo& info,
                         StreamFactsDetail detail, const IndexFacts* pIndex = nullptr);
// Writes the index's gaps (the value): [{"position": P, "bytes": N}, ...],
// [] for none.
void WriteGaps(CJsonWriter& json, const CMpegAudioStream& stream);
// One line a gap, "INDENTat byte P: N bytes", for the text reports; at
// most the first 100, and a count of the rest (a hostile file can hold
// millions).
void PrintGapPositions(const CMpegAudioStream& stream, const char* indent);
// "1 (3000 bytes skipped)", "0 (0 bytes skipped)".
std::string GapsText(const IndexFacts& facts);
// {"file", "accepted": false, "reason"}, or the same in words.
void PrintRefusal(const std::string& file, bool json, const std::string& reason);
