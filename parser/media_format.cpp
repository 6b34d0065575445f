#include "parser/media_format.h"

#include "parser/mpeg_audio_stream.h"
#include "parser/wrapping.h"

const GUID MEDIASUBTYPE_ZarventMpegLayer3 = {
    0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

ULONG AverageBytesPerSecond(LONGLONG llDataEnd, REFERENCE_TIME rtDuration) {
  if (rtDuration <= 0) return 0;
  return ULONG(uint64_t(WrapMul(llDataEnd, 10000000) / rtDuration));
}

namespace {
void Put16(BYTE* p, ULONG v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
void Put32(BYTE* p, ULONG v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
}  // namespace

WORD Layer3BlockSize(const StreamInfo& info) {
  if (info.nSampleRate <= 0 || info.llDataEnd <= info.llDataStart) return 0;
  if (info.rtDuration <= 0) return 0;
  // The frame data over the duration is the stream's byte rate; times one
  // frame's samples over the sample rate, the bytes of one frame. In one
  // quotient: truncating the byte rate first would make 417-byte frames
  // 416.99.
  const double samplesPerFrame = info.bLowSamplingFreq ? 576.0 : 1152.0;
  const double bytesPerFrame = double(info.llDataEnd - info.llDataStart) * samplesPerFrame * 1e7 /
                               (double(info.rtDuration) * double(info.nSampleRate));
  return bytesPerFrame >= 65535.0 ? WORD(0xFFFF) : WORD(bytesPerFrame);
}

namespace {
// The 18 bytes of the WAVEFORMATEX that both records begin with; only
// cbSize differs between them.
void PutWaveFormat(const StreamInfo& info, WORD cbSize, BYTE* record) {
  Put16(record + 0, kWaveFormatMpegLayer3);
  Put16(record + 2, ULONG(info.nChannelCount));
  Put32(record + 4, ULONG(info.nSampleRate));
  Put32(record + 8, AverageBytesPerSecond(info.llDataEnd, info.rtDuration));
  Put16(record + 12, 4);   // nBlockAlign
  Put16(record + 14, 16);  // wBitsPerSample
  Put16(record + 16, cbSize);
}
}  // namespace

void BuildFormatRecord(const StreamInfo& info, BYTE record[kFormatRecordSize]) {
  PutWaveFormat(info, 1, record);  // cbSize: the extra byte
  record[18] = kFormatExtraByte;
}

void BuildLayer3Record(const StreamInfo& info, BYTE record[kLayer3RecordSize]) {
  PutWaveFormat(info, MPEGLAYER3_WFX_EXTRA_BYTES, record);
  Put16(record + 18, MPEGLAYER3_ID_MPEG);
  // Padding off, as the decoders that need this record were measured to
  // take it; they read each frame's own padding bit from its header.
  Put32(record + 20, MPEGLAYER3_FLAG_PADDING_OFF);
  Put16(record + 24, Layer3BlockSize(info));
  Put16(record + 26, 1);  // nFramesPerBlock: each block is one frame
  Put16(record + 28, kLayer3CodecDelay);
}

// The output type needs no check of its own here: the output pin takes
// exactly the types GetMediaType offers.
HRESULT CMpegAudioStream::CheckTransform(const AM_MEDIA_TYPE* pmtIn, const AM_MEDIA_TYPE* /* output type */) {
  const HRESULT hr = CheckInputType(pmtIn);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CMpegAudioStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == NULL) return E_POINTER;
  pProps->cBuffers = kRequestBuffers;
  pProps->cbBuffer = kRequestBufferSize;
  pProps->cbAlign = kRequestAlign;
  pProps->cbPrefix = kRequestPrefix;
  if (pAlloc == NULL) return S_OK;
  ALLOCATOR_PROPERTIES request = *pProps;
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = pAlloc->SetProperties(&request, &granted);
  if (FAILED(hr)) return hr;
  if (granted.cBuffers < kRequestBuffers || granted.cbBuffer < kRequestBufferSize) return E_FAIL;
  return S_OK;
}
