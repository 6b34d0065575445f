#include "parser/media_format.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/wrapping.h"
#include "baseclasses/media_type.h"

StreamInfo CMpegAudioStream::TypeInfoNow() const {
  // The bytes of the index's gaps carry no playing time: the byte rate and
  // the block size count the frames' bytes only.
  StreamInfo info = m_Facts.info;
  info.llDataEnd = WrapSub(info.llDataEnd, m_Gaps.SkippedBytes());
  return info;
}

// Position 0 is the 19-byte record, position 1 the 30-byte Layer-3 record
// for the same stream: decoders take the first they can open.
HRESULT CMpegAudioStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  if (pMediaType == NULL) return E_POINTER;
  const StreamInfo info = m_bIndexBuilt ? m_TypeInfo : TypeInfoNow();
  BYTE record[kLayer3RecordSize];
  ULONG size = kFormatRecordSize;
  if (iPosition == 0) {
    BuildFormatRecord(info, record);
  } else {
    BuildLayer3Record(info, record);
    size = kLayer3RecordSize;
  }
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_ZarventMpegLayer3);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  // A type without its format block is no answer: report the lack of memory.
  if (!pMediaType->SetFormat(record, size)) return E_OUTOFMEMORY;
  return S_OK;
}
