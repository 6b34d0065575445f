/*
 * Builds a 44-byte header in memory with both sizes zero, then seeks back to fill them once the
 * PCM length is known, so out must be seekable.
 */
#include "tools/windows/wave_file.h"

#include <vector>

namespace {

// Low byte first, as RIFF needs: 0x1234 in 2 bytes gives 34 12.
void Put(std::vector<BYTE>* out, ULONG v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(BYTE(v >> (8 * i)));
}
void PutTag(std::vector<BYTE>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

bool Write(FILE* out, const std::vector<BYTE>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Where the two sizes sit in the header.
const long kRiffSizeAt = 4;
// 12 bytes of RIFF/WAVE, 24 of fmt chunk, 4 of data tag; changing the header moves it.
const long kDataSizeAt = 40;

}  // namespace

bool BeginWaveFile(FILE* out, const WAVEFORMATEX& format) {
  std::vector<BYTE> header;
  PutTag(&header, "RIFF");
  Put(&header, 0, 4);
  PutTag(&header, "WAVE");
  // The 16-byte PCM record: a plain PCM format has no cbSize.
  PutTag(&header, "fmt ");
  Put(&header, 16, 4);
  Put(&header, format.wFormatTag, 2);
  Put(&header, format.nChannels, 2);
  Put(&header, format.nSamplesPerSec, 4);
  Put(&header, format.nAvgBytesPerSec, 4);
  Put(&header, format.nBlockAlign, 2);
  Put(&header, format.wBitsPerSample, 2);
  PutTag(&header, "data");
  Put(&header, 0, 4);
  return Write(out, header);
}

bool FinishWaveFile(FILE* out, unsigned long long cbPcm) {
  if (cbPcm > kMaxWavePcmBytes) return false;
  std::vector<BYTE> riffSize, dataSize;
  // The RIFF size omits its own tag and size field: 44 - 8 = 36, so 1000 PCM bytes give 1036.
  Put(&riffSize, ULONG(36 + cbPcm), 4);
  Put(&dataSize, ULONG(cbPcm), 4);
  return std::fseek(out, kRiffSizeAt, SEEK_SET) == 0 && Write(out, riffSize) &&
         std::fseek(out, kDataSizeAt, SEEK_SET) == 0 && Write(out, dataSize) && std::fflush(out) == 0;
}
