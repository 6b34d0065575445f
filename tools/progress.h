// Progress on stderr while a long step runs (the connection, which indexes
// the whole file, and the run): a line rewritten twice a second from a
// thread of its own, so the step itself needs no hook. Shown with
// --progress, or when stderr is a terminal.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

bool StderrIsTerminal();

class CProgress {
 public:
  explicit CProgress(bool enabled) : m_bEnabled(enabled) {}
  ~CProgress() { Stop(); }
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  // Shows "zarvent: WHAT (N s)" plus what status gives, until Stop.
  void Start(const std::string& what, std::function<std::string()> status = nullptr);
  // Ends the line; nothing when nothing was shown.
  void Stop();

 private:
  void Tick();

  const bool m_bEnabled;
  std::string m_What;
  std::function<std::string()> m_Status;
  std::thread m_Thread;
  std::mutex m_Lock;
  std::condition_variable m_Stopped;
  bool m_bStop = false;
  bool m_bShown = false;
};
