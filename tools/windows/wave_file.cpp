#include "tools/windows/wave_file.h"

#include "tools/windows/graph/paths.h"

namespace {
void Put(std::vector<BYTE>* out, ULONG v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(BYTE(v >> (8 * i)));
}
void PutTag(std::vector<BYTE>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }
}  // namespace

bool WriteWaveFile(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& pcm) {
  std::vector<BYTE> file;
  PutTag(&file, "RIFF");
  Put(&file, ULONG(4 + 8 + 16 + 8 + pcm.size()), 4);
  PutTag(&file, "WAVE");
  // The 16-byte PCM record: a plain PCM format has no cbSize.
  PutTag(&file, "fmt ");
  Put(&file, 16, 4);
  Put(&file, format.wFormatTag, 2);
  Put(&file, format.nChannels, 2);
  Put(&file, format.nSamplesPerSec, 4);
  Put(&file, format.nAvgBytesPerSec, 4);
  Put(&file, format.nBlockAlign, 2);
  Put(&file, format.wBitsPerSample, 2);
  PutTag(&file, "data");
  Put(&file, ULONG(pcm.size()), 4);
  file.insert(file.end(), pcm.begin(), pcm.end());
  return WriteFileBytes(WindowsPath(path), file);
}
