// Tells whether a graph test released everything it made: the module's
// live objects (the filter, its pins and their seeking part), the memory
// allocators and their samples, and the recording sinks are back to what
// they were when the check was made.
#pragma once

#include <string>

#include "baseclasses/base_classes.h"
#include "platform/linux/memory_allocator.h"
#include "tests/support/recording_sink.h"

class CReleaseCheck {
 public:
  CReleaseCheck()
      : m_cObjects(CBaseObject::ObjectsActive()),
        m_cSinks(CRecordingSink::Live()),
        m_cAllocators(NativeAllocatorLiveCount()),
        m_cSamples(NativeAllocatorOutstandingSamples()) {}

  // Empty when all is released, else what is left.
  std::string Leftovers() const {
    std::string why;
    const LONG objects = CBaseObject::ObjectsActive() - m_cObjects;
    const LONG sinks = CRecordingSink::Live() - m_cSinks;
    if (objects != 0) why += std::to_string(objects) + " base-class object(s) still alive; ";
    if (sinks != 0) why += std::to_string(sinks) + " recording sink(s) still alive; ";
    const LONG allocators = NativeAllocatorLiveCount() - m_cAllocators;
    const LONG samples = NativeAllocatorOutstandingSamples() - m_cSamples;
    if (allocators != 0) why += std::to_string(allocators) + " memory allocator(s) still alive; ";
    if (samples != 0) why += std::to_string(samples) + " sample(s) not given back; ";
    return why;
  }

 private:
  LONG m_cObjects;
  LONG m_cSinks;
  LONG m_cAllocators;
  LONG m_cSamples;
};
