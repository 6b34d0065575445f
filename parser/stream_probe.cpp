#include <cstring>

#include "parser/free_format.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/read_ahead.h"
#include "parser/wrapping.h"

HRESULT CMpegAudioStream::CheckInputType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == NULL) return E_POINTER;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) ||
      !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio))
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (m_bStreamAccepted) return S_OK;  // probed once per connection
  if (ProbeStream() != 0) return VFW_E_TYPE_NOT_ACCEPTED;
  m_bStreamAccepted = 1;
  return S_OK;
}

int CMpegAudioStream::ProbeStream() {
  IAsyncReader* pReader = NULL;
  const HRESULT hr = TakeReader(&pReader);
  if (FAILED(hr)) return Refuse(ProbeVerdict::kNoReader, 0, hr);
  const int result = Probe(pReader);
  ReleaseReader(pReader);
  return result;
}

int CMpegAudioStream::Refuse(ProbeVerdict verdict, LONGLONG llPosition, HRESULT hr) {
  m_LastProbe = ProbeReport{verdict, llPosition, hr};
  return 1;
}

int CMpegAudioStream::Probe(IAsyncReader* pReader) {
  LONGLONG total = 0;
  HRESULT hr = ReaderLength(pReader, &total);
  // Without a length the trailer position means nothing: refuse.
  if (FAILED(hr)) return Refuse(ProbeVerdict::kLengthFailed, 0, hr);
  m_StreamInfo.llDataEnd = total;
  m_llSourceLength = total;

  // The start and the ID3v2 size bytes are read one byte per call. A read
  // that does not deliver its byte leaves nothing to decide on: refuse.
  BYTE start[10] = {};
  static const LONGLONG kStartBytes[] = {0, 1, 2, 3};
  static const LONGLONG kTagSizeBytes[] = {6, 7, 8, 9};
  for (LONGLONG pos : kStartBytes) {
    hr = ReaderRead(pReader, pos, 1, &start[pos]);
    if (hr != S_OK) return Refuse(ProbeVerdict::kStartUnreadable, pos, hr);
  }
  LONGLONG searchStart = 0;
  if (start[0] == 'I' && start[1] == 'D' && start[2] == '3') {
    for (LONGLONG pos : kTagSizeBytes) {
      hr = ReaderRead(pReader, pos, 1, &start[pos]);
      if (hr != S_OK) return Refuse(ProbeVerdict::kStartUnreadable, pos, hr);
    }
    // Each size byte is taken whole; the size excludes the 10-byte tag header.
    LONGLONG size = 0;
    for (int i = 6; i < 10; ++i) size = size * 128 + start[i];
    searchStart = 10 + size;
  }

  FrameHeader word = 0;
  LONGLONG p = searchStart;
  bool found = false;
  // The search positions come from the bytes read ahead.
  CReadAhead source(pReader, total, m_bBlockReads);
  for (LONG i = 0; i < kSearchPositions && !found; ++i) {
    p = WrapAdd(searchStart, i);
    BYTE bytes[4];
    hr = source.Read(p, 4, bytes);
    if (hr == S_FALSE) return Refuse(ProbeVerdict::kSourceEnded, p, hr);
    if (FAILED(hr)) continue;  // an unreadable position holds no header
    word = MakeFrameHeader(bytes);
    if ((word & 0xFFFFFF00) == 0x00000100) return Refuse(ProbeVerdict::kStartCode, p, S_OK);
    if ((word & 0xFFF00000) == 0xFFF00000 && ((word >> 17) & 3) == 0)
      return Refuse(ProbeVerdict::kAdtsHeader, p, S_OK);
    found = IsValidFrameHeader(word) != FALSE;
  }
  if (!found) return Refuse(ProbeVerdict::kNoFrameHeader, searchStart, S_OK);

  m_StreamInfo.llDataStart = p;
  hr = ReaderRead(pReader, WrapSub(total, kTrailerSize), kTrailerSize, m_Trailer);
  if (hr == S_OK && std::memcmp(m_Trailer, "TAG", 3) == 0)
    m_StreamInfo.llDataEnd = WrapSub(total, kTrailerSize);
  m_lFreeFormatSize = 0;
  if (HeaderIsFreeFormat(word)) {
    // The frames can be measured only by the size the next headers show.
    if (!FindFreeFormatSize(&source, p, word, &m_lFreeFormatSize))
      return Refuse(ProbeVerdict::kFreeFormatUnconfirmed, p, S_OK);
    m_FreeFormatHeader = word;
  }
  // A header frame first is the stream's facts, not its audio.
  TakeHeaderFrame(source, word);
  m_StreamInfo.bLowSamplingFreq = HeaderLsf(word);
  m_StreamInfo.nSampleRate = HeaderSampleRate(word);
  m_StreamInfo.nChannelCount = HeaderChannelCount(word);
  m_LastProbe = ProbeReport{ProbeVerdict::kAccepted, p, S_OK};
  return 0;
}
