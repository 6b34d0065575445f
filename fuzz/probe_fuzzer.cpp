// The probe on arbitrary bytes: it must accept exactly where the first
// frame header is, refuse for a reason the bytes bear out, hand back every
// reader reference it took, and not read again once it has accepted.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/stream_checks.h"
#include "parser/mpeg_audio_stream.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/memory_source.h"
#include "tests/support/memory_reader_source.h"

namespace {

AM_MEDIA_TYPE StreamType() {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1Audio;
  return mt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<CMemorySource> pSource;
  pSource.Attach(CMemorySource::Create(std::vector<BYTE>(data, data + size)));
  pSource->RecordReads(false);
  {
    CMemoryReaderSource readers(pSource.Get());
    const ULONG refsBefore = pSource->RefCount();
    CMpegAudioStream stream(&readers);
    const AM_MEDIA_TYPE mt = StreamType();
    const HRESULT hr = stream.CheckInputType(&mt);
    FUZZ_CHECK(hr == S_OK || hr == VFW_E_TYPE_NOT_ACCEPTED, "CheckInputType gave %08x",
               unsigned(hr));
    FUZZ_CHECK(pSource->RefCount() == refsBefore, "probe kept %u reader references",
               unsigned(pSource->RefCount() - refsBefore));
    if (hr == S_OK) {
      fuzzcheck::CheckAcceptedProbe(data, size, stream);
      const int reads = pSource->GetCounts().syncRead;
      FUZZ_CHECK(stream.CheckInputType(&mt) == S_OK, "an accepted stream refused the second time");
      FUZZ_CHECK(pSource->GetCounts().syncRead == reads, "probed again while accepted");
    } else {
      FUZZ_CHECK(!stream.IsStreamAccepted(), "refused but marked accepted");
      fuzzcheck::CheckRefusedProbe(data, size, stream);
    }
  }
  return 0;
}
