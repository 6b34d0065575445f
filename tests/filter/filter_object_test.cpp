// The filter object and its pins before any stream: pin lookup, identities,
// the interfaces offered, and the seeking answers with no stream connected.
#include <atomic>
#include <cmath>
#include <cwchar>
#include <limits>
#include <thread>

#include "module/class_id.h"
#include "tests/filter/graph_fixture.h"
#include "tests/support/references.h"

namespace {

using FilterObject = GraphTest;

// Drives the parser filter through its COM interfaces while no source or sink is connected,
// comparing exact result codes and the values written back. The fixture gives each test a new
// chain, so stored positions and rates do not carry from one test to the next. References taken
// here have to be dropped before the test ends, because the teardown checks that the filter died
// with its last one. The last test makes bare filters instead of using the chain, since it needs
// filters whose pins nobody has asked for.
std::wstring PinId(IPin* pPin) {
  LPWSTR id = nullptr;
  // The text returned on failure equals no expected identifier, so the caller's comparison fails
  // instead of a null string being read.
  if (FAILED(pPin->QueryId(&id))) return L"<failed>";
  // Copied before the free: the string from QueryId is the caller's to release with CoTaskMemFree.
  std::wstring s(id);
  CoTaskMemFree(id);
  return s;
}

TEST_F(FilterObject, GetPinMakesBothPinsOnce) {
  CParserFilterBase* f = Parser();
  EXPECT_EQ(f->GetPinCount(), 2);
  // 5 and -1 lie on either side of the valid indexes 0 and 1. GetPin adds no reference, unlike
  // FindPin, so nothing is dropped in this test.
  EXPECT_EQ(f->GetPin(5), nullptr);
  EXPECT_EQ(f->GetPin(-1), nullptr);
  CBasePin* in = f->GetPin(0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(f->GetPin(0), in);
  EXPECT_NE(f->GetPin(1), nullptr);
  EXPECT_NE(f->GetPin(1), in);
}

TEST_F(FilterObject, FindPinByIdentifier) {
  struct Case {
    const WCHAR* id;
    HRESULT hr;
    int pin;  // -1: none
  };
  // Matching is exact in case and length: "in", "In " and "Ou" all fail. "XForm In" is the input
  // pin's name, which is not accepted as an identifier.
  const Case cases[] = {
      {L"In", S_OK, 0},        {L"Out", S_OK, 1},           {L"in", VFW_E_NOT_FOUND, -1},
      {L"OUT", VFW_E_NOT_FOUND, -1}, {L"XForm In", VFW_E_NOT_FOUND, -1},
      {L"", VFW_E_NOT_FOUND, -1},    {L"In ", VFW_E_NOT_FOUND, -1}, {L"Ou", VFW_E_NOT_FOUND, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id \"" << std::wstring(c.id).size() << " chars\"");
    // A non-null start value, never dereferenced, so the null check below proves that a failed
    // lookup clears the pointer.
    IPin* pin = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(chain->Filter()->FindPin(c.id, &pin), c.hr);
    if (c.pin < 0) {
      EXPECT_EQ(pin, nullptr);
      continue;
    }
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin, c.pin == 0 ? chain->In() : chain->Out());
    DropReference(pin);
  }
  EXPECT_EQ(chain->Filter()->FindPin(L"In", nullptr), E_POINTER);
}

TEST_F(FilterObject, PinIdentitiesAndNames) {
  struct Case {
    IPin* pin;
    const WCHAR* id;
    const WCHAR* name;
    PIN_DIRECTION dir;
  };
  const Case cases[] = {{chain->In(), L"In", L"XForm In", PINDIR_INPUT},
                        {chain->Out(), L"Out", L"XForm Out", PINDIR_OUTPUT}};
  for (const Case& c : cases) {
    EXPECT_EQ(PinId(c.pin), c.id);
    PIN_INFO info = {};
    ASSERT_EQ(c.pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), c.name);
    EXPECT_EQ(info.dir, c.dir);
    EXPECT_EQ(info.pFilter, chain->Filter());
    // QueryPinInfo hands out a counted filter pointer. The null test keeps a failed expectation
    // above from turning into a crash.
    if (info.pFilter) DropReference(info.pFilter);
    EXPECT_EQ(c.pin->QueryId(nullptr), E_POINTER);
    // The identifier finds the pin it came from.
    IPin* found = nullptr;
    ASSERT_EQ(chain->Filter()->FindPin(c.id, &found), S_OK);
    EXPECT_EQ(found, c.pin);
    DropReference(found);
  }
}

