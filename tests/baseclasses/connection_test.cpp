// The connection protocol of CBasePin, from both ends: Connect on the
// output pin (the connecting side) and ReceiveConnection on the input pin.
#include "tests/baseclasses/fixture.h"
#include "tests/support/references.h"

namespace {

using ConnectionTest = FilterTest;

// Connects the fixture's two pins to scripted peers and checks the result, the ordered log of
// calls and the references left behind. The upstream and downstream peers play the other end,
// while the script fields choose what our pins offer, accept or return from a hook. Tables drive
// the negotiation, refusal and hook failure suites; single tests cover arguments, filter state and
// disconnecting. The log grows through a test, so tests clear it after their setup when only the
// later steps matter.
const CMediaType kAudioA = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST);
const CMediaType kAudioB = MakeType(MEDIATYPE_Audio, SUBTYPE_B, FORMAT_TEST);
const CMediaType kAudioC = MakeType(MEDIATYPE_Audio, SUBTYPE_C, FORMAT_TEST);
const CMediaType kStreamA = MakeType(MEDIATYPE_Stream, SUBTYPE_A, FORMAT_TEST);

// Both ends offer other types, B and C, so a Connect that consulted either list would show up in
// the enumeration count, the log or the type received.
TEST_F(ConnectionTest, FullTypeIsTheOnlyOneTried) {
  downstream.offered = {kAudioB};
  filter->Out()->script.offered = {kAudioC};
  const CMediaType full = MakeType(MEDIATYPE_Audio, SUBTYPE_A, FORMAT_TEST, {1, 2, 3});

  ASSERT_EQ(S_OK, filter->Out()->Connect(&downstream, &full));

  EXPECT_EQ(Calls({"out.CheckConnect", "out.CheckMediaType", "out.SetMediaType",
                   "peer.ReceiveConnection", "out.CompleteConnect", "out.DecideBufferSize",
                   "peer.NotifyAllocator"}),
            calls());
  EXPECT_EQ(0, downstream.cEnumMediaTypes);
  ASSERT_EQ(1u, downstream.received.size());
  EXPECT_TRUE(downstream.received[0] == full);
  EXPECT_EQ(static_cast<IPin*>(filter->Out()), downstream.pConnector);

  IPin* pPeer = nullptr;
  ASSERT_EQ(S_OK, filter->Out()->ConnectedTo(&pPeer));
  EXPECT_EQ(static_cast<IPin*>(&downstream), pPeer);
  // ConnectedTo hands out a counted reference, which the caller has to give back.
  DropReference(pPeer);
  CMediaType connected;
  ASSERT_EQ(S_OK, filter->Out()->ConnectionMediaType(&connected));
  EXPECT_TRUE(connected == full);
}

// One negotiation: what each side offers and accepts, and what must come of it. The weChecked list
// shows the order of the attempts and also which types were filtered out before CheckMediaType saw
// them.
struct NegotiationCase {
  const char* name;
  const CMediaType* pPartial;  // NULL: no type given
  std::vector<CMediaType> peerOffers, ourOffers;
  std::vector<GUID> weAccept, peerAccepts;  // empty: everything
  HRESULT hrExpected;
  GUID connectedSubtype;
  std::vector<GUID> weChecked;  // in order
};

// Each of these three leaves something open, through GUID_NULL or a missing format, so it only
// filters the offered types and is not proposed itself.
const CMediaType kAudioAny = MakeType(MEDIATYPE_Audio, GUID_NULL);
const CMediaType kAnyC = MakeType(GUID_NULL, SUBTYPE_C);
const CMediaType kAudioANoFormat = MakeType(MEDIATYPE_Audio, SUBTYPE_A);

