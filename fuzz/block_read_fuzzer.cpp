// The block reads against the reads one at a time, on arbitrary bytes, with
// a fuzzed sample capacity, restart times, a length that may lie, faulty
// places in the source (errors, and places where it stops) before and after
// connecting, and bytes that change once the stream is indexed: both give
// the same verdict and facts, the same index entry by entry and the same
// samples byte for byte with the same times, flags and results. The bytes
// may be repeated, so that streams reach past the 64 KiB read-ahead window.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/support/block_read_comparison.h"

namespace {

CPositionalReader::FaultyRange Fault(FuzzedDataProvider& in, LONGLONG size) {
  const LONGLONG at = in.ConsumeIntegralInRange<LONGLONG>(0, size + 8);
  const LONGLONG span = in.ConsumeIntegralInRange<LONGLONG>(1, 2000);
  const HRESULT codes[] = {E_FAIL, S_FALSE, HRESULT(0x8007001E)};
  return CPositionalReader::FaultyRange{at, at + span, codes[in.ConsumeIntegralInRange<int>(0, 2)]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  BlockReadCase c;
  c.lCapacity = in.ConsumeIntegralInRange<LONG>(1, 20000);
  c.rtRestart = in.ConsumeIntegral<int64_t>() % (in.ConsumeBool() ? 1000000000 : INT64_MAX);
  c.rtSecondRestart = in.ConsumeIntegral<int64_t>();
  const int repeats = in.ConsumeIntegralInRange<int>(1, 8);
  const int lengthLie = in.ConsumeIntegralInRange<int>(-3, 3);
  const int faults = in.ConsumeIntegralInRange<int>(0, 2);
  const int laterFaults = in.ConsumeIntegralInRange<int>(0, 2);
  const int changes = in.ConsumeIntegralInRange<int>(0, 3);
  std::vector<uint8_t> params;
  for (int i = 0; i < 4 * (faults + laterFaults) + 3 * changes && in.remaining_bytes() > 0; ++i)
    params.push_back(in.ConsumeIntegral<uint8_t>());
  const std::vector<uint8_t> piece = in.ConsumeRemainingBytes<uint8_t>();
  for (int i = 0; i < repeats; ++i) c.bytes.insert(c.bytes.end(), piece.begin(), piece.end());
  const LONGLONG total = LONGLONG(c.bytes.size());
  // A length that lies by a little, by a window or by all of it.
  const LONGLONG lies[] = {-total, -70000, -3, 0, 3, 70000, total};
  c.llReportedLength = total + lies[lengthLie + 3];

  FuzzedDataProvider faultsIn(params.data(), params.size());
  for (int i = 0; i < faults; ++i) c.faults.push_back(Fault(faultsIn, total));
  for (int i = 0; i < laterFaults; ++i) c.laterFaults.push_back(Fault(faultsIn, total));
  for (int i = 0; i < changes; ++i) {
    const LONGLONG at = faultsIn.ConsumeIntegralInRange<LONGLONG>(0, total);
    c.laterChanges.push_back({at, faultsIn.ConsumeIntegral<uint8_t>()});
  }
  const std::string difference = CompareBlockReads(c);
  FUZZ_CHECK(difference.empty(), "%s", difference.c_str());
  return 0;
}
