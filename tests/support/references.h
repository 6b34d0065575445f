// References moved and read by hand, for the tests that check counts: each
// helper makes exactly one AddRef or Release call (or one of each for
// RefCountOf), so a double that counts the calls sees what the test did,
// and each answers what the object's own call answered. Everywhere else
// references are held by CComPtr.
#pragma once

#include "baseclasses/com_ptr.h"
#include "platform/platform.h"

// Adds a reference for the caller; what AddRef answered.
template <class T>
ULONG AddReference(T* p) {
  return p->AddRef();
}

// Drops a reference the caller holds (none for NULL); what Release
// answered: the references left, 0 at the last one.
template <class T>
ULONG DropReference(T* p) {
  CComPtr<T> reference;
  reference.Attach(p);
  return reference.Reset();
}

// The count an object keeps, as its own AddRef and Release report it.
template <class T>
ULONG RefCountOf(T* p) {
  p->AddRef();
  return p->Release();
}
