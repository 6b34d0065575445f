#include "tools/windows/connection_refusal.h"

#include <cstdio>

#include "tests/windows/graph/harness/stream_reference.h"
#include "tools/stream_report.h"

std::string ConnectionRefusal(IAsyncReader* pReader, HRESULT hrConnect) {
  StreamFacts facts;
  ProbeReport report = {};
  if (pReader != nullptr &&
      ReadStreamReference(pReader, &facts, nullptr, &report) == VFW_E_TYPE_NOT_ACCEPTED) {
    const std::string reason = RefusalReason(report);
    return reason.empty() ? "the filter refused the connection" : reason;
  }
  char text[80];
  std::snprintf(text, sizeof text, "the connection failed (0x%08lX)", (unsigned long)hrConnect);
  return text;
}
