// State changes of CBaseFilter reaching the connected pins in index order.
#include "tests/baseclasses/fixture.h"

namespace {

// Checks which pin calls Pause, Run and Stop cause, in what order, and what state a failure leaves
// behind. SetUp connects both pins and then empties the journal, so that a test sees the calls of
// its own state changes and not those of connecting. The filter and its pins write to one list,
// which makes the order between them part of each comparison. Scripted results make a chosen pin
// call fail.
class FilterStateTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ASSERT_EQ(S_OK, ConnectInput(MakeType(MEDIATYPE_Stream, SUBTYPE_A)));
    const CMediaType out = MakeType(MEDIATYPE_Audio, SUBTYPE_B, FORMAT_TEST);
    ASSERT_EQ(S_OK, filter->Out()->Connect(&downstream, &out));
    calls().clear();
  }
};

TEST_F(FilterStateTest, PauseActivatesConnectedPinsInIndexOrder) {
  EXPECT_EQ(S_OK, filter->Pause());
  EXPECT_EQ(Calls({"filter.Pause", "in.Active", "out.Active"}), calls());
  EXPECT_EQ(State_Paused, filter->State());
  calls().clear();
  // The filter is already paused, so the call succeeds without activating the pins again.
  EXPECT_EQ(S_OK, filter->Pause());
  EXPECT_EQ(Calls({"filter.Pause"}), calls());
}

TEST_F(FilterStateTest, FailedActivationKeepsStopped) {
  filter->In()->script.results["Active"] = E_FAIL;
  EXPECT_EQ(E_FAIL, filter->Pause());
  EXPECT_EQ(Calls({"filter.Pause", "in.Active"}), calls());
  EXPECT_EQ(State_Stopped, filter->State());

  calls().clear();
  // Run goes through Pause first, so the same activation failure stops it before a pin is told to
  // run.
  EXPECT_EQ(E_FAIL, filter->Run(100));
  EXPECT_EQ(Calls({"filter.Pause", "in.Active"}), calls());
  EXPECT_EQ(State_Stopped, filter->State());
}

TEST_F(FilterStateTest, RunFromStoppedPassesThroughPause) {
  EXPECT_EQ(S_OK, filter->Run(1234));
  EXPECT_EQ(Calls({"filter.Pause", "in.Active", "out.Active", "in.Run", "out.Run"}), calls());
  EXPECT_EQ(State_Running, filter->State());
  EXPECT_EQ(1234, filter->StartTime());

  calls().clear();
  // Already running: no pin is called again, but the new start time is taken.
  EXPECT_EQ(S_OK, filter->Run(99));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(99, filter->StartTime());
}

TEST_F(FilterStateTest, RunFromPausedRunsThePins) {
  ASSERT_EQ(S_OK, filter->Pause());
  calls().clear();
  EXPECT_EQ(S_OK, filter->Run(0));
  EXPECT_EQ(Calls({"in.Run", "out.Run"}), calls());
}

TEST_F(FilterStateTest, StopDeactivatesAndKeepsTheFirstFailure) {
  ASSERT_EQ(S_OK, filter->Run(0));
  calls().clear();
  filter->In()->script.results["Inactive"] = E_UNEXPECTED;
  filter->Out()->script.results["Inactive"] = E_FAIL;
  // A failing pin does not stop the walk: the output pin is still deactivated, its E_FAIL does not
  // replace the earlier E_UNEXPECTED, and the filter ends up stopped.
  EXPECT_EQ(E_UNEXPECTED, filter->Stop());
  EXPECT_EQ(Calls({"in.Inactive", "out.Inactive"}), calls());
  EXPECT_EQ(State_Stopped, filter->State());

  calls().clear();
  // The scripted failures are still set, so S_OK shows that no pin was asked.
  EXPECT_EQ(S_OK, filter->Stop());
  EXPECT_TRUE(calls().empty());
}

TEST_F(FilterStateTest, UnconnectedPinsAreLeftOut) {
  ASSERT_EQ(S_OK, filter->Out()->Disconnect());
  calls().clear();
  EXPECT_EQ(S_OK, filter->Run(0));
  EXPECT_EQ(Calls({"filter.Pause", "in.Active", "in.Run"}), calls());
  calls().clear();
  EXPECT_EQ(S_OK, filter->Stop());
  EXPECT_EQ(Calls({"in.Inactive"}), calls());
}

TEST_F(FilterStateTest, GetStateReportsTheState) {
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, filter->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  ASSERT_EQ(S_OK, filter->Pause());
  EXPECT_EQ(S_OK, filter->GetState(INFINITE, &state));
  EXPECT_EQ(State_Paused, state);
  EXPECT_EQ(E_POINTER, filter->GetState(0, nullptr));
}

}  // namespace