TEST_F(FilterObject, FilterInterfaces) {
  struct Case {
    const IID* iid;
    HRESULT hr;
  };
  // Seeking and the pin interfaces are refused here because they belong to the pins; the output
  // pin's own test asks it for IMediaSeeking.
  const Case cases[] = {{&IID_IBaseFilter, S_OK},        {&IID_IMediaFilter, S_OK},
                        {&IID_IPersist, S_OK},           {&IID_IAMovieSetup, S_OK},
                        {&IID_IUnknown, S_OK},           {&IID_IMediaSeeking, E_NOINTERFACE},
                        {&IID_IMediaPosition, E_NOINTERFACE}, {&IID_IPin, E_NOINTERFACE},
                        {&IID_IMemInputPin, E_NOINTERFACE}};
  for (const Case& c : cases) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(chain->Filter()->QueryInterface(*c.iid, &p), c.hr);
    if (SUCCEEDED(c.hr)) {
      ASSERT_NE(p, nullptr);
      DropReference(static_cast<IUnknown*>(p));
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  EXPECT_EQ(chain->Filter()->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
  CLSID clsid = {};
  ASSERT_EQ(chain->Filter()->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_Zarvent);
  IAMovieSetup* setup = nullptr;
  ASSERT_EQ(chain->Filter()->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)),
            S_OK);
  // S_FALSE is still a success code, so the exact value is compared rather than SUCCEEDED.
  EXPECT_EQ(setup->Register(), S_FALSE);
  EXPECT_EQ(setup->Unregister(), S_FALSE);
  DropReference(setup);
}

TEST_F(FilterObject, OutputPinOffersSeekingButNotPosition) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(chain->Out()->QueryInterface(IID_IMediaPosition, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(chain->Out()->QueryInterface(IID_IMediaSeeking, &p), S_OK);
  DropReference(static_cast<IUnknown*>(p));
  EXPECT_EQ(chain->In()->QueryInterface(IID_IMediaSeeking, &p), E_NOINTERFACE);
  // The seeking interface is one of the pin's: it answers as the pin does
  // (and not as the filter), and counts on the filter as the pin does.
  IPin* pin = nullptr;
  ASSERT_EQ(chain->Seeking()->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pin)), S_OK);
  EXPECT_EQ(pin, chain->Out());
  DropReference(pin);
  IBaseFilter* none = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(chain->Seeking()->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  IBaseFilter* f = chain->Filter();
  // The count returned already includes this reference. From n it gives n+1, the seeking reference
  // makes n+2 and the next one n+3, which is before + 2. The three drops below return it to n.
  const ULONG before = AddReference(f);
  AddReference(chain->Seeking());
  EXPECT_EQ(AddReference(f), before + 2);
  DropReference(chain->Seeking());
  DropReference(f);
  DropReference(f);
}

TEST_F(FilterObject, PinsProposeNoTypesWithoutAStream) {
  for (IPin* pin : {chain->In(), chain->Out()}) {
    IEnumMediaTypes* e = nullptr;
    ASSERT_EQ(pin->EnumMediaTypes(&e), S_OK);
    AM_MEDIA_TYPE* pmt = nullptr;
    // Starts at 7 so that the 0 expected below must have been written by Next. The enumerator
    // itself is made without error; the lack of types shows only when it is read.
    ULONG fetched = 7;
    EXPECT_EQ(e->Next(1, &pmt, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    DropReference(e);
  }
}

TEST_F(FilterObject, InputRefusesTypesWithoutASource) {
  // Nothing to probe before a source is connected: even the stream type is
  // refused.
  const GUID* types[][2] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Audio},
                            {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
                            {&MEDIATYPE_Stream, &GUID_NULL}};
  for (auto& t : types) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = *t[0];
    mt.subtype = *t[1];
    // QueryAccept refuses with S_FALSE, which a FAILED test would let through.
    EXPECT_EQ(chain->In()->QueryAccept(&mt), S_FALSE);
  }
}

