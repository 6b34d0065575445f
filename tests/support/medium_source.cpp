/*
 * Delays reads of a file held in memory by what a slower medium would spend, then lets the base
 * class copy the bytes. ReadAt waits for or shortens a range that is not yet available, charges it
 * in Fetch, and releases m_MediumLock before it calls the base. Requests share one busy-until
 * time, so concurrent ones queue, and the range fetched last is remembered so that reads inside it
 * are free. SetAvailable, BeginFlush and Cancel change state under the same lock and notify
 * m_Wake, which makes the waiting reads test their conditions again.
 */
#include "tests/support/medium_source.h"

#include <algorithm>
#include <cmath>
#include <iterator>

bool CVirtualMediumClock::WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, Time deadline,
                                    const std::function<bool()>& stop) {
  if (stop()) return false;
  Time::rep now = m_Now.load();
  // A failed exchange reloads now, so the loop ends as soon as the clock is at or past the
  // deadline. The clock never moves back: at 500 with a deadline of 300, nothing is stored.
  while (deadline.count() > now && !m_Now.compare_exchange_weak(now, deadline.count())) {
  }
  return true;
}

const CMediumSource::Medium CMediumSource::kPageCache = {"page cache", 0, 0, 0};
const CMediumSource::Medium CMediumSource::kUsbStick = {"USB 2 stick, 30 MB/s", 30e6, 0, 128 * 1024};
const CMediumSource::Medium CMediumSource::kLanShare = {"100 Mbit/s share, 12.5 MB/s, 1 ms", 12.5e6, 0.001,
                                                        128 * 1024};
const CMediumSource::Medium CMediumSource::kWifiShare = {"Wi-Fi share, 4 MB/s, 2 ms", 4e6, 0.002, 128 * 1024};

CMediumSource::CMediumSource(const Medium& medium, std::shared_ptr<CMediumClock> pClock)
    : m_Medium(medium), m_pClock(pClock ? std::move(pClock) : std::make_shared<CSteadyMediumClock>()) {}

CMediumSource::~CMediumSource() = default;

CMediumSource* CMediumSource::Create(std::vector<BYTE> bytes, const Medium& medium,
                                     std::shared_ptr<CMediumClock> pClock) {
  auto* p = WithCreatorReference(new CMediumSource(medium, std::move(pClock)));
  p->SetBytes(std::move(bytes));
  return p;
}

CMediumSource* CMediumSource::OpenFile(const std::string& path, const Medium& medium, std::string* pError,
                                       std::shared_ptr<CMediumClock> pClock) {
  CComPtr<CMediumSource> p;
  // Attach takes over the creator's reference, so a failed OpenPath releases the object on return,
  // while Detach hands that reference to the caller.
  p.Attach(WithCreatorReference(new CMediumSource(medium, std::move(pClock))));
  if (p->OpenPath(path, pError)) return p.Detach();
  return nullptr;
}

// ---- the growing file

LONGLONG CMediumSource::AvailableAt(CMediumClock::Time t) const {
  // Growth is computed from the time passed, not stored: 1000 bytes at 1e6 bytes per second are
  // 3500 after 2500 microseconds. The result is capped at the file's size.
  if (!m_bPartial) return Size();
  LONGLONG available = m_llAvailableFrom;
  if (m_GrowthPerSecond > 0 && t > m_GrowFrom)
    available += LONGLONG(m_GrowthPerSecond * double((t - m_GrowFrom).count()) / 1e9);
  return std::min(available, Size());
}

LONGLONG CMediumSource::AvailableNow() const {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  return AvailableAt(m_pClock->Now());
}

void CMediumSource::SetAvailable(LONGLONG llAvailable, double bytesPerSecond, PastAvailable past) {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  const CMediumClock::Time now = m_pClock->Now();
  // Bytes that have already arrived cannot vanish, so a smaller value is raised to what is
  // available now. The first call has no such floor and may cut the whole file down.
  if (m_bPartial) llAvailable = std::max(llAvailable, AvailableAt(now));
  m_bPartial = true;
  m_llAvailableFrom = std::max<LONGLONG>(0, std::min(llAvailable, Size()));
  // Growth restarts from this moment. Keeping the old start time would count the bytes grown so
  // far twice, as they are already in m_llAvailableFrom.
  m_GrowFrom = now;
  m_GrowthPerSecond = bytesPerSecond;
  m_Past = past;
  m_Wake.notify_all();
}

