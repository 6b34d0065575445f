// What probe and index share on both targets: a file opened as a source
// with IAsyncReader (the native file source, or the runtime's File Source
// (Async) in zarvent.exe) in front of the parser, durations in words, and
// the refusal and error reports.
#pragma once

#include <memory>
#include <string>

#include "parser/mpeg_audio_stream.h"
#include "tools/index_summary.h"
#include "baseclasses/com_ptr.h"

// The target's own: the file's source and its reader; false with a message
// when the file cannot be opened. pOwner keeps the source alive.
bool OpenSourceReader(const std::string& path, CComPtr<IUnknown>* pOwner, CComPtr<IAsyncReader>* pReader,
                      std::string* pError);

class CFileStream : public CReaderSource {
 public:
  CFileStream() = default;
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // false with a message when the file cannot be opened for reading.
  bool Open(const std::string& path, std::string* pError);
  // The input type check, as the input pin's connection makes it (probe included).
  bool Accept();
  CMpegAudioStream& Stream() { return *m_pStream; }
  IAsyncReader* Reader() { return m_Reader.Get(); }
  // The source's length in bytes (0 when it cannot say).
  LONGLONG Size();

  HRESULT AcquireReader(IAsyncReader** ppReader) override;

 private:
  CComPtr<IUnknown> m_Owner;
  CComPtr<IAsyncReader> m_Reader;
  std::unique_ptr<CMpegAudioStream> m_pStream;
};

// h:mm:ss.fff, truncated to the millisecond.
std::string FormatDuration(REFERENCE_TIME rt);
// The duration lines of the text reports, values after labels labelWidth
// wide: the index's, and what a host sees as the input connects:
//   duration:     0:00:04.048 (40489795 x 100 ns, indexed)
//   at connect:   0:00:04.048 (40489795 x 100 ns, estimated from the Xing header)
void PrintDurations(const StreamInfo& info, const IndexFacts& facts, int labelWidth);
// Prints the refusal (JSON or text) and gives the exit status.
// pReader: the source the probe read, to name a file of another format.
int ReportRefusal(const std::string& file, bool json, const ProbeReport& report, IAsyncReader* pReader);
// Prints an error about a file: {"file", "error"} on stdout under --json,
// always "zarvent: FILE: error" on stderr.
void ReportFileError(const std::string& file, bool json, const std::string& error);
// Opens the file, reporting why not; false when it cannot be opened.
bool OpenOrReport(const std::string& file, bool json, CFileStream* pFile);