// In PeerTypesFirst we refuse the peer's A and take its B, so our own C is not reached although we
// would accept it. In OurTypesWhenThePeerRefusesItsOwn we accept A, the peer turns it down, and
// the search goes on to our C. In FormatLeftOpenIsPartial the peer's B is dropped without a check
// and A comes from our own list.
const NegotiationCase kNegotiation[] = {
    {"PeerTypesFirst", nullptr, {kAudioA, kAudioB}, {kAudioC}, {SUBTYPE_B, SUBTYPE_C}, {}, S_OK,
     SUBTYPE_B, {SUBTYPE_A, SUBTYPE_B}},
    {"OurTypesWhenPeersAreRefused", nullptr, {kAudioA}, {kAudioC}, {SUBTYPE_C}, {}, S_OK,
     SUBTYPE_C, {SUBTYPE_A, SUBTYPE_C}},
    {"OurTypesWhenThePeerRefusesItsOwn", nullptr, {kAudioA}, {kAudioC}, {}, {SUBTYPE_C}, S_OK,
     SUBTYPE_C, {SUBTYPE_A, SUBTYPE_C}},
    {"PartialMajorTypeFilters", &kAudioAny, {kStreamA, kAudioB}, {}, {}, {}, S_OK, SUBTYPE_B,
     {SUBTYPE_B}},
    {"PartialSubtypeFilters", &kAnyC, {kAudioA, kAudioB}, {kAudioC}, {}, {}, S_OK, SUBTYPE_C,
     {SUBTYPE_C}},
    {"FormatLeftOpenIsPartial", &kAudioANoFormat, {kAudioB}, {kAudioA}, {}, {}, S_OK, SUBTYPE_A,
     {SUBTYPE_A}},
    {"NothingFits", nullptr, {kAudioA}, {kAudioB}, {SUBTYPE_C}, {}, VFW_E_NO_ACCEPTABLE_TYPES,
     GUID_NULL, {SUBTYPE_A, SUBTYPE_B}},
    {"NoTypesAtAll", nullptr, {}, {}, {}, {}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL, {}},
};

class NegotiationTest : public FilterTest,
                        public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(NegotiationTest, TriesPeerTypesThenOurs) {
  const NegotiationCase& c = GetParam();
  downstream.offered = c.peerOffers;
  downstream.accepted = c.peerAccepts;
  filter->Out()->script.offered = c.ourOffers;
  filter->Out()->script.accepted = c.weAccept;

  EXPECT_EQ(c.hrExpected, filter->Out()->Connect(&downstream, c.pPartial));

  EXPECT_EQ(c.weChecked, filter->Out()->script.checked);
  // The peer's list is opened exactly once, even when it is empty or nothing in it fits; with a
  // full type it is not opened at all.
  EXPECT_EQ(1, downstream.cEnumMediaTypes);
  CMediaType connected;
  if (SUCCEEDED(c.hrExpected)) {
    ASSERT_EQ(S_OK, filter->Out()->ConnectionMediaType(&connected));
    EXPECT_TRUE(connected.subtype == c.connectedSubtype);
  } else {
    // A search that fails must leave the peer with no reference held on it and no allocator
    // announced to it.
    EXPECT_FALSE(filter->Out()->IsConnected());
    EXPECT_EQ(0, downstream.RefCount());
    EXPECT_EQ(nullptr, downstream.pNotified);
  }
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NegotiationTest, ::testing::ValuesIn(kNegotiation),
                         [](const auto& info) { return std::string(info.param.name); });

// What CheckMediaType says, and what the connection reports.
struct RefusalCase {
  const char* name;
  HRESULT hrCheck;
  HRESULT hrExpected;
};

