// A whole native run on arbitrary bytes: memory source -> filter ->
// recording sink, with a fuzzed buffer size and count from the source's
// allocator and a fuzzed seek position, sought while running after the
// first end of stream and again while stopped. The index must tile the
// stream; every delivered sample must hold whole frames equal to the source
// from the frame of its restart on, with presentation times from 0 after
// each restart; each completed run ends with exactly one end of stream;
// nothing may hang, and everything must be released.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "filter/mpeg_audio_parser.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/stream_checks.h"
#include "platform/linux/memory_allocator.h"
#include "tests/reliability/delivery_check.h"
#include "tests/reliability/frame_match.h"
#include "tests/support/graph_chain.h"
#include "tests/support/graph_release_check.h"
#include "tests/support/memory_source.h"
#include "tests/support/recording_sink.h"
#include "tests/support/references.h"

namespace {

// Far beyond what a run of the largest input takes; reaching it is a hang.
constexpr DWORD kRunBoundMs = 5000;

void PlayAndSeek(const std::vector<BYTE>& bytes, LONG cbBuffer, LONG cBuffers, REFERENCE_TIME seek) {
  CGraphChain chain(&CMpegAudioParser::CreateInstance);
  FUZZ_CHECK(chain.IsValid(), "no filter");
  CMemorySource* pSource = CMemorySource::Create(bytes);
  pSource->RecordReads(false);
  pSource->GrantBuffers(cbBuffer, cBuffers);
  CRecordingSink* pSink = CRecordingSink::Create();

  const HRESULT hr = chain.ConnectSource(pSource);
  FUZZ_CHECK(hr == S_OK || hr == VFW_E_TYPE_NOT_ACCEPTED, "connecting gave %08x", unsigned(hr));
  if (hr == S_OK) {
    const CMpegAudioStream& stream = static_cast<CMpegAudioParser*>(chain.Object())->Stream();
    fuzzcheck::CheckIndex(bytes.data(), bytes.size(), stream);
    FUZZ_CHECK(chain.ConnectSink(pSink) == S_OK, "the sink did not connect");

    FUZZ_CHECK(chain.RunToEnd(kRunBoundMs, 1), "the first run did not end");
    FUZZ_CHECK(chain.SeekTo(seek) == S_OK, "seeking while running failed");
    FUZZ_CHECK(pSink->WaitForEndOfStream(2, kRunBoundMs), "the run after the seek did not end");
    FUZZ_CHECK(chain.Stop() == S_OK, "stop failed");
    FUZZ_CHECK(chain.SeekTo(seek) == S_OK, "seeking while stopped failed");
    FUZZ_CHECK(chain.RunToEnd(kRunBoundMs, 3), "the run after the stopped seek did not end");
    FUZZ_CHECK(chain.Stop() == S_OK, "stop failed");

    const CFrameMatcher frames(bytes, stream.Index());
    const DeliveryReport report = CheckDelivery(*pSink, frames, false);
    FUZZ_CHECK(report.error.empty(), "%s", report.error.c_str());
    FUZZ_CHECK(report.endOfStreams == 3, "%d ends of stream for three runs", report.endOfStreams);
    FUZZ_CHECK(report.restarts == 3, "%d restarts, three expected", report.restarts);
  }
  chain.Teardown();
  FUZZ_CHECK(chain.FilterDestroyed(), "the filter outlived its last reference");
  FUZZ_CHECK(pSource->RefCount() == 1 && pSink->RefCount() == 1, "source or sink references kept");
  DropReference(pSource);
  DropReference(pSink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const LONG cbBuffer = input.ConsumeIntegralInRange<LONG>(1, 12000);
  const LONG cBuffers = input.ConsumeIntegralInRange<LONG>(1, 4);
  const REFERENCE_TIME seek = input.ConsumeIntegral<int64_t>();
  const std::vector<BYTE> bytes = input.ConsumeRemainingBytes<BYTE>();

  const CReleaseCheck check;
  PlayAndSeek(bytes, cbBuffer, cBuffers, seek);
  FUZZ_CHECK(check.Leftovers().empty(), "%s", check.Leftovers().c_str());
  FUZZ_CHECK(NativeAllocatorOutstandingSamples() == 0, "samples not returned to their allocator");
  return 0;
}
