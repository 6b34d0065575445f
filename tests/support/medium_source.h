// The memory source delivering at a medium's rate: a read the medium must
// fetch costs one request, latency + bytes / rate, and the medium reads
// ahead (128 KiB unless set), so the small reads inside what it fetched
// last cost nothing (or inside anything it fetched, for a medium that
// keeps what it fetched). A USB stick, a network share, Wi-Fi: what a filter
// that reads the whole file before its first sample waits for.
//
// The file may also be available only in part (a download, a recording
// still being written): Length then reports available < total, and the
// available part grows at a set rate or when the test says so. A read past
// the available end waits for the bytes (as a download's source does) or
// ends short there (as a file being written does).
//
// The costs are spent on a clock: the steady clock by default (the reads
// sleep), or a virtual clock that a test or a benchmark reads, which moves
// on by what the medium spends and by Advance, without sleeping. The medium
// serves one request at a time: a request starts when the one before ended.
//
// A read waiting for bytes not yet available ends at once on BeginFlush
// (VFW_E_WRONG_STATE, and so does every such read until EndFlush) and on
// Cancel. A read spending its cost is not cut by a flush, as the runtime's
// file source finishes a synchronous read it has begun (a flush fails
// queued requests: Request answers VFW_E_WRONG_STATE, as the memory
// source's); Cancel ends it too. After Cancel every read answers E_ABORT
// at once, so a test can let go of a filter whose reads would wait.
//
// Everything of the memory source (faults, the record of reads, counts)
// applies as there, after the medium's cost. Safe to call from several
// threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/memory_source.h"

// The time a medium spends, from the clock's start.
class CMediumClock {
 public:
  using Time = std::chrono::nanoseconds;
  virtual ~CMediumClock() = default;
  virtual Time Now() const = 0;
  // Waits, lock held on cv's mutex, until deadline or until stop() turns
  // true (tested when cv is notified): false when stop() ended the wait.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                         const std::function<bool()>& stop) = 0;
};

class CSteadyMediumClock final : public CMediumClock {
 public:
  Time Now() const override { return std::chrono::steady_clock::now() - m_Start; }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Time deadline,
                 const std::function<bool()>& stop) override {
    return !cv.wait_until(lock, m_Start + deadline, stop);
  }

 private:
  const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};

// Time passes only by what is spent on it: a wait until a deadline moves
// the clock there at once (unless stop() holds already).
class CVirtualMediumClock final : public CMediumClock {
 public:
  Time Now() const override { return Time(m_Now.load()); }
  void Advance(Time by) { m_Now += by.count(); }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, Time deadline,
                 const std::function<bool()>& stop) override;

 private:
  std::atomic<Time::rep> m_Now{0};
};

class CMediumSource : public CMemorySource {
 public:
  struct Medium {
    const char* name;
    double bytesPerSecond;    // 0: fetching costs nothing (the page cache)
    double secondsPerRequest; // a request's latency
    LONG readAhead;           // a request fetches at least this much
    // true: every byte fetched stays, as in a client's file cache, and
    // costs nothing when read again; false: only the last request's bytes
    // do (a reader that never goes back pays the same either way).
    bool bKeepsFetched = false;
  };
  // The media of the long-file figures.
  static const Medium kPageCache;  // no cost at all
  static const Medium kUsbStick;   // 30 MB/s
  static const Medium kLanShare;   // 100 Mbit/s: 12.5 MB/s, 1 ms a request
  static const Medium kWifiShare;  // 4 MB/s, 2 ms a request

  enum class PastAvailable {
    kWait,       // a read past the available end waits for its bytes
    kShortRead,  // it copies what is available and answers S_FALSE
  };

  // pClock NULL: the steady clock.
  static CMediumSource* Create(std::vector<BYTE> bytes, const Medium& medium,
                               std::shared_ptr<CMediumClock> pClock = nullptr);
  static CMediumSource* OpenFile(const std::string& path, const Medium& medium, std::string* pError,
                                 std::shared_ptr<CMediumClock> pClock = nullptr);