TEST_F(FilterObject, SeekingAnswersBeforeAStream) {
  IMediaSeeking* s = chain->Seeking();
  ASSERT_NE(s, nullptr);
  LONGLONG v = 0;
  EXPECT_EQ(s->GetDuration(&v), S_OK);
  EXPECT_EQ(v, 0x3FFFFFFFFFFFFFFF);
  EXPECT_EQ(s->GetStopPosition(&v), S_OK);
  EXPECT_EQ(v, 0x3FFFFFFFFFFFFFFF);
  DWORD caps = 0;
  EXPECT_EQ(s->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps, 0x37u);
  // Positions are stored; with no index nothing moves: S_FALSE.
  LONGLONG start = 12345;
  EXPECT_EQ(s->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_FALSE);
  LONGLONG cur = 0, stop = 0;
  EXPECT_EQ(s->GetPositions(&cur, &stop), S_OK);
  EXPECT_EQ(cur, 12345);
}

TEST_F(FilterObject, SeekingAnswers) {
  IMediaSeeking* s = chain->Seeking();
  struct CapsCase {
    DWORD asked;
    HRESULT hr;
  };
  // One unsupported bit is enough for S_FALSE: 0x3F differs from the supported 0x37 only by 0x08,
  // AM_SEEKING_CanGetCurrentPos, in line with GetCurrentPosition giving E_NOTIMPL below. The asked
  // bits are left as they were.
  for (CapsCase c : {CapsCase{0x37, S_OK}, CapsCase{0x01, S_OK}, CapsCase{0, S_OK},
                     CapsCase{AM_SEEKING_CanGetCurrentPos, S_FALSE}, CapsCase{0x3F, S_FALSE},
                     CapsCase{0x80000000u, S_FALSE}}) {
    DWORD caps = c.asked;
    EXPECT_EQ(s->CheckCapabilities(&caps), c.hr) << c.asked;
    EXPECT_EQ(caps, c.asked);
  }
  struct FormatCase {
    const GUID* format;
    HRESULT supported, set;
  };
  for (FormatCase c : {FormatCase{&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK},
                       FormatCase{&TIME_FORMAT_NONE, S_FALSE, E_INVALIDARG},
                       FormatCase{&MEDIATYPE_Audio, S_FALSE, E_INVALIDARG}}) {
    EXPECT_EQ(s->IsFormatSupported(c.format), c.supported);
    EXPECT_EQ(s->IsUsingTimeFormat(c.format), c.supported);
    EXPECT_EQ(s->SetTimeFormat(c.format), c.set);
  }
  GUID g = GUID_NULL;
  EXPECT_EQ(s->QueryPreferredFormat(&g), S_OK);
  EXPECT_TRUE(g == TIME_FORMAT_MEDIA_TIME);
  // Cleared again so the second query cannot pass on the first one's answer. Two refused
  // SetTimeFormat calls came last in the loop, so this also shows they left the format alone.
  g = GUID_NULL;
  EXPECT_EQ(s->GetTimeFormat(&g), S_OK);
  EXPECT_TRUE(g == TIME_FORMAT_MEDIA_TIME);

  LONGLONG v = 1;
  EXPECT_EQ(s->GetCurrentPosition(&v), E_NOTIMPL);
  // The null pointer gives the same answer as a valid one: not being implemented takes precedence
  // over the argument check.
  EXPECT_EQ(s->GetCurrentPosition(nullptr), E_NOTIMPL);
  EXPECT_EQ(s->GetPreroll(&v), S_OK);
  EXPECT_EQ(v, 0);
  LONGLONG target = 0;
  // A null format stands for the current one, media time, so the value passes through unchanged,
  // even at the lowest 64-bit number.
  EXPECT_EQ(s->ConvertTimeFormat(&target, nullptr, INT64_MIN, &TIME_FORMAT_MEDIA_TIME), S_OK);
  EXPECT_EQ(target, INT64_MIN);
  EXPECT_EQ(s->ConvertTimeFormat(&target, &TIME_FORMAT_NONE, 5, nullptr), E_INVALIDARG);

  // Bad arguments change nothing; modifiers with no positioning neither.
  LONGLONG pos = 99;
  EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_SeekToKeyFrame, nullptr, 0), S_OK);
  EXPECT_EQ(s->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_Segment, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(s->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_POINTER);
  // A null pointer is an error only when its own flags ask for positioning: the null current
  // position with flags 0 is accepted, the null stop is not.
  EXPECT_EQ(s->SetPositions(nullptr, 0, nullptr, AM_SEEKING_AbsolutePositioning), E_POINTER);
  EXPECT_EQ(s->SetPositions(nullptr, 0, &pos, AM_SEEKING_AbsolutePositioning | 0x100), E_INVALIDARG);
  // Both start at 1, which is neither expected answer. Had one of the calls above stored its 99,
  // it would show here.
  LONGLONG cur = 1, stop = 1;
  s->GetPositions(&cur, &stop);
  EXPECT_EQ(cur, 0);
  EXPECT_EQ(stop, 0x3FFFFFFFFFFFFFFF);

  // Rates above 0 are stored; the others are refused and change nothing.
  for (double rate : {2.0, 0.25, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(s->SetRate(rate), S_OK);
    double got = 7;
    EXPECT_EQ(s->GetRate(&got), S_OK);
    EXPECT_EQ(got, rate);
  }
  // NaN compares false with everything, so a filter testing only for rate <= 0 would let it in;
  // the accepting test has to be rate > 0.
  for (double rate : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(s->SetRate(rate), E_INVALIDARG);
    double got = 7;
    EXPECT_EQ(s->GetRate(&got), S_OK);
    EXPECT_EQ(got, std::numeric_limits<double>::infinity());
  }
}

TEST_F(FilterObject, QualityMessagesAreAbsorbed) {
  IQualityControl* q = nullptr;
  ASSERT_EQ(chain->Out()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&q)), S_OK);
  Quality msg = {};
  EXPECT_EQ(q->Notify(chain->Filter(), msg), S_OK);
  DropReference(q);
}

