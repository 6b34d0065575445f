#include "parser/stream_probe.h"

#include <cstring>

#include "parser/free_format.h"
#include "parser/id3_size.h"
#include "parser/probe_candidates.h"
#include "parser/read_ahead.h"
#include "parser/wrapping.h"

namespace {

// A pack or sequence header opens with the start code prefix 00 00 01.
constexpr FrameHeader kStartCodePrefixMask = 0xFFFFFF00u;
constexpr FrameHeader kStartCodePrefix = 0x00000100u;
// ADTS: the 12-bit sync and layer 00 (the version bit and protection free).
constexpr FrameHeader kAdtsSyncLayerMask = 0xFFF60000u;
constexpr FrameHeader kAdtsSyncLayer = 0xFFF00000u;

}  // namespace

ProbeResult CStreamProbe::Run(const StreamFacts& previous) {
  m_Facts = previous;
  const auto refuse = [this](ProbeVerdict verdict, LONGLONG llPosition, HRESULT hr) {
    return ProbeResult{ProbeReport{verdict, llPosition, hr}, m_Facts};
  };
  LONGLONG total = 0;
  LONGLONG available = 0;
  HRESULT hr = m_pReader->Length(&total, &available);
  // Without a length the trailer position means nothing: refuse.
  if (FAILED(hr)) return refuse(ProbeVerdict::kLengthFailed, 0, hr);
  m_Facts.info.llDataEnd = total;
  m_Facts.llSourceLength = total;
  m_Facts.trailingTags = TrailingTags{total, -1, -1, -1, 0, -1, -1};

  // The start and the ID3v2 size bytes are read one byte per call. A read
  // that does not deliver its byte leaves nothing to decide on: refuse.
  BYTE start[10] = {};
  static const LONGLONG kStartBytes[] = {0, 1, 2, 3};
  static const LONGLONG kTagSizeBytes[] = {6, 7, 8, 9};
  for (LONGLONG pos : kStartBytes) {
    hr = m_pReader->SyncRead(pos, 1, &start[pos]);
    if (hr != S_OK) return refuse(ProbeVerdict::kStartUnreadable, pos, hr);
  }
  const bool bTag = start[0] == 'I' && start[1] == 'D' && start[2] == '3';
  if (bTag) {
    for (LONGLONG pos : kTagSizeBytes) {
      hr = m_pReader->SyncRead(pos, 1, &start[pos]);
      if (hr != S_OK) return refuse(ProbeVerdict::kStartUnreadable, pos, hr);
    }
  }

  // The search positions, and the frames that confirm a candidate, come
  // from the bytes read ahead.
  CReadAhead source(m_pReader, total, m_bBlockReads);
  // A source still growing has no end to read yet: a read there would wait
  // for the whole file.
  CFrameDataEnd dataEnd(m_pReader, total, m_Facts.trailer, available >= total);
  const LONGLONG searchStart = bTag ? SearchStart(source, start) : 0;
  m_Facts.freeFormat.lSize = 0;
  const ProbeReport found = SearchFirstFrame(source, dataEnd, searchStart);
  if (found.verdict != ProbeVerdict::kAccepted) {
    m_Facts.info.llDataEnd = total;  // a refusal keeps the length
    return ProbeResult{found, m_Facts};
  }
  const FrameHeader word = found.header;
  m_Facts.info.llDataStart = found.llPosition;
  m_Facts.info.llDataEnd = dataEnd.Get();
  m_Facts.trailingTags = dataEnd.Tags();
  if (HeaderIsFreeFormat(word)) m_Facts.freeFormat.header = word;
  // A header frame first is the stream's facts, not its audio.
  TakeHeaderFrame(source, word);
  m_Facts.info.bLowSamplingFreq = HeaderLsf(word);
  m_Facts.info.nSampleRate = HeaderSampleRate(word);
  m_Facts.info.nChannelCount = HeaderChannelCount(word);
  return ProbeResult{ProbeReport{ProbeVerdict::kAccepted, found.llPosition, S_OK}, m_Facts};
}

// The size excludes the 10-byte tag header; each size byte is taken whole
// (Id3v2TagSize's reading for the probe). An ID3v2.4 tag may close with a
// 10-byte footer ("3DI", the header's version and size): the search starts
// after it. The footer is told by its own bytes, read through the window
// the search fills there anyway, so the flags byte needs no read of its own.
LONGLONG CStreamProbe::SearchStart(CReadAhead& source, const BYTE* start) const {
  const LONGLONG tagEnd = 10 + Id3v2TagSize(start + 6, Id3v2SizeReading::kProbe);
  if (start[3] != 4) return tagEnd;
  BYTE footer[10];
  if (source.Read(tagEnd, 10, footer) != S_OK || std::memcmp(footer, "3DI", 3) != 0 || footer[3] != 4 ||
      std::memcmp(footer + 6, start + 6, 4) != 0)
    return tagEnd;
  return tagEnd + 10;
}

