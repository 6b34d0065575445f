// What the decode tests share: COM and the filter's module for each test, a
// decode graph for one file, the two types the filter offers, and mpg123's
// decode of the file (mpg123 --no-gapless -s, made by make_reference_pcm.sh)
// to hold the PCM against.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/windows/graph/decode_graph.h"
#include "tools/windows/graph/filter_module.h"
#include "tests/windows/graph/graph_helpers.h"
#include "tests/windows/graph/pcm_alignment.h"

const DWORD kDecodeTimeoutMs = 30000;

// The runtime's MPEG Layer-3 Decoder decodes with GStreamer's mpg123 of the
// program's architecture: in a 64-bit program its values are mpg123's (on
// this machine's x86-64) exactly; the x86 build rounds up to one value in
// a thousand one step the other way.
constexpr int kMpegLayer3Tolerance = sizeof(void*) == 8 ? 0 : 1;

// The files decoded: the bundled example and the encoded ones, by name.
std::wstring DecodeFile(const std::string& name);
// mpg123's decode of the file, or of the seek file from a frame on
// ("stereo-44k-cbr.from-100"): raw 16-bit samples.
std::vector<BYTE> ReferencePcm(const std::string& name);

class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The decode graph for this file: source -> filter, and the PCM sink.
  void CreateGraph(const std::string& file);
  // Type 0 or 1 of the filter's output (the 19-byte, the 30-byte record).
  void OfferedType(int position, AM_MEDIA_TYPE** ppmt);
  // Parser -> decoder with offered type number position -> sink.
  HRESULT ConnectWithOfferedType(IBaseFilter* pDecoder, int position);
  // Runs to the sink's end-of-stream.
  void RunToEnd();
  // The sink's PCM against the reference, with the sink's channel count.
  PcmAlignment AlignWithReference(const std::string& reference, int tolerance);
  // The sink's PCM goes to a new file, so the next run's is read alone.
  void ForgetPcm();

  FilterModule m_Module;
  CDecodeTestGraph m_Graph;

 private:
  // The PCM the sink wrote since CreateGraph or ForgetPcm.
  std::vector<BYTE> WrittenPcm();
  void ClosePcmFile();

  std::wstring m_PcmPath;
  FILE* m_pPcm = nullptr;
};

// The PCM type the sink was connected with matches the stream.
void ExpectPcmOf(const WAVEFORMATEX& pcm, const AM_MEDIA_TYPE& parserType);
