// What the native tool and zarvent.exe both say about a stream: why the
// probe refused it, its facts as JSON, and the refusal itself.
#pragma once

#include <string>

#include "parser/mpeg_audio_stream.h"

// Why the probe refused, in words; empty when the report is no refusal
// (each tool says that its own way).
std::string RefusalReason(const ProbeReport& report);
// The "stream" object; with the duration for the index and play.
std::string StreamFactsJson(const StreamInfo& info, bool withDuration);
// {"file", "accepted": false, "reason"}, or the same in words.
void PrintRefusal(const std::string& file, bool json, const std::string& reason);
