#include "parser/media_format.h"
#include "parser/mpeg_audio_stream.h"
#include "platform/base/media_type.h"

HRESULT CMpegAudioStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (pMediaType == NULL) return E_POINTER;
  BYTE record[kFormatRecordSize];
  BuildFormatRecord(m_StreamInfo, record);
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_ZarventMpegLayer3);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  // A type without its format block is no answer: report the lack of memory.
  if (!pMediaType->SetFormat(record, kFormatRecordSize)) return E_OUTOFMEMORY;
  return S_OK;
}
