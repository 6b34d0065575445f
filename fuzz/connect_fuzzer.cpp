// Connecting on arbitrary bytes: probe, then the index scan. A built index
// must tile the stream, a disconnection must free it and clear the state,
// and no reader reference may stay behind.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/stream_checks.h"
#include "parser/mpeg_audio_stream.h"
#include "baseclasses/com_ptr.h"
#include "tests/support/memory_source.h"
#include "tests/support/memory_reader_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComPtr<CMemorySource> pSource;
  pSource.Attach(CMemorySource::Create(std::vector<BYTE>(data, data + size)));
  pSource->RecordReads(false);
  {
    CMemoryReaderSource readers(pSource.Get());
    const ULONG refsBefore = pSource->RefCount();
    CMpegAudioStream stream(&readers);
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_MPEG1Audio;
    if (stream.CheckInputType(&mt) == S_OK) {
      FUZZ_CHECK(stream.EnsureFrameIndex(), "an accepted stream was not indexed");
      FUZZ_CHECK(stream.IsIndexBuilt(), "index not marked built");
      fuzzcheck::CheckIndex(data, size, stream);
      FUZZ_CHECK(!stream.EnsureFrameIndex(), "indexed twice in one connection");
      stream.BreakConnect(PINDIR_INPUT);
      FUZZ_CHECK(stream.Index().Empty() && !stream.IsIndexBuilt() &&
                     !stream.IsStreamAccepted() && stream.Cursor() == CFrameIndex::kNoFrame,
                 "disconnection left stream state behind");
    } else {
      FUZZ_CHECK(!stream.EnsureFrameIndex(), "indexed a refused stream");
    }
    FUZZ_CHECK(pSource->RefCount() == refsBefore, "connection kept %u reader references",
               unsigned(pSource->RefCount() - refsBefore));
  }
  return 0;
}
