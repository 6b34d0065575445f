// Running external programs from tests: encoders, probes, the zarvent tool.
#pragma once

#include <string>

struct CommandResult {
  int exitCode;      // -1 when the program did not exit normally (a signal)
  int signal;        // the signal that ended it, else 0
  std::string out;   // its standard output
};

// Runs a shell command line, capturing standard output.
CommandResult RunCommand(const std::string& commandLine);
// The program is on PATH.
bool HaveProgram(const std::string& name);
// s quoted for the shell.
std::string ShellQuote(const std::string& s);

// A fresh directory under TMPDIR, removed with its contents on destruction.
class CTempDir {
 public:
  explicit CTempDir(const char* prefix = "zarvent");
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  const std::string& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};
