// CBaseOutputPin: allocator negotiation, commit with the filter's state, and
// delivery to the connected peer.
#include "platform/linux/memory_allocator.h"
#include "tests/baseclasses/fixture.h"
#include "tests/support/allocator_double.h"
#include "tests/support/references.h"

namespace {

const CMediaType kAudio = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST);

// Adds leak checks to the filter fixture: a counted allocator double that a test may lend to the
// peer, and a baseline of live native allocators to measure against.
class OutputPinTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    // Taken before the test connects anything, so later counts are differences and do not depend
    // on allocators that were already alive.
    m_cAllocators = NativeAllocatorLiveCount();
    // The double starts with one reference, which the fixture holds until TearDown.
    own = CAllocatorDouble::Create();
  }
  void TearDown() override {
    // The base teardown has to run first: references still held through the connection would
    // otherwise be counted as leaks by the checks below.
    FilterTest::TearDown();
    EXPECT_EQ(1u, own->RefCount());  // every reference taken was given back
    DropReference(own);
    EXPECT_EQ(m_cAllocators, NativeAllocatorLiveCount());
  }
  LONG NewAllocators() const { return NativeAllocatorLiveCount() - m_cAllocators; }
  CTestOutputPin* Out() { return filter->Out(); }

  CAllocatorDouble* own = nullptr;

 private:
  LONG m_cAllocators = 0;
};

TEST_F(OutputPinTest, PeersAllocatorIsUsedWritable) {
  // The peer now returns this double from GetAllocator. The field is a plain pointer, so setting
  // it takes no reference.
  downstream.pOwnAllocator = own;
  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  EXPECT_EQ(static_cast<IMemAllocator*>(own), downstream.pNotified);
  EXPECT_EQ(static_cast<IMemAllocator*>(own), Out()->Allocator());
  // The peer's record starts as TRUE, so FALSE can only come from a NotifyAllocator call that
  // announced a writable allocator.
  EXPECT_EQ(FALSE, downstream.bNotifiedReadOnly);
  EXPECT_EQ(0, NewAllocators());
  EXPECT_EQ(Out()->script.request.cbBuffer, own->LastRequest().cbBuffer);
}

TEST_F(OutputPinTest, PeersRequirementsReachDecideBufferSize) {
  // Properties are listed as buffer count, buffer size, alignment, prefix. In the first row the
  // alignment 0 is raised to 1 and the rest passes through. In the last row the peer fails before
  // writing its values, so the pin must go on with zeros and alignment 1.
  struct Case {
    HRESULT hr;
    ALLOCATOR_PROPERTIES given, expected;
  } cases[] = {
      {S_OK, {3, 500, 0, 8}, {3, 500, 1, 8}},  // no alignment means byte alignment
      {S_OK, {1, 10, 16, 0}, {1, 10, 16, 0}},
      {E_NOTIMPL, {3, 500, 4, 8}, {0, 0, 1, 0}},  // a failure leaves no requirements
  };
  for (const Case& c : cases) {
    downstream.hrRequirements = c.hr;
    downstream.requirements = c.given;
    ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
    const ALLOCATOR_PROPERTIES& got = Out()->script.lastRequired;
    EXPECT_EQ(c.expected.cBuffers, got.cBuffers);
    EXPECT_EQ(c.expected.cbBuffer, got.cbBuffer);
    EXPECT_EQ(c.expected.cbAlign, got.cbAlign);
    EXPECT_EQ(c.expected.cbPrefix, got.cbPrefix);
    // Disconnecting the pin does not disconnect the peer, so each side is told separately before
    // the next row connects again.
    ASSERT_EQ(S_OK, Out()->Disconnect());
    downstream.Disconnect();
  }
}

TEST_F(OutputPinTest, PeerWithoutAllocatorGetsANewMemoryAllocator) {
  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  EXPECT_EQ(1, NewAllocators());
  ASSERT_NE(nullptr, downstream.pNotified);
  EXPECT_EQ(Out()->Allocator(), downstream.pNotified);
  ALLOCATOR_PROPERTIES props{};
  ASSERT_EQ(S_OK, downstream.pNotified->GetProperties(&props));
  EXPECT_EQ(Out()->script.request.cBuffers, props.cBuffers);
  EXPECT_EQ(Out()->script.request.cbBuffer, props.cbBuffer);

  ASSERT_EQ(S_OK, Out()->Disconnect());
  downstream.Disconnect();
  // Both the pin and the peer held a reference to the new allocator, so it is gone only after both
  // have disconnected.
  EXPECT_EQ(0, NewAllocators());
}

TEST_F(OutputPinTest, RefusedPeerAllocatorFallsBackToANewOne) {
  downstream.pOwnAllocator = own;
  // The double is still offered by the peer but rejects its properties. The connection must
  // survive that, and the pin must give back the reference it got from GetAllocator.
  own->FailSetProperties(E_FAIL);
  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  EXPECT_NE(static_cast<IMemAllocator*>(own), downstream.pNotified);
  EXPECT_EQ(1, NewAllocators());
  EXPECT_EQ(1u, own->RefCount());
}

