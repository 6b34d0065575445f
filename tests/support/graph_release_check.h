// Tells whether a graph test released everything it made: the module's
// live objects (the filter, its pins and their seeking part) and the
// recording sinks are back to what they were when the check was made.
#pragma once

#include <string>

#include "platform/base/base_classes.h"
#include "tests/support/recording_sink.h"

class CReleaseCheck {
 public:
  CReleaseCheck() : m_cObjects(CBaseObject::ObjectsActive()), m_cSinks(CRecordingSink::Live()) {}

  // Empty when all is released, else what is left.
  std::string Leftovers() const {
    std::string why;
    const LONG objects = CBaseObject::ObjectsActive() - m_cObjects;
    const LONG sinks = CRecordingSink::Live() - m_cSinks;
    if (objects != 0) why += std::to_string(objects) + " base-class object(s) still alive; ";
    if (sinks != 0) why += std::to_string(sinks) + " recording sink(s) still alive; ";
    return why;
  }

 private:
  LONG m_cObjects;
  LONG m_cSinks;
};