// A success code other than S_OK is a refusal too. Most codes come out as VFW_E_TYPE_NOT_ACCEPTED,
// but E_OUTOFMEMORY and VFW_E_INVALIDMEDIATYPE reach the caller unchanged.
const RefusalCase kRefusals[] = {
    {"False", S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
    {"OtherSuccess", VFW_S_NO_MORE_ITEMS, VFW_E_TYPE_NOT_ACCEPTED},
    {"Fail", E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
    {"InvalidArg", E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED},
    {"OutOfMemory", E_OUTOFMEMORY, E_OUTOFMEMORY},
    {"InvalidMediaType", VFW_E_INVALIDMEDIATYPE, VFW_E_INVALIDMEDIATYPE},
};

class RefusalTest : public FilterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ReceiveConnectionMapsTheRefusal) {
  filter->In()->script.results["CheckMediaType"] = GetParam().hrCheck;
  EXPECT_EQ(GetParam().hrExpected, ConnectInput(kStreamA));
  // BreakConnect runs although no type was set, because CheckConnect has already been called and
  // has to be undone.
  EXPECT_EQ(Calls({"in.CheckConnect", "in.CheckMediaType", "in.BreakConnect"}), calls());
  EXPECT_FALSE(filter->In()->IsConnected());
  EXPECT_EQ(0, upstream.RefCount());
}

// A full type means one attempt, so its own error comes back rather than the
// VFW_E_NO_ACCEPTABLE_TYPES of a failed search. Our pin is asked first, so the peer hears nothing
// of a type we refuse.
TEST_P(RefusalTest, ConnectWithAFullTypeReportsTheSingleAttempt) {
  filter->Out()->script.results["CheckMediaType"] = GetParam().hrCheck;
  EXPECT_EQ(GetParam().hrExpected, filter->Out()->Connect(&downstream, &kAudioA));
  EXPECT_EQ(Calls({"out.CheckConnect", "out.CheckMediaType", "out.BreakConnect"}), calls());
  EXPECT_TRUE(downstream.received.empty());
  EXPECT_FALSE(filter->Out()->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A hook failing part way: the steps taken, the error, nothing kept.
struct HookFailureCase {
  const char* name;
  const char* hook;
  HRESULT hr;
  std::vector<std::string> steps;
};

// Whichever hook fails, the later ones are skipped and BreakConnect comes last, even when the
// failing hook is the first.
const HookFailureCase kReceiveFailures[] = {
    {"CheckConnect", "CheckConnect", E_NOINTERFACE, {"in.CheckConnect", "in.BreakConnect"}},
    {"SetMediaType", "SetMediaType", E_OUTOFMEMORY,
     {"in.CheckConnect", "in.CheckMediaType", "in.SetMediaType", "in.BreakConnect"}},
    {"CompleteConnect", "CompleteConnect", E_FAIL,
     {"in.CheckConnect", "in.CheckMediaType", "in.SetMediaType", "in.CompleteConnect",
      "in.BreakConnect"}},
};

class ReceiveFailureTest : public FilterTest,
                           public ::testing::WithParamInterface<HookFailureCase> {};

TEST_P(ReceiveFailureTest, BreaksTheConnectionAndReleasesThePeer) {
  // The script is keyed by the bare hook name; the "in." prefix appears only in the log.
  filter->In()->script.results[GetParam().hook] = GetParam().hr;
  EXPECT_EQ(GetParam().hr, ConnectInput(kStreamA));
  EXPECT_EQ(GetParam().steps, calls());
  EXPECT_FALSE(filter->In()->IsConnected());
  EXPECT_EQ(0, upstream.RefCount());
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, filter->In()->ConnectionMediaType(&mt));
}

INSTANTIATE_TEST_SUITE_P(Hooks, ReceiveFailureTest, ::testing::ValuesIn(kReceiveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The first two rows fail before the peer has heard of the connection, so it gets no Disconnect
// there.
const HookFailureCase kConnectFailures[] = {
    {"CheckConnect", "CheckConnect", E_NOINTERFACE, {"out.CheckConnect", "out.BreakConnect"}},
    {"SetMediaType", "SetMediaType", E_OUTOFMEMORY,
     {"out.CheckConnect", "out.CheckMediaType", "out.SetMediaType", "out.BreakConnect"}},
    // The peer took the connection: it is told to let go again.
    {"CompleteConnect", "CompleteConnect", E_FAIL,
     {"out.CheckConnect", "out.CheckMediaType", "out.SetMediaType", "peer.ReceiveConnection",
      "out.CompleteConnect", "peer.Disconnect", "out.BreakConnect"}},
};

class ConnectFailureTest : public FilterTest,
                           public ::testing::WithParamInterface<HookFailureCase> {};

TEST_P(ConnectFailureTest, BreaksTheConnectionAndReleasesThePeer) {
  filter->Out()->script.results[GetParam().hook] = GetParam().hr;
  EXPECT_EQ(GetParam().hr, filter->Out()->Connect(&downstream, &kAudioA));
  EXPECT_EQ(GetParam().steps, calls());
  EXPECT_FALSE(filter->Out()->IsConnected());
  // The peer must not be left believing it is connected, whether it was never asked or had already
  // agreed.
  EXPECT_EQ(nullptr, downstream.pConnector);
  EXPECT_EQ(0, downstream.RefCount());
}

INSTANTIATE_TEST_SUITE_P(Hooks, ConnectFailureTest, ::testing::ValuesIn(kConnectFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, PeerRefusalIsReturnedAndUndone) {
  // Our pin accepts A and sets it before asking the peer, which takes only B. Having refused, the
  // peer holds no connection, so only our side is undone and no Disconnect is sent.
  downstream.accepted = {SUBTYPE_B};
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, filter->Out()->Connect(&downstream, &kAudioA));
  EXPECT_EQ(Calls({"out.CheckConnect", "out.CheckMediaType", "out.SetMediaType",
                   "peer.ReceiveConnection", "out.BreakConnect"}),
            calls());
  EXPECT_FALSE(filter->Out()->IsConnected());
  EXPECT_EQ(0, downstream.RefCount());
}

// Two separate refusals: a peer facing the same way, and one of the right direction that lacks the
// memory input interface. Both come before ReceiveConnection, so the peer never sees a type.
TEST_F(ConnectionTest, PeerOfTheSameDirectionOrWithoutMemInputIsRefused) {
  CPeerPin otherOutput(PINDIR_OUTPUT);
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, filter->Out()->Connect(&otherOutput, &kAudioA));
  downstream.bMemInput = false;
  EXPECT_EQ(E_NOINTERFACE, filter->Out()->Connect(&downstream, &kAudioA));
  EXPECT_TRUE(downstream.received.empty());
  EXPECT_EQ(0, otherOutput.RefCount());
}

// Arguments are checked ahead of everything else, so the log stays empty.
TEST_F(ConnectionTest, NullArgumentsAreRefused) {
  EXPECT_EQ(E_POINTER, filter->Out()->Connect(nullptr, &kAudioA));
  EXPECT_EQ(E_POINTER, filter->In()->ReceiveConnection(nullptr, &kStreamA));
  EXPECT_EQ(E_POINTER, filter->In()->ReceiveConnection(&upstream, nullptr));
  EXPECT_TRUE(calls().empty());
}

TEST_F(ConnectionTest, NotStoppedRefusesWithoutCallingAnyHook) {
  ASSERT_EQ(S_OK, filter->Pause());
  // Drops whatever Pause logged, so that an empty log below speaks for the connection attempts
  // alone.
  calls().clear();
  EXPECT_EQ(VFW_E_NOT_STOPPED, ConnectInput(kStreamA));
  EXPECT_EQ(VFW_E_NOT_STOPPED, filter->Out()->Connect(&downstream, &kAudioA));
  // Without a type Connect would search the lists; the state has to be checked before that search
  // as well.
  EXPECT_EQ(VFW_E_NOT_STOPPED, filter->Out()->Connect(&downstream, nullptr));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(0, upstream.RefCount());
  EXPECT_EQ(0, downstream.RefCount());
}

// The refusal must come before BreakConnect, or the pin would be half taken down while the filter
// is paused.
TEST_F(ConnectionTest, DisconnectWhileNotStoppedKeepsTheConnection) {
  ASSERT_EQ(S_OK, ConnectInput(kStreamA));
  ASSERT_EQ(S_OK, filter->Pause());
  calls().clear();
  EXPECT_EQ(VFW_E_NOT_STOPPED, filter->In()->Disconnect());
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(filter->In()->IsConnected());
}

TEST_F(ConnectionTest, AlreadyConnectedLeavesTheConnectionUntouched) {
  // Differs from the type refused below only in its format bytes, so a connection type overwritten
  // by the second attempt would be noticed.
  const CMediaType typed = MakeType(MEDIATYPE_Stream, SUBTYPE_A, FORMAT_TEST, {9, 8});
  ASSERT_EQ(S_OK, ConnectInput(typed));
  ASSERT_EQ(S_OK, filter->Out()->Connect(&downstream, &kAudioA));
  calls().clear();

  CPeerPin second(PINDIR_OUTPUT);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, filter->In()->ReceiveConnection(&second, &kStreamA));
  CPeerPin secondDown(PINDIR_INPUT);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, filter->Out()->Connect(&secondDown, &kAudioB));

  EXPECT_TRUE(calls().empty());
  // A refused newcomer must not stay referenced.
  EXPECT_EQ(0, second.RefCount());
  EXPECT_EQ(0, secondDown.RefCount());
  EXPECT_EQ(static_cast<IPin*>(&upstream), filter->In()->GetConnected());
  CMediaType connected;
  ASSERT_EQ(S_OK, filter->In()->ConnectionMediaType(&connected));
  EXPECT_TRUE(connected == typed);
}

TEST_F(ConnectionTest, DisconnectBreaksAndReleases) {
  // Disconnecting a pin that is not connected is no error: it answers S_FALSE and calls no hook.
  EXPECT_EQ(S_FALSE, filter->In()->Disconnect());
  EXPECT_TRUE(calls().empty());

  ASSERT_EQ(S_OK, ConnectInput(kStreamA));
  // The connected pin holds exactly one reference on its peer, and Disconnect gives it back.
  EXPECT_EQ(1, upstream.RefCount());
  calls().clear();
  EXPECT_EQ(S_OK, filter->In()->Disconnect());
  EXPECT_EQ(Calls({"in.BreakConnect"}), calls());
  EXPECT_EQ(0, upstream.RefCount());

  // Starts out non-null to prove that the failing ConnectedTo clears the pointer.
  IPin* pPeer = reinterpret_cast<IPin*>(&upstream);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, filter->In()->ConnectedTo(&pPeer));
  EXPECT_EQ(nullptr, pPeer);
  AM_MEDIA_TYPE mt;
  // The fill pattern makes sure that the empty fields checked below were written by the failing
  // call and were not zero by chance.
  std::memset(&mt, 0xAB, sizeof(mt));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, filter->In()->ConnectionMediaType(&mt));
  EXPECT_TRUE(mt.majortype == GUID_NULL);
  EXPECT_EQ(nullptr, mt.pbFormat);
  EXPECT_EQ(0u, mt.cbFormat);
  EXPECT_EQ(nullptr, mt.pUnk);

  // And the pin can connect again.
  EXPECT_EQ(S_OK, ConnectInput(kStreamA));
}

