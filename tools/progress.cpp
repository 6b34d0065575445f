/*
 * Keeps one stderr line current from a second thread: Start launches Tick, and Stop wakes it,
 * joins it and ends the line.
 */
#include "tools/progress.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
#include <unistd.h>
bool StderrIsTerminal() { return isatty(2) != 0; }
#endif

void CProgress::Start(const std::string& what, std::function<std::string()> status) {
  // Assigning over a thread that is still joinable would terminate the program.
  Stop();
  if (!m_bEnabled) return;
  m_What = what;
  m_Status = std::move(status);
  m_bStop = false;
  m_Thread = std::thread([this] { Tick(); });
}

void CProgress::Tick() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(m_Lock);
  // The first line comes after half a second, so a shorter step prints nothing.
  while (!m_Stopped.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_bStop; })) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string status = m_Status ? m_Status() : std::string();
    // The final escape clears what a longer earlier line left behind.
    std::fprintf(stderr, "\rzarvent: %s (%.0f s)%s%s\033[K", m_What.c_str(), seconds, status.empty() ? "" : ": ",
                 status.c_str());
    std::fflush(stderr);
    m_bShown = true;
  }
}

void CProgress::Stop() {
  if (!m_Thread.joinable()) return;
  {
    // Released before the join, because Tick needs this lock to leave its wait.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bStop = true;
  }
  m_Stopped.notify_all();
  m_Thread.join();
  if (m_bShown) std::fprintf(stderr, "\n");
  m_bShown = false;
}
