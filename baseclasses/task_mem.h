// A block of task memory (CoTaskMemAlloc) that the code owns, freed with
// CoTaskMemFree when the holder goes: a copied name, a string a COM call
// handed back.
#pragma once

#include <utility>

#include "platform/platform.h"

template <class T>
class CTaskMem {
 public:
  CTaskMem() = default;
  explicit CTaskMem(T* p) : m_p(p) {}
  ~CTaskMem() { CoTaskMemFree(m_p); }
  CTaskMem(const CTaskMem&) = delete;
  CTaskMem& operator=(const CTaskMem&) = delete;

  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Frees what is held and takes p over.
  void Reset(T* p = nullptr) { CoTaskMemFree(std::exchange(m_p, p)); }
  // For out-parameters: frees what is held first.
  T** Put() {
    Reset();
    return &m_p;
  }

 private:
  T* m_p = nullptr;
};
