// CBaseInputPin: its IMemInputPin answers, the allocator it keeps, the
// flushing and end-of-stream state, and ReceiveMultiple's stop.
#include <gtest/gtest.h>

#include <vector>

#include "baseclasses/base_classes.h"
#include "tests/support/allocator_double.h"
#include "tests/support/media_sample_double.h"
#include "tests/support/references.h"

namespace {

// Tests the base input pin through a minimal filter that owns one scripted pin. The fixture holds
// a single reference to that filter, and references to the pin are counted there too, so releasing
// the owner ends both. The tests cover the allocator the pin keeps, its flushing and end-of-stream
// flags, and the way ReceiveMultiple turns the answers of Receive into a result and a count.
const CLSID kClsidInputOwner = {0x3c1a7e52, 0x9b0d, 0x4f6e, {0x8a, 0x21, 0x5d, 0x7c, 0x40, 0x19, 0xe2, 0x6b}};

// Answers Receive from a list, one code per sample, then S_OK.
class CScriptedInputPin : public CBaseInputPin {
 public:
  CScriptedInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
      : CBaseInputPin(L"scripted input", pFilter, pLock, phr, L"In") {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override {
    // Counted before the answer is chosen, so a refused sample is included.
    const size_t n = cReceived++;
    return n < answers.size() ? answers[n] : S_OK;
  }
  using CBaseInputPin::BreakConnect;

  std::vector<HRESULT> answers;
  size_t cReceived = 0;
};

class CInputOwner : public CBaseFilter {
 public:
  CInputOwner() : CBaseFilter(L"input owner", nullptr, &m_Lock, kClsidInputOwner), m_Pin(this, &m_Lock, nullptr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  CScriptedInputPin& Pin() { return m_Pin; }

 private:
  // Shared by the filter and its pin. Declared before m_Pin, so it is constructed first and
  // destroyed after the pin that points to it.
  CCritSec m_Lock;
  CScriptedInputPin m_Pin;
};

class InputPinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = new CInputOwner();
    // A base class object starts with a count of 0; this makes it 1, and the release in TearDown
    // deletes the filter.
    owner->NonDelegatingAddRef();
  }
  void TearDown() override { owner->NonDelegatingRelease(); }

  CScriptedInputPin& Pin() { return owner->Pin(); }
  CInputOwner* owner = nullptr;
};

TEST_F(InputPinTest, AnswersMemInputPinOnTheFiltersCount) {
  IMemInputPin* pInput = nullptr;
  ASSERT_EQ(S_OK, Pin().NonDelegatingQueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)));
  ASSERT_EQ(static_cast<IMemInputPin*>(&Pin()), pInput);
  // The pin's references are the filter's.
  EXPECT_EQ(3u, AddReference(owner));
  // The three were SetUp's reference, the one behind pInput and the one just added, which goes
  // back here.
  DropReference(owner);
  DropReference(pInput);
  IMemAllocator* pAllocator = reinterpret_cast<IMemAllocator*>(1);
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, Pin().GetAllocator(&pAllocator));
  EXPECT_EQ(nullptr, pAllocator);
  EXPECT_EQ(E_NOTIMPL, Pin().GetAllocatorRequirements(nullptr));
  EXPECT_EQ(S_FALSE, Pin().ReceiveCanBlock());
  CMediaType mt;
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, Pin().GetMediaType(0, &mt));
}

TEST_F(InputPinTest, KeepsTheNotifiedAllocatorUntilTheConnectionBreaks) {
  CAllocatorDouble* pAllocator = CAllocatorDouble::Create();
  EXPECT_EQ(E_POINTER, Pin().NotifyAllocator(nullptr, FALSE));
  ASSERT_EQ(S_OK, Pin().NotifyAllocator(pAllocator, FALSE));
  EXPECT_EQ(pAllocator, Pin().NotifiedAllocator());
  // One reference is the test's own from Create and one is the pin's, which BreakConnect gives
  // back below.
  EXPECT_EQ(2u, pAllocator->RefCount());
  EXPECT_EQ(S_OK, Pin().BreakConnect());
  EXPECT_EQ(nullptr, Pin().NotifiedAllocator());
  EXPECT_EQ(1u, pAllocator->RefCount());
  DropReference(pAllocator);
}

TEST_F(InputPinTest, FlushAndEndOfStreamState) {
  EXPECT_FALSE(Pin().IsFlushing());
  EXPECT_EQ(S_OK, Pin().EndOfStream());
  EXPECT_TRUE(Pin().IsAtEndOfStream());
  EXPECT_EQ(S_OK, Pin().BeginFlush());
  EXPECT_TRUE(Pin().IsFlushing());
  // A flush's end clears the end of the stream: a new stream may follow.
  EXPECT_EQ(S_OK, Pin().EndFlush());
  EXPECT_FALSE(Pin().IsFlushing());
  EXPECT_FALSE(Pin().IsAtEndOfStream());
  // Sets both flags and sends no EndFlush, so breaking the connection has to clear them by itself;
  // otherwise they would carry over into the next connection.
  Pin().EndOfStream();
  Pin().BeginFlush();
  Pin().BreakConnect();
  EXPECT_FALSE(Pin().IsFlushing());
  EXPECT_FALSE(Pin().IsAtEndOfStream());
}

TEST_F(InputPinTest, ReceiveMultipleStopsAtTheFirstAnswerThatIsNotOk) {
  CMediaSampleDouble* samples[3] = {CMediaSampleDouble::Create(8), CMediaSampleDouble::Create(8),
                                    CMediaSampleDouble::Create(8)};
  IMediaSample* batch[3] = {samples[0], samples[1], samples[2]};
  // The field processed counts the samples taken, received the calls to Receive. With E_FAIL first
  // they are 0 and 1: the sample was offered but not taken. With S_OK then S_FALSE both are 2, and
  // the third sample is not offered.
  struct Case {
    std::vector<HRESULT> answers;
    HRESULT result;
    LONG processed;
    size_t received;
  } cases[] = {
      {{}, S_OK, 3, 3},
      {{S_OK, S_FALSE}, S_FALSE, 2, 2},  // S_FALSE is taken, and ends the batch
      {{E_FAIL}, E_FAIL, 0, 1},
  };
  for (const Case& c : cases) {
    Pin().answers = c.answers;
    Pin().cReceived = 0;
    // Not a possible count, so the case expecting 0 cannot pass unless the pin writes it.
    LONG processed = -1;
    EXPECT_EQ(c.result, Pin().ReceiveMultiple(batch, 3, &processed));
    EXPECT_EQ(c.processed, processed);
    EXPECT_EQ(c.received, Pin().cReceived);
  }
  EXPECT_EQ(E_POINTER, Pin().ReceiveMultiple(batch, 3, nullptr));
  for (CMediaSampleDouble* p : samples) DropReference(p);
}

}  // namespace
