/*
 * Command lines run through popen, which gives them to the shell, so the caller quotes names and
 * paths with ShellQuote, as HaveProgram does.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

CommandResult RunCommand(const std::string& commandLine) {
  CommandResult r{-1, 0, ""};
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) r.out.append(buf, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").exitCode == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A quote cannot stand inside single quotes, so the text closes, adds an escaped one and
    // reopens: a'b gives 'a'\''b'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CTempDir::CTempDir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp fills in the Xs in place; on failure m_Path stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
}

CTempDir::~CTempDir() {
  if (m_Path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_Path, ec);
}
