// The memory source with reads that take their time, as a slow medium's
// do, and a place in the source where the reads of other threads stop
// until the test lets them go: so that an index built on a thread of its
// own runs behind the reader that plays, and a test knows that the index
// cannot have passed a given byte yet. And a flush that takes its time: a
// filter's command flushes the source between its interrupt of the
// worker's waits and the command itself, so a slow flush gives the worker
// time to do whatever it does with the interrupt before the command comes.
//
// Each read costs its bytes at a set rate (a short one only yields the
// thread). A held read waits at most a bound, then goes on and is counted
// as overdue, so a test that forgot to let go fails rather than hangs.
// Everything of the memory source (faults, the record of reads) applies
// as there. Safe to call from several threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/memory_source.h"

class CPacedSource : public CMemorySource {
 public:
  // bytesPerSecond 0: no cost at all.
  static CPacedSource* Create(std::vector<BYTE> bytes, double bytesPerSecond);

  // Every read that touches a byte at or past llPosition waits until
  // LetGo, but those of the calling thread: the test's own, which probes
  // the source as it connects it.
  void HoldReadsFrom(LONGLONG llPosition);
  void LetGo();
  // The next BeginFlush of the calling thread takes this long.
  void DelayNextFlush(std::chrono::milliseconds delay);
  // Reads that reached the bound while held (none unless a test forgot to
  // let go).
  int Overdue() const;

  HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) override;
  STDMETHODIMP BeginFlush() override;

 private:
  explicit CPacedSource(double bytesPerSecond) : m_BytesPerSecond(bytesPerSecond) {}
  ~CPacedSource() override = default;

  const double m_BytesPerSecond;
  // Guarded by m_HoldLock, a leaf.
  mutable std::mutex m_HoldLock;
  std::condition_variable m_LetGo;
  bool m_bHolding = false;
  LONGLONG m_llHoldFrom = 0;
  std::thread::id m_ReadHolder;
  std::chrono::milliseconds m_FlushDelay{0};
  std::thread::id m_FlushDelayer;
  int m_cOverdue = 0;
};
