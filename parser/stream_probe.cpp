#include <cstring>

#include "parser/free_format.h"
#include "parser/mpeg_audio_stream.h"
#include "parser/probe_candidates.h"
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
  return RefuseAs(ProbeReport{verdict, llPosition, hr});
}

int CMpegAudioStream::RefuseAs(const ProbeReport& report) {
  m_LastProbe = report;
  return 1;
}

int CMpegAudioStream::Probe(IAsyncReader* pReader) {
  LONGLONG total = 0;
  HRESULT hr = ReaderLength(pReader, &total);
  // Without a length the trailer position means nothing: refuse.
  if (FAILED(hr)) return Refuse(ProbeVerdict::kLengthFailed, 0, hr);
  m_StreamInfo.llDataEnd = total;
  m_llSourceLength = total;
  m_TrailingTags = TrailingTags{total, -1, -1, -1, 0, -1, -1};

  // The start and the ID3v2 size bytes are read one byte per call. A read
  // that does not deliver its byte leaves nothing to decide on: refuse.
  BYTE start[10] = {};
  static const LONGLONG kStartBytes[] = {0, 1, 2, 3};
  static const LONGLONG kTagSizeBytes[] = {6, 7, 8, 9};
  for (LONGLONG pos : kStartBytes) {
    hr = ReaderRead(pReader, pos, 1, &start[pos]);
    if (hr != S_OK) return Refuse(ProbeVerdict::kStartUnreadable, pos, hr);
  }
  const bool bTag = start[0] == 'I' && start[1] == 'D' && start[2] == '3';
  if (bTag) {
    for (LONGLONG pos : kTagSizeBytes) {
      hr = ReaderRead(pReader, pos, 1, &start[pos]);
      if (hr != S_OK) return Refuse(ProbeVerdict::kStartUnreadable, pos, hr);
    }
  }

  // The search positions, and the frames that confirm a candidate, come
  // from the bytes read ahead.
  CReadAhead source(pReader, total, m_bBlockReads);
  CFrameDataEnd dataEnd(pReader, total, m_Trailer);
  const LONGLONG searchStart = bTag ? SearchStart(source, start) : 0;
  m_lFreeFormatSize = 0;
  const ProbeReport found = SearchFirstFrame(source, dataEnd, searchStart);
  if (found.verdict != ProbeVerdict::kAccepted) {
    m_StreamInfo.llDataEnd = total;  // a refusal keeps the length
    return RefuseAs(found);
  }
  const FrameHeader word = found.header;
  m_StreamInfo.llDataStart = found.llPosition;
  m_StreamInfo.llDataEnd = dataEnd.Get();
  m_TrailingTags = dataEnd.Tags();
  if (HeaderIsFreeFormat(word)) m_FreeFormatHeader = word;
  // A header frame first is the stream's facts, not its audio.
  TakeHeaderFrame(source, word);
  m_StreamInfo.bLowSamplingFreq = HeaderLsf(word);
  m_StreamInfo.nSampleRate = HeaderSampleRate(word);
  m_StreamInfo.nChannelCount = HeaderChannelCount(word);
  m_LastProbe = ProbeReport{ProbeVerdict::kAccepted, found.llPosition, S_OK};
  return 0;
}

// Each size byte is taken whole; the size excludes the 10-byte tag header.
// An ID3v2.4 tag may close with a 10-byte footer ("3DI", the header's
// version and size): the search starts after it. The footer is told by its
// own bytes, read through the window the search fills there anyway, so the
// flags byte needs no read of its own.
LONGLONG CMpegAudioStream::SearchStart(CReadAhead& source, const BYTE* start) const {
  LONGLONG size = 0;
  for (int i = 6; i < 10; ++i) size = size * 128 + start[i];
  const LONGLONG tagEnd = 10 + size;
  if (start[3] != 4) return tagEnd;
  BYTE footer[10];
  if (source.Read(tagEnd, 10, footer) != S_OK || std::memcmp(footer, "3DI", 3) != 0 || footer[3] != 4 ||
      std::memcmp(footer + 6, start + 6, 4) != 0)
    return tagEnd;
  return tagEnd + 10;
}

ProbeReport CMpegAudioStream::SearchFirstFrame(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llSearchStart) {
  for (LONG i = 0; i < kSearchPositions; ++i) {
    const LONGLONG p = WrapAdd(llSearchStart, i);
    BYTE bytes[4];
    const HRESULT hr = source.Read(p, 4, bytes);
    if (hr == S_FALSE) return ProbeReport{ProbeVerdict::kSourceEnded, p, hr};
    if (FAILED(hr)) continue;  // an unreadable position holds no header
    // Other formats are told by their first bytes, whatever header-like
    // words follow; an MP4 file by the box type after its first box's size.
    OtherFormat other = OtherFormat::kNone;
    if (i == 0) other = FormatOpenedBy(bytes);
    if (i == 4 && IsMp4BoxType(bytes)) other = OtherFormat::kMp4;
    if (other == OtherFormat::kRiffWave) {
      bool bWave = false;
      // A WAVE file of MPEG Layer-3 plays the frames of its data chunk.
      if (IsMpegLayer3Wave(source, p, &bWave) || !bWave) other = OtherFormat::kNone;
    }
    if (other != OtherFormat::kNone) return ProbeReport{ProbeVerdict::kOtherFormat, llSearchStart, S_OK, other};
    const FrameHeader word = MakeFrameHeader(bytes);
    const ProbeVerdict verdict = JudgeCandidate(source, dataEnd, p, word, i == 0);
    if (verdict != ProbeVerdict::kNotRun) return ProbeReport{verdict, p, S_OK, OtherFormat::kNone, word};
  }
  return ProbeReport{ProbeVerdict::kNoFrameHeader, llSearchStart, S_OK};
}

ProbeVerdict CMpegAudioStream::JudgeCandidate(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG p,
                                              FrameHeader word, bool bAtStart) {
  constexpr ProbeVerdict kJunk = ProbeVerdict::kNotRun;
  if ((word & 0xFFFFFF00) == 0x00000100) {
    // A system or video stream opens with a pack or sequence header.
    const BYTE code = BYTE(word & 0xFF);
    const bool bOpens = code == 0xBA || code == 0xB3;
    return bOpens && (bAtStart || SystemHeaderConfirmed(source, p, code)) ? ProbeVerdict::kStartCode : kJunk;
  }
  if ((word & 0xFFF60000) == 0xFFF00000) return AdtsConfirmed(source, p) ? ProbeVerdict::kAdtsHeader : kJunk;
  if (IsOtherLayerHeader(word))
    return ChainConfirms(source, dataEnd, p, word, OtherLayerFrameOf) ? ProbeVerdict::kOtherLayer : kJunk;
  if (!IsValidFrameHeader(word)) return kJunk;
  if (!HeaderIsFreeFormat(word))
    return ChainConfirms(source, dataEnd, p, word, LayerIIIFrameOf) ? ProbeVerdict::kAccepted : kJunk;
  // Free-format frames are measured by the distance to the next header,
  // which looks up to the end of the frame data.
  m_StreamInfo.llDataEnd = dataEnd.Get();
  if (FindFreeFormatSize(&source, p, word, &m_lFreeFormatSize)) return ProbeVerdict::kAccepted;
  m_lFreeFormatSize = 0;
  return kJunk;
}