ProbeReport CStreamProbe::SearchFirstFrame(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG llSearchStart) {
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

ProbeVerdict CStreamProbe::JudgeCandidate(CReadAhead& source, CFrameDataEnd& dataEnd, LONGLONG p,
                                          FrameHeader word, bool bAtStart) {
  constexpr ProbeVerdict kJunk = ProbeVerdict::kNotRun;
  if ((word & kStartCodePrefixMask) == kStartCodePrefix) {
    // A system or video stream opens with a pack or sequence header.
    const BYTE code = BYTE(word & 0xFF);
    const bool bOpens = code == 0xBA || code == 0xB3;
    return bOpens && (bAtStart || SystemHeaderConfirmed(source, p, code)) ? ProbeVerdict::kStartCode : kJunk;
  }
  if ((word & kAdtsSyncLayerMask) == kAdtsSyncLayer)
    return AdtsConfirmed(source, p) ? ProbeVerdict::kAdtsHeader : kJunk;
  if (IsOtherLayerHeader(word))
    return ChainConfirms(source, dataEnd, p, word, OtherLayerFrameOf) ? ProbeVerdict::kOtherLayer : kJunk;
  if (!IsValidFrameHeader(word)) return kJunk;
  if (!HeaderIsFreeFormat(word))
    return ChainConfirms(source, dataEnd, p, word, LayerIIIFrameOf) ? ProbeVerdict::kAccepted : kJunk;
  // Free-format frames are measured by the distance to the next header,
  // which looks up to the end of the frame data.
  m_Facts.info.llDataEnd = dataEnd.Get();
  if (FindFreeFormatSize(source, m_Facts.info.llDataEnd, p, word, &m_Facts.freeFormat.lSize))
    return ProbeVerdict::kAccepted;
  m_Facts.freeFormat.lSize = 0;
  return kJunk;
}

namespace {

bool IsFreeFormatHeaderOf(FrameHeader first, const BYTE* bytes) {
  const FrameHeader h = MakeFrameHeader(bytes);
  return IsValidFrameHeader(h) && SameFreeFormatStream(h, first);
}

}  // namespace

bool CStreamProbe::FindFreeFormatSize(CReadAhead& source, LONGLONG llDataEnd, LONGLONG llFirst, FrameHeader first,
                                      LONG* pSize) {
  // The first header of the same stream after the first frame's side
  // information gives the size; a third header where the second frame ends
  // confirms it, unless the frame data ends with the second frame.
  const LONG lastDistance = kMaxFreeFormatFrameSize + HeaderPadding(first);
  for (LONG d = 4 + LayerIIISideInfoSize(first); d <= lastDistance; ++d) {
    const LONGLONG q = WrapAdd(llFirst, d);
    if (q < 0 || q > llDataEnd - 4) break;
    BYTE bytes[4];
    const HRESULT hr = source.Read(q, 4, bytes);
    if (hr == S_FALSE) break;
    if (hr != S_OK || !IsFreeFormatHeaderOf(first, bytes)) continue;
    const LONG size = d - HeaderPadding(first);
    const LONGLONG r = WrapAdd(q, size + HeaderPadding(MakeFrameHeader(bytes)));
    const bool bConfirmed =
        r < 0 || r > llDataEnd - 4 || (source.Read(r, 4, bytes) == S_OK && IsFreeFormatHeaderOf(first, bytes));
    if (!bConfirmed) continue;
    // Free format is for rates the table lacks, not for frames smaller
    // than its lowest one, which would only cost an entry each: such a
    // stream is not taken (measuring it by a multiple would split frames).
    if (size < MinimumFreeFormatSize(first)) return false;
    *pSize = size;
    return true;
  }
  return false;
}

void CStreamProbe::TakeHeaderFrame(CReadAhead& source, FrameHeader word) {
  m_Facts.headerFrame = HeaderFrameFacts{};
  m_Facts.lFirstFrameLength = 0;
  const LONGLONG p = m_Facts.info.llDataStart;
  LONG length = 0;
  double seconds = 0.0;
  if (!MeasureScanFrame(m_Facts.freeFormat, word, &length, &seconds)) return;
  m_Facts.lFirstFrameLength = length;
  // Layer III frames are at most 8,193 bytes (free format, padded).
  BYTE frame[kMaxFreeFormatFrameSize + 1];
  if (length > LONG(sizeof frame)) return;
  // A frame the source does not hold whole is no tag to trust; the scan
  // then meets it as the audio frame it may be.
  if (source.Read(p, length, frame) != S_OK) return;
  if (!ReadHeaderFrame(word, frame, length, p, &m_Facts.headerFrame)) return;
  m_Facts.info.llDataStart = WrapAdd(p, length);
}
