// A test filter for one test, checked to be destroyed at the end with every
// object the test made gone.
#pragma once

#include <gtest/gtest.h>

#include "tests/baseclasses/peer_pin.h"
#include "tests/baseclasses/test_filter.h"
#include "tests/support/references.h"

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cObjectsAtStart = CBaseObject::ObjectsActive();
    filter = CTestFilter::Create(nullptr, &destroyed);
    upstream.SetJournal(&filter->calls);
    downstream.SetJournal(&filter->calls);
  }
  void TearDown() override {
    filter->Stop();
    filter->In()->Disconnect();
    filter->Out()->Disconnect();
    downstream.Disconnect();
    DropReference(filter->Inner());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(m_cObjectsAtStart, CBaseObject::ObjectsActive());
    EXPECT_EQ(0, upstream.RefCount());
    EXPECT_EQ(0, downstream.RefCount());
  }

  // Connects the input pin as an upstream output pin would.
  HRESULT ConnectInput(const CMediaType& mt) { return filter->In()->ReceiveConnection(&upstream, &mt); }

  std::vector<std::string>& calls() { return filter->calls; }

  // Outlive the filter's pins, which may still hold them until TearDown.
  CPeerPin upstream{PINDIR_OUTPUT};
  CPeerPin downstream{PINDIR_INPUT};
  CTestFilter* filter = nullptr;
  bool destroyed = false;

 private:
  LONG m_cObjectsAtStart = 0;
};

inline std::vector<std::string> Calls(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}
