// Releases a COM reference at the end of a scope.
#pragma once

#include <memory>

#include "platform/platform.h"

struct ComRelease {
  void operator()(IUnknown* p) const {
    if (p) p->Release();
  }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease>;