TEST_F(ConnectionTest, FailedBreakConnectKeepsTheConnection) {
  ASSERT_EQ(S_OK, ConnectInput(kStreamA));
  // With BreakConnect failing, Disconnect returns that error and must keep the peer, so the pin
  // still counts as connected.
  filter->In()->script.results["BreakConnect"] = E_FAIL;
  EXPECT_EQ(E_FAIL, filter->In()->Disconnect());
  EXPECT_TRUE(filter->In()->IsConnected());
  // Lifts the scripted failure, so the connection that is still held can be broken again.
  filter->In()->script.results.erase("BreakConnect");
}

TEST_F(ConnectionTest, QueryAcceptTurnsFailuresIntoFalse) {
  for (const HRESULT hr : {S_OK, S_FALSE, E_FAIL, VFW_E_TYPE_NOT_ACCEPTED}) {
    filter->In()->script.results["CheckMediaType"] = hr;
    // For a valid pointer there are only two answers: S_OK when CheckMediaType says exactly that,
    // and S_FALSE for any other code, failures included. A null type remains an error.
    EXPECT_EQ(hr == S_OK ? S_OK : S_FALSE, filter->In()->QueryAccept(&kStreamA)) << hr;
  }
  EXPECT_EQ(E_POINTER, filter->In()->QueryAccept(nullptr));
}

}  // namespace