void CMediumSource::Cancel() {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  m_bCancelled = true;
  m_Wake.notify_all();
}

HRESULT CMediumSource::WaitForBytes(std::unique_lock<std::mutex>& lock, LONGLONG llEnd) {
  ++m_MediumCounts.waitsForBytes;
  auto arrived = [this, llEnd] { return AvailableAt(m_pClock->Now()) >= llEnd; };
  // Wakes the wait for either outcome; the loop then tests again to tell which one it was.
  auto ended = [this, &arrived] { return WaitForBytesEnds() || arrived(); };
  for (;;) {
    // Tested before arrival, so a flush or Cancel wins even when the bytes came at the same
    // moment.
    if (WaitForBytesEnds()) return EndedResult();
    if (arrived()) return S_OK;
    if (m_GrowthPerSecond > 0) {
      // When the bytes arrive at this rate, a nanosecond later at least,
      // so that a clock that jumps to the deadline moves on.
      const double ns = std::ceil(double(llEnd - m_llAvailableFrom) * 1e9 / m_GrowthPerSecond);
      // For an end at 5100, with 1000 bytes available at the start and 1e6 bytes per second, this
      // is 4,100,000 ns after m_GrowFrom.
      const CMediumClock::Time deadline =
          std::max(m_GrowFrom + CMediumClock::Time(CMediumClock::Time::rep(ns)),
                   m_pClock->Now() + CMediumClock::Time(1));
      m_pClock->WaitUntil(lock, m_Wake, deadline, ended);
    } else {
      m_Wake.wait(lock, ended);  // until SetAvailable, a flush or Cancel
    }
  }
}

// ---- the cost of a read

HRESULT CMediumSource::Fetch(std::unique_lock<std::mutex>& lock, LONGLONG llPosition, LONGLONG llEnd,
                             LONGLONG* pFetched) {
  if (m_Medium.bytesPerSecond <= 0 && m_Medium.secondsPerRequest <= 0) return S_OK;
  if (llEnd <= llPosition) return S_OK;
  // The window of the last request serves the whole read, so neither time nor a request is
  // charged.
  if (llPosition >= m_llFetchedStart && llEnd <= m_llFetchedEnd) return S_OK;
  // What the last request fetched (or what is kept) serves the read's
  // beginning; the rest is fetched with the read-ahead after it, up to
  // what exists.
  LONGLONG from = llPosition >= m_llFetchedStart && llPosition < m_llFetchedEnd ? m_llFetchedEnd : llPosition;
  if (m_Medium.bKeepsFetched) {
    from = FirstNotKept(from);
    if (from >= llEnd) return S_OK;
  }
  const CMediumClock::Time now = m_pClock->Now();
  // The read-ahead stops at the available end, but the limit never falls below the range asked
  // for.
  const LONGLONG limit = std::max(llEnd, AvailableAt(now));
  // At least the read-ahead, cut at the limit: a read of the last 50 bytes of a file fetches 50,
  // not 128 KiB.
  const LONGLONG bytes = std::min(std::max(llEnd - from, LONGLONG(m_Medium.readAhead)), limit - from);
  double seconds = m_Medium.secondsPerRequest;
  if (m_Medium.bytesPerSecond > 0) seconds += double(bytes) / m_Medium.bytesPerSecond;
  const CMediumClock::Time cost(CMediumClock::Time::rep(std::llround(seconds * 1e9)));
  // A request that comes while an earlier one is being served starts when that one ends.
  const CMediumClock::Time deadline = std::max(now, m_BusyUntil) + cost;
  // Set before the wait, because a wait on the steady clock releases the lock and another read may
  // then queue behind this one.
  m_BusyUntil = deadline;
  ++m_MediumCounts.requests;
  m_MediumCounts.bytesFetched += bytes;
  *pFetched = bytes;
  m_MediumCounts.busy += cost;
  // Cancel alone ends this wait early. The request stays counted, but its range is not recorded as
  // fetched.
  if (!m_pClock->WaitUntil(lock, m_Wake, deadline, [this] { return m_bCancelled; })) return E_ABORT;
  // The window starts at the read's position, even if fetching began later, because the bytes in
  // between were already held.
  m_llFetchedStart = llPosition;
  m_llFetchedEnd = from + bytes;
  if (m_Medium.bKeepsFetched) Keep(from, from + bytes);
  return S_OK;
}

