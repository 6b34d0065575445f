// What the native commands share: the command line of probe and index, a
// file opened as an IAsyncReader source in front of the parser, durations
// in words, and the refusal.
#pragma once

#include <memory>
#include <string>

#include "parser/mpeg_audio_stream.h"
#include "platform/native/file_source.h"
#include "tools/pin_reader_source.h"

struct CommandLine {
  std::string file;
  bool json = false;
  bool frames = false;
};

// FILE and the flags this command allows; false (a message on stderr) when
// the arguments are wrong.
bool ParseCommandLine(int argc, char** argv, const char* command, bool allowFrames, CommandLine* pOut);

class CFileStream {
 public:
  CFileStream() = default;
  ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // false with a message when the file cannot be opened for reading.
  bool Open(const std::string& path, std::string* pError);
  // The input type check, as the input pin's connection makes it (probe included).
  bool Accept();
  CMpegAudioStream& Stream() { return *m_pStream; }
  IAsyncReader* Reader() { return static_cast<IAsyncReader*>(m_pSource); }
  LONGLONG Size() const { return m_pSource->Size(); }

 private:
  CFileSource* m_pSource = nullptr;
  std::unique_ptr<CPinReaderSource> m_pReaders;
  std::unique_ptr<CMpegAudioStream> m_pStream;
};

// h:mm:ss.fff, truncated to the millisecond.
std::string FormatDuration(REFERENCE_TIME rt);
// Prints the refusal (JSON or text) and gives the exit status.
int ReportRefusal(const std::string& file, bool json, const ProbeReport& report);
// Opens cmd.file, printing why not; false when it cannot be opened.
bool OpenOrReport(const CommandLine& cmd, CFileStream* pFile);
