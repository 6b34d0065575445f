// A filter graph that only takes events: a filter joined to it reports
// through its IMediaEventSink, and the test reads what came. Lives on the
// stack (no counting); every other IFilterGraph method is E_NOTIMPL.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/platform.h"

// Records the events a filter sends and lets a test wait for one by its code. Notify appends under
// the lock and wakes the waiters, while Events and WaitForEvent read the same list under that
// lock, so the filter may report from another thread. Nothing removes an event, so the list is a
// full history in order of arrival. As references do not keep the object alive, it must outlive
// each filter that still points to it.
class CEventGraph : public IFilterGraph, public IMediaEventSink {
 public:
  struct Event {
    // The three values are kept as plain numbers; a parameter that carries a pointer is neither
    // followed nor freed.
    long lCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
  };

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Both bases derive from IUnknown, so one has to be chosen for the identity. IUnknown gives
    // the IFilterGraph side whichever interface is asked, as COM's identity rule demands.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
      *ppv = static_cast<IFilterGraph*>(this);
    else if (riid == IID_IMediaEventSink)
      *ppv = static_cast<IMediaEventSink*>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // Fixed non-zero answers: a caller never sees the count reach zero, and nothing is deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFilters(void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE Notify(long lCode, LONG_PTR lParam1, LONG_PTR lParam2) override {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(Event{lCode, lParam1, lParam2});
    m_Changed.notify_all();
    return S_OK;
  }

  // Returns a copy, so the caller can go through it while further events arrive.
  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Events;
  }
  // The list is searched before any waiting, so an event that came earlier counts at once. A
  // second wait for the same code therefore returns true without a new event.
  bool WaitForEvent(long lCode, int msTimeout) const {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(msTimeout), [&] {
      for (const Event& e : m_Events)
        if (e.lCode == lCode) return true;
      return false;
    });
  }

 private:
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Changed;
  std::vector<Event> m_Events;
};