LONGLONG CMediumSource::FirstNotKept(LONGLONG llPosition) const {
  // The kept ranges never overlap nor touch: the one before or at the
  // position reaches past it, or nothing holds it.
  auto it = m_Kept.upper_bound(llPosition);
  // upper_bound finds the first range starting after the position, so only the one before it can
  // hold the position.
  if (it == m_Kept.begin()) return llPosition;
  --it;
  return it->second > llPosition ? it->second : llPosition;
}

void CMediumSource::Keep(LONGLONG llStart, LONGLONG llEnd) {
  // Merged with every range it meets or touches.
  auto it = m_Kept.upper_bound(llStart);
  // Step back if the previous range reaches llStart: with [0, 100) kept, adding [100, 200) leaves
  // the single range [0, 200).
  if (it != m_Kept.begin() && std::prev(it)->second >= llStart) --it;
  while (it != m_Kept.end() && it->first <= llEnd) {
    llStart = std::min(llStart, it->first);
    llEnd = std::max(llEnd, it->second);
    it = m_Kept.erase(it);
  }
  m_Kept[llStart] = llEnd;
}

HRESULT CMediumSource::ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) {
  *pCopied = 0;
  // Invalid arguments get the base's answer, with no wait and no cost.
  if (llPosition < 0 || lLength < 0) return CMemorySource::ReadAt(llPosition, lLength, pBuffer, pCopied);
  LONG wanted = lLength;
  {
    std::unique_lock<std::mutex> lock(m_MediumLock);
    if (m_bCancelled) return E_ABORT;
    TimedRead timed;
    timed.thread = std::this_thread::get_id();
    timed.llPosition = llPosition;
    timed.lLength = lLength;
    timed.arrived = m_pClock->Now();
    // The bytes the read can get: those of the file, as far as it goes.
    LONGLONG end = std::min(llPosition + lLength, std::max(llPosition, Size()));
    if (m_bPartial && end > AvailableAt(m_pClock->Now())) {
      if (m_Past == PastAvailable::kWait) {
        const HRESULT hr = WaitForBytes(lock, end);
        if (FAILED(hr)) return hr;
      } else {
        // With 5050 bytes available, a read of 100 at 5000 is cut to 50, and one at 6000 to 0; the
        // maximum keeps the length from going negative.
        end = std::max(llPosition, AvailableAt(m_pClock->Now()));
        wanted = LONG(end - llPosition);
      }
    }
    const HRESULT hr = Fetch(lock, llPosition, end, &timed.llFetched);
    if (m_bRecordTimed) {
      timed.ended = m_pClock->Now();
      m_TimedReads.push_back(timed);
    }
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = CMemorySource::ReadAt(llPosition, wanted, pBuffer, pCopied);
  // The base sees only the shortened length and may report full success, so S_OK becomes S_FALSE
  // here. Other results pass through.
  return hr == S_OK && wanted < lLength ? S_FALSE : hr;
}

void CMediumSource::RecordTimedReads(bool record) {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  m_bRecordTimed = record;
}

std::vector<CMediumSource::TimedRead> CMediumSource::TimedReads() const {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  return m_TimedReads;
}

CMediumSource::MediumCounts CMediumSource::GetMediumCounts() const {
  std::lock_guard<std::mutex> lock(m_MediumLock);
  return m_MediumCounts;
}

// ---- flushing and the length

STDMETHODIMP CMediumSource::BeginFlush() {
  const HRESULT hr = CMemorySource::BeginFlush();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_MediumLock);
  m_bFlushing = true;
  // Wakes reads waiting for bytes, which then return VFW_E_WRONG_STATE.
  m_Wake.notify_all();
  return hr;
}

STDMETHODIMP CMediumSource::EndFlush() {
  {
    std::lock_guard<std::mutex> lock(m_MediumLock);
    m_bFlushing = false;
  }
  return CMemorySource::EndFlush();
}

STDMETHODIMP CMediumSource::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  const HRESULT hr = CMemorySource::Length(pTotal, pAvailable);
  // Replaces the base's available length with the part that has arrived by now.
  if (SUCCEEDED(hr)) *pAvailable = AvailableNow();
  return hr;
}
