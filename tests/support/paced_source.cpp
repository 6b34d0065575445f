/*
 * Slows the memory source down and can stop its reads at a chosen byte. ReadAt first waits while a
 * hold covers the read, then sleeps for what its bytes cost, and only then calls CMemorySource, so
 * faults and the read record come after the delay. The timed sleeps run without m_HoldLock, so
 * other threads can still call LetGo.
 */
#include "tests/support/paced_source.h"

#include <chrono>
#include <utility>

namespace {
// Only a forgotten LetGo reaches it.
constexpr auto kHoldBound = std::chrono::seconds(20);
}  // namespace

CPacedSource* CPacedSource::Create(std::vector<BYTE> bytes, double bytesPerSecond) {
  auto* p = WithCreatorReference(new CPacedSource(bytesPerSecond));
  p->SetBytes(std::move(bytes));
  return p;
}

void CPacedSource::HoldReadsFrom(LONGLONG llPosition) {
  std::lock_guard<std::mutex> lock(m_HoldLock);
  m_bHolding = true;
  m_llHoldFrom = llPosition;
  m_ReadHolder = std::this_thread::get_id();
}

void CPacedSource::DelayNextFlush(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(m_HoldLock);
  m_FlushDelay = delay;
  m_FlushDelayer = std::this_thread::get_id();
}

STDMETHODIMP CPacedSource::BeginFlush() {
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard<std::mutex> lock(m_HoldLock);
    // The swap leaves zero behind, so the delay is spent once; a flush from another thread does
    // not use it up.
    if (std::this_thread::get_id() == m_FlushDelayer) std::swap(delay, m_FlushDelay);
  }
  std::this_thread::sleep_for(delay);
  return CMemorySource::BeginFlush();
}

void CPacedSource::LetGo() {
  std::lock_guard<std::mutex> lock(m_HoldLock);
  m_bHolding = false;
  m_LetGo.notify_all();
}

int CPacedSource::Overdue() const {
  std::lock_guard<std::mutex> lock(m_HoldLock);
  return m_cOverdue;
}

HRESULT CPacedSource::ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pCopied) {
  {
    std::unique_lock<std::mutex> lock(m_HoldLock);
    const auto held = [&] {
      // With a hold from 1000, 100 bytes at 900 pass and 101 bytes wait.
      return m_bHolding && std::this_thread::get_id() != m_ReadHolder && llPosition + lLength > m_llHoldFrom;
    };
    // Waiting releases the lock, which lets LetGo in. The condition is tested again on each
    // wake-up and at the time limit, and only a read still held then counts as overdue.
    if (held() && !m_LetGo.wait_for(lock, kHoldBound, [&] { return !held(); })) ++m_cOverdue;
  }
  const double seconds = m_BytesPerSecond > 0 && lLength > 0 ? double(lLength) / m_BytesPerSecond : 0;
  // Below the scheduler's grain a sleep is a yield.
  if (seconds >= 20e-6)
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::chrono::nanoseconds::rep(seconds * 1e9)));
  else
    std::this_thread::yield();
  return CMemorySource::ReadAt(llPosition, lLength, pBuffer, pCopied);
}