TEST_F(OutputPinTest, DecideBufferSizeFailureFailsTheConnection) {
  downstream.pOwnAllocator = own;
  // Unlike an allocator that refuses its properties, an error from the pin's own DecideBufferSize
  // ends the connection, and Connect returns that same code.
  Out()->script.results["DecideBufferSize"] = VFW_E_SIZENOTSET;
  EXPECT_EQ(VFW_E_SIZENOTSET, Out()->Connect(&downstream, &kAudio));
  EXPECT_FALSE(Out()->IsConnected());
  EXPECT_EQ(nullptr, Out()->Allocator());
  EXPECT_EQ(1u, own->RefCount());
  EXPECT_EQ(0, NewAllocators());
  EXPECT_EQ(1, downstream.cDisconnect);  // the peer had taken the connection
  // The peer's count starts at 0, so 0 here means that the failed attempt returned every reference
  // it took on the peer.
  EXPECT_EQ(0, downstream.RefCount());
}

TEST_F(OutputPinTest, NotifyAllocatorFailureFailsTheConnection) {
  downstream.hrNotifyAllocator = E_FAIL;
  EXPECT_EQ(E_FAIL, Out()->Connect(&downstream, &kAudio));
  EXPECT_FALSE(Out()->IsConnected());
  // The failing peer returns before taking a reference, so the new allocator disappears only if
  // the pin lets go of its own.
  EXPECT_EQ(0, NewAllocators());
}

TEST_F(OutputPinTest, AllocatorIsCommittedWithTheFilterState) {
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, Out()->Active());
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, Out()->Inactive());
  // A deliberately non-null value that is never dereferenced: it lets the check below prove that a
  // failing GetDeliveryBuffer clears the output pointer.
  IMediaSample* pSample = reinterpret_cast<IMediaSample*>(this);
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, pSample);

  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  EXPECT_TRUE(FAILED(Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0)));  // not committed
  // Connecting only chooses the allocator. Pausing the filter commits it, which makes buffers
  // available, and stopping decommits it again.
  ASSERT_EQ(S_OK, filter->Pause());
  ASSERT_EQ(S_OK, Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, Out()->Deliver(pSample));
  EXPECT_EQ(1, downstream.cReceive);
  // GetDeliveryBuffer handed this reference to the caller and delivery does not consume it, so it
  // is returned before the filter stops.
  DropReference(pSample);
  ASSERT_EQ(S_OK, filter->Stop());
  EXPECT_TRUE(FAILED(Out()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0)));
}

TEST_F(OutputPinTest, DisconnectingDecommitsTheAllocatorItLeaves) {
  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  // Committing first gives the test its meaning: an allocator that was never committed would
  // refuse GetBuffer even without the decommit in Disconnect.
  ASSERT_EQ(S_OK, Out()->Active());
  IMemAllocator* pLeft = downstream.pNotified;  // the peer keeps its reference
  ASSERT_EQ(S_OK, Out()->Disconnect());
  IMediaSample* pSample = nullptr;
  EXPECT_TRUE(FAILED(pLeft->GetBuffer(&pSample, nullptr, nullptr, 0)));
  EXPECT_EQ(nullptr, pSample);
}

TEST_F(OutputPinTest, DeliveryReachesThePeerOnlyWhenConnected) {
  // Each row pairs a delivery method with the peer's counter for it, so the same checks run before
  // and after connecting.
  struct Case {
    const char* name;
    HRESULT (CBaseOutputPin::*deliver)();
    int CPeerPin::*count;
  } cases[] = {
      {"EndOfStream", &CBaseOutputPin::DeliverEndOfStream, &CPeerPin::cEndOfStream},
      {"BeginFlush", &CBaseOutputPin::DeliverBeginFlush, &CPeerPin::cBeginFlush},
      {"EndFlush", &CBaseOutputPin::DeliverEndFlush, &CPeerPin::cEndFlush},
  };
  for (const Case& c : cases) EXPECT_EQ(VFW_E_NOT_CONNECTED, (Out()->*c.deliver)()) << c.name;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->DeliverNewSegment(0, 10, 1.0));
  // The connection is checked before the sample, so even a null sample gives the not-connected
  // error.
  EXPECT_EQ(VFW_E_NOT_CONNECTED, Out()->Deliver(nullptr));

  ASSERT_EQ(S_OK, Out()->Connect(&downstream, &kAudio));
  for (const Case& c : cases) {
    EXPECT_EQ(S_OK, (Out()->*c.deliver)()) << c.name;
    // A count of exactly 1 also shows that the earlier unconnected calls never reached the peer.
    EXPECT_EQ(1, downstream.*c.count) << c.name;
  }
  EXPECT_EQ(S_OK, Out()->DeliverNewSegment(0, 10, 1.0));
  EXPECT_EQ(1, downstream.cNewSegment);
}

// These calls travel downstream into input pins, so an output pin answers them with an error
// instead of passing them on.
TEST_F(OutputPinTest, OutputPinTakesNoStreamNotifications) {
  EXPECT_EQ(E_UNEXPECTED, Out()->EndOfStream());
  EXPECT_EQ(E_UNEXPECTED, Out()->BeginFlush());
  EXPECT_EQ(E_UNEXPECTED, Out()->EndFlush());
}

}  // namespace
