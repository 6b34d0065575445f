/*
 * Explains a failed connection by probing the source again through its reader.
 */
#include "tools/windows/connection_refusal.h"

#include "tools/hresult_name.h"
#include "tools/stream_report.h"
#include "tools/windows/graph/stream_reference.h"

std::string ConnectionRefusal(IAsyncReader* pReader, HRESULT hrConnect, bool* pRefused) {
  StreamFacts facts;
  ProbeReport report = {};
  *pRefused = false;
  // Only VFW_E_TYPE_NOT_ACCEPTED counts as a refusal; without a reader, or with another result,
  // the text gives the connection's own code.
  if (pReader != nullptr && ReadStreamReference(pReader, &facts, nullptr, &report) == VFW_E_TYPE_NOT_ACCEPTED) {
    *pRefused = true;
    const std::string reason = RefusalReason(report, pReader);
    return reason.empty() ? "the filter refused the connection" : reason;
  }
  return "the connection failed (" + HresultText(hrConnect) + ")";
}
