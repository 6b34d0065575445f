/*
 * Runs an MP3 file through a decoder and compares the PCM that reaches the sink with a stored
 * decode. CreateGraph builds the source and parser and gives the sink a fresh temporary file; the
 * test then connects a decoder, runs to the end, and AlignWithReference reads that file back. The
 * sink and the fixture share one FILE pointer, so the sink must let go of it before it is closed.
 */
#include "tests/windows/graph/decode_test_support.h"

#include <cstdlib>
#include <cstring>

#include "tests/windows/graph/graph_files.h"
#include "tools/windows/graph/paths.h"
#include "tools/windows/graph/runtime_classes.h"
#include "tests/windows/graph/graph_helpers.h"

std::wstring DecodeFile(const std::string& name) {
  return name == "example" ? ExampleFile() : GraphDataFile(name.c_str());
}

std::vector<BYTE> ReferencePcm(const std::string& name) {
  const char* dir = std::getenv("ZARVENT_REFERENCE_PCM");
  // An unset variable gives no bytes, which AlignWithReference reports as a failure.
  if (dir == nullptr) return {};
  return ReadFileBytes(WindowsPath(std::string(dir) + "/" + name + ".pcm"));
}

void DecodeTest::SetUp() {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const std::wstring module = ModulePathFromEnvironment();
  ASSERT_FALSE(module.empty()) << "ZARVENT_MODULE is not set";
  ASSERT_EQ(S_OK, m_Module.Load(module)) << Utf8(module);
}

void DecodeTest::TearDown() {
  // The graph goes first, so that nothing is still streaming when the file closes, and COM goes
  // last.
  m_Graph.Teardown();
  ClosePcmFile();
  CoUninitialize();
}

void DecodeTest::CreateGraph(const std::string& file) {
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, m_Module.CreateFilter(&filter));
  ASSERT_EQ(S_OK, m_Graph.Create(filter.Get(), DecodeFile(file))) << file;
  ForgetPcm();
}

void DecodeTest::ForgetPcm() {
  ClosePcmFile();
  wchar_t dir[MAX_PATH] = {};
  wchar_t path[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  // The 0 makes Windows pick an unused name and create the file, which the open below then
  // truncates.
  ASSERT_NE(0u, GetTempFileNameW(dir, L"pcm", 0, path));
  m_PcmPath = path;
  // Opened for reading too, because WrittenPcm reads back through this same handle.
  m_pPcm = _wfopen(path, L"w+b");
  ASSERT_NE(nullptr, m_pPcm) << Utf8(m_PcmPath);
  m_Graph.Sink()->WritePcmTo(m_pPcm);
}

std::vector<BYTE> DecodeTest::WrittenPcm() {
  std::vector<BYTE> pcm;
  // C requires a flush or a seek between writing and reading one stream. An empty result stands
  // for no file, a failed step or no PCM.
  if (m_pPcm == nullptr || std::fflush(m_pPcm) != 0 || std::fseek(m_pPcm, 0, SEEK_END) != 0) return pcm;
  const long size = std::ftell(m_pPcm);
  if (size <= 0 || std::fseek(m_pPcm, 0, SEEK_SET) != 0) return pcm;
  pcm.resize(size_t(size));
  pcm.resize(std::fread(pcm.data(), 1, pcm.size(), m_pPcm));
  std::fseek(m_pPcm, 0, SEEK_END);  // the sink writes on at the end
  return pcm;
}

void DecodeTest::ClosePcmFile() {
  // After a teardown there may be no sink left to detach. The file is closed before it is deleted,
  // since Windows refuses to delete a file that is open without delete sharing.
  if (m_Graph.Sink() != nullptr) m_Graph.Sink()->WritePcmTo(nullptr);
  if (m_pPcm != nullptr) std::fclose(m_pPcm);
  m_pPcm = nullptr;
  if (!m_PcmPath.empty()) DeleteFileW(m_PcmPath.c_str());
  m_PcmPath.clear();
}

void DecodeTest::OfferedType(int position, AM_MEDIA_TYPE** ppmt) {
  ASSERT_EQ(S_OK, EnumeratedType(m_Graph.ParserOutput(), position, ppmt));
}

HRESULT DecodeTest::ConnectWithOfferedType(IBaseFilter* pDecoder, int position) {
  AM_MEDIA_TYPE* offered = nullptr;
  OfferedType(position, &offered);
  // A failed ASSERT in OfferedType returns only from that function, so the null pointer has to
  // stop this one.
  if (offered == nullptr) return E_UNEXPECTED;
  const HRESULT hr = m_Graph.ConnectThrough(pDecoder, L"Decoder", offered);
  DeleteMediaType(offered);
  return hr;
}

void DecodeTest::RunToEnd() {
  ASSERT_EQ(S_OK, m_Graph.RunToEnd(kDecodeTimeoutMs)) << "no end of stream at the PCM sink";
  ASSERT_EQ(S_OK, m_Graph.Stop());
}

PcmAlignment DecodeTest::AlignWithReference(const std::string& reference, int tolerance) {
  const std::vector<BYTE> expected = ReferencePcm(reference);
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function.
  EXPECT_FALSE(expected.empty()) << "no reference PCM for " << reference;
  const WAVEFORMATEX pcm = m_Graph.Sink()->Format();
  // A run of at most two frames of MPEG-1 is what a decoder may lose or add.
  return AlignPcm(WrittenPcm(), expected, pcm.nChannels, tolerance, 2 * 1152);
}

void ExpectPcmOf(const WAVEFORMATEX& pcm, const AM_MEDIA_TYPE& parserType) {
  ASSERT_GE(parserType.cbFormat, sizeof(WAVEFORMATEX));
  WAVEFORMATEX mp3;
  // Copies just the leading WAVEFORMATEX, 18 bytes, of the 19-byte or 30-byte record.
  std::memcpy(&mp3, parserType.pbFormat, sizeof mp3);
  EXPECT_EQ(WAVE_FORMAT_PCM, pcm.wFormatTag);
  EXPECT_EQ(16, pcm.wBitsPerSample);
  EXPECT_EQ(mp3.nChannels, pcm.nChannels);
  EXPECT_EQ(mp3.nSamplesPerSec, pcm.nSamplesPerSec);
}