  // Only the first llAvailable bytes exist yet; more come at
  // bytesPerSecond from now on (0: only by SetAvailable) until the whole
  // file is there. A later call sets the available end anew (never below
  // what was available) and wakes the reads waiting for it.
  void SetAvailable(LONGLONG llAvailable, double bytesPerSecond = 0,
                    PastAvailable past = PastAvailable::kWait);
  // Ends every waiting read and fails every read from now on (E_ABORT),
  // before a test lets go of a filter that would wait.
  void Cancel();

  struct MediumCounts {
    int requests = 0;          // reads that cost a request
    LONGLONG bytesFetched = 0; // what those requests fetched
    CMediumClock::Time busy{0};  // the time they cost
    int waitsForBytes = 0;     // reads that waited for the file to grow
  };
  MediumCounts GetMediumCounts() const;

  // Each read with its times on the medium's clock, while recording is on
  // (off by default): where a benchmark's waits go, read by read.
  struct TimedRead {
    std::thread::id thread;
    LONGLONG llPosition = 0;
    LONG lLength = 0;
    CMediumClock::Time arrived{0};  // when the read came
    CMediumClock::Time ended{0};    // when its bytes were there (or it failed)
    LONGLONG llFetched = 0;         // what its request fetched; 0: it cost none
  };
  void RecordTimedReads(bool record);
  std::vector<TimedRead> TimedReads() const;
  CMediumClock& Clock() const { return *m_pClock; }
  LONGLONG AvailableNow() const;

  HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

 private:
  CMediumSource(const Medium& medium, std::shared_ptr<CMediumClock> pClock);
  ~CMediumSource() override;

  // Under m_MediumLock.
  LONGLONG AvailableAt(CMediumClock::Time t) const;
  bool WaitForBytesEnds() const { return m_bFlushing || m_bCancelled; }
  HRESULT EndedResult() const { return m_bCancelled ? E_ABORT : VFW_E_WRONG_STATE; }
  // Waits until [.., llEnd) is available: S_OK, or the code of what ended
  // the wait.
  HRESULT WaitForBytes(std::unique_lock<std::mutex>& lock, LONGLONG llEnd);
  // Spends the request that fetches the range, unless the last fetch (or
  // what the medium keeps) holds it; *pFetched: the bytes fetched (0 when
  // none).
  HRESULT Fetch(std::unique_lock<std::mutex>& lock, LONGLONG llPosition, LONGLONG llEnd, LONGLONG* pFetched);
  // The first byte from llPosition on that the medium does not keep.
  LONGLONG FirstNotKept(LONGLONG llPosition) const;
  void Keep(LONGLONG llStart, LONGLONG llEnd);

  const Medium m_Medium;
  const std::shared_ptr<CMediumClock> m_pClock;

  // State below is guarded by m_MediumLock, a leaf: only the clock's wait
  // is called under it.
  mutable std::mutex m_MediumLock;
  std::condition_variable m_Wake;
  bool m_bFlushing = false;
  bool m_bCancelled = false;
  bool m_bPartial = false;              // SetAvailable was called
  LONGLONG m_llAvailableFrom = 0;       // available at m_GrowFrom
  CMediumClock::Time m_GrowFrom{0};
  double m_GrowthPerSecond = 0;
  PastAvailable m_Past = PastAvailable::kWait;
  CMediumClock::Time m_BusyUntil{0};    // the end of the last request
  LONGLONG m_llFetchedStart = 0;        // what the last request fetched
  LONGLONG m_llFetchedEnd = 0;
  std::map<LONGLONG, LONGLONG> m_Kept;  // what was fetched, start -> end, when the medium keeps it
  MediumCounts m_MediumCounts;
  bool m_bRecordTimed = false;
  std::vector<TimedRead> m_TimedReads;
};
