// The sample assembler's running state inside any parser stream (the
// filter's own included), which no product code asks for: tests reach the
// protected members through pointers to members named by test subclasses.
#pragma once

#include "parser/mpeg_audio_stream.h"

class CStreamPeek : public CMpegAudioStream {
 public:
  static const CSampleAssembler& Assembler(const CMpegAudioStream& stream) {
    return stream.*(&CStreamPeek::m_Assembler);
  }
};

class CAssemblerPeek : public CSampleAssembler {
 public:
  template <class T>
  static const T& Member(const CMpegAudioStream& stream, T CSampleAssembler::*member) {
    return CStreamPeek::Assembler(stream).*member;
  }
  static constexpr auto kSampleStart = &CAssemblerPeek::m_rtSampleStart;
  static constexpr auto kRunningEnd = &CAssemblerPeek::m_rtRunningEnd;
  static constexpr auto kDiscontinuityPending = &CAssemblerPeek::m_bDiscontinuityPending;
};

inline REFERENCE_TIME StreamSampleStart(const CMpegAudioStream& stream) {
  return CAssemblerPeek::Member(stream, CAssemblerPeek::kSampleStart);
}
inline REFERENCE_TIME StreamRunningEnd(const CMpegAudioStream& stream) {
  return CAssemblerPeek::Member(stream, CAssemblerPeek::kRunningEnd);
}
inline bool StreamDiscontinuityPending(const CMpegAudioStream& stream) {
  return CAssemblerPeek::Member(stream, CAssemblerPeek::kDiscontinuityPending);
}