TEST_F(FilterObject, StateChangesWithoutConnections) {
  // Stopping a filter that is already stopped succeeds too.
  EXPECT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
  EXPECT_EQ(chain->Pause(), S_OK);
  EXPECT_EQ(chain->State(), State_Paused);
  EXPECT_EQ(chain->Run(), S_OK);
  EXPECT_EQ(chain->State(), State_Running);
  EXPECT_EQ(chain->Stop(), S_OK);
  EXPECT_EQ(chain->State(), State_Stopped);
}

TEST(FreshFilter, PinsAskedForFromSeveralThreadsAreOnePair) {
  // The first request makes the pins, whichever thread and call it comes
  // from (a lookup by identifier or an enumerator): every thread gets the
  // same two, and none is left behind when the filter goes.
  constexpr int kRounds = 100;
  constexpr int kThreads = 8;
  const LONG objectsBefore = CBaseObject::ObjectsActive();
  int roundsWithAnotherPin = 0;
  for (int round = 0; round < kRounds; ++round) {
    IBaseFilter* pFilter = NewBareFilter();
    ASSERT_NE(pFilter, nullptr);
    // Zeroed, so a thread whose lookup or enumeration failed leaves a null for the check after the
    // join.
    IPin* found[kThreads][2] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing it; the rest is
      // shared by reference and outlives the threads, which are joined within the round.
      threads.emplace_back([&, t] {
        // A starting gate: without it the first threads could finish before the last ones began,
        // and the requests would hardly overlap.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        if (t % 2 == 0) {
          pFilter->FindPin(L"In", &found[t][0]);
          pFilter->FindPin(L"Out", &found[t][1]);
          return;
        }
        IEnumPins* pEnum = nullptr;
        if (FAILED(pFilter->EnumPins(&pEnum))) return;
        ULONG fetched = 0;
        // Fills the input pin first and the output pin second. The comparison with thread 0, which
        // used FindPin in that order, relies on this.
        pEnum->Next(2, found[t], &fetched);
        DropReference(pEnum);
      });
    }
    // Joining first makes the plain array readable here without a lock.
    for (std::thread& t : threads) t.join();
    bool another = false;
    for (int t = 0; t < kThreads; ++t) {
      for (int k = 0; k < 2; ++k) {
        ASSERT_NE(found[t][k], nullptr) << "thread " << t;
        if (found[t][k] != found[0][k]) another = true;
        // Pins count on their filter, so these 16 references, two for each of 8 threads, must go
        // before the filter's last drop can return 0.
        DropReference(found[t][k]);
      }
    }
    if (another) ++roundsWithAnotherPin;
    EXPECT_EQ(DropReference(pFilter), 0u);
  }
  EXPECT_EQ(roundsWithAnotherPin, 0) << "of " << kRounds << " rounds";
  // Catches a pin that was made and then lost in the race, even when the threads all received the
  // same pair.
  EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore) << "pins were left behind";
}

}  // namespace
