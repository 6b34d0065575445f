// The CAMThread command handshake and CAMEvent. Every wait that could hang
// runs under Bounded, which ends the process with a failure instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "baseclasses/am_thread.h"

namespace {

// Drives small CAMThread subclasses and CAMEvent objects through their handshakes and checks the
// replies, the thread's state and what stays pending. Bounded runs a step on another thread and
// gives it 20 seconds. If the step hangs, it records a failure, flushes the output and leaves
// through _Exit, because the future from std::async would block in its destructor until the stuck
// thread ended. The worker classes close in their own destructors, since ThreadProc is virtual and
// uses the derived object, which must therefore outlive the thread.
template <class F>
auto Bounded(F f) {
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "a handshake did not finish";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return done.get();
}

// Lies outside the command values the tests send, so no ordinary command ends the worker.
const DWORD kExit = 0xFFFF;

// Answers each command with the command plus one until told to exit.
class CEchoThread : public CAMThread {
 public:
  ~CEchoThread() override { Stop(); }
  void Stop() {
    // The loop in ThreadProc ends only on this command, so it has to be answered before Close
    // waits for the thread.
    if (ThreadExists()) Bounded([this] { return CallWorker(kExit); });
    Close();
  }
  DWORD ThreadProc() override {
    for (;;) {
      const DWORD cmd = GetRequest();
      if (cmd == kExit) {
        // Without this reply the CallWorker in Stop would never return.
        Reply(0);
        return 0;
      }
      Reply(cmd + 1);
    }
  }
};

TEST(AMThreadTest, CallWorkerWithoutThreadFails) {
  CEchoThread thread;
  EXPECT_FALSE(thread.ThreadExists());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), Bounded([&] { return thread.CallWorker(1); }));
}

TEST(AMThreadTest, CallWorkerReturnsTheReply) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  EXPECT_FALSE(thread.Create());  // one thread at a time
  for (DWORD cmd = 1; cmd <= 50; ++cmd)
    EXPECT_EQ(cmd + 1, Bounded([&] { return thread.CallWorker(cmd); }));
}

// Stop leaves the object reusable: calls fail as they did before the first Create, and a second
// Create gives a worker that answers 7 with 8.
TEST(AMThreadTest, CloseEndsTheThreadAndItCanStartAgain) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  thread.Stop();
  EXPECT_FALSE(thread.ThreadExists());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), Bounded([&] { return thread.CallWorker(1); }));
  ASSERT_TRUE(thread.Create());
  EXPECT_EQ(8u, Bounded([&] { return thread.CallWorker(7); }));
}

// Ends as soon as it has answered one command.
class COneShotThread : public CAMThread {
 public:
  ~COneShotThread() override { Close(); }
  DWORD ThreadProc() override {
    Reply(GetRequest());
    return 0;
  }
};

TEST(AMThreadTest, TwoClosersJoinOnce) {
  COneShotThread thread;
  ASSERT_TRUE(thread.Create());
  EXPECT_EQ(5u, Bounded([&] { return thread.CallWorker(5); }));
  Bounded([&] {
    auto other = std::async(std::launch::async, [&] { thread.Close(); });
    // Either call may get there first, and both must return. The destructor adds a third Close, by
    // then without a thread.
    thread.Close();
    other.get();
    return 0;
  });
  EXPECT_FALSE(thread.ThreadExists());
}

TEST(AMThreadTest, ConcurrentClientsEachGetTheirOwnReply) {
  CEchoThread thread;
  ASSERT_TRUE(thread.Create());
  // The clients use separate ranges, 1000 to 1199 and 5000 to 5199, so a reply that went to the
  // other caller cannot match and is counted as wrong.
  const auto client = [&](DWORD base) {
    int wrong = 0;
    for (DWORD i = 0; i < 200; ++i)
      if (thread.CallWorker(base + i) != base + i + 1) ++wrong;
    return wrong;
  };
  EXPECT_EQ(0, Bounded([&] {
              auto other = std::async(std::launch::async, client, 1000);
              return client(5000) + other.get();
            }));
}

// Looks at a command with CheckRequest before taking it.
class CPollingThread : public CAMThread {
 public:
  // The worker ends by itself after one command, so no exit command is needed; a test must send
  // that one command or the polling never stops.
  ~CPollingThread() override { Close(); }
  DWORD ThreadProc() override {
    DWORD seen = 0;
    while (!CheckRequest(&seen)) std::this_thread::yield();
    firstSeen = seen;
    stillPending = CheckRequest(&secondSeen);
    taken = GetRequest();  // must not wait: the command is there
    pendingAfterTake = CheckRequest(nullptr);
    Reply(taken * 10);
    return 0;
  }
  DWORD firstSeen = 0, secondSeen = 0, taken = 0;
  // The flags start as the opposite of what the test expects, so a step that did not run shows up.
  BOOL stillPending = FALSE, pendingAfterTake = TRUE;
};

TEST(AMThreadTest, CheckRequestDoesNotTakeTheCommand) {
  CPollingThread thread;
  ASSERT_TRUE(thread.Create());
  EXPECT_EQ(70u, Bounded([&] { return thread.CallWorker(7); }));
  Bounded([&] { return thread.Close(), 0; });
  EXPECT_EQ(7u, thread.firstSeen);
  EXPECT_TRUE(thread.stillPending);
  EXPECT_EQ(7u, thread.secondSeen);
  EXPECT_EQ(7u, thread.taken);
  EXPECT_FALSE(thread.pendingAfterTake);
}

// Answers one command only after looking at it, without GetRequest.
class CReplyOnlyThread : public CAMThread {
 public:
  ~CReplyOnlyThread() override { Close(); }
  DWORD ThreadProc() override {
    DWORD cmd = 0;
    while (!CheckRequest(&cmd)) std::this_thread::yield();
    // Reply alone must finish the command, although GetRequest never took it.
    Reply(cmd);
    pendingAfterReply = CheckRequest(nullptr);
    return 0;
  }
  BOOL pendingAfterReply = TRUE;
};

TEST(AMThreadTest, AnsweredCommandIsNoLongerPending) {
  CReplyOnlyThread thread;
  ASSERT_TRUE(thread.Create());
  EXPECT_EQ(3u, Bounded([&] { return thread.CallWorker(3); }));
  // The flag is written after Reply has released the caller, so it may be read only once Close has
  // waited for the worker.
  Bounded([&] { return thread.Close(), 0; });
  EXPECT_FALSE(thread.pendingAfterReply);
}

// A successful Check uses up the signal, so one Set satisfies one Check and the following Check
// and Wait both fail.
TEST(AMEventTest, AutoResetWakesOnce) {
  CAMEvent event;
  EXPECT_FALSE(event.Check());
  event.Set();
  EXPECT_TRUE(event.Check());
  EXPECT_FALSE(event.Check());
  EXPECT_FALSE(event.Wait(1));
}

TEST(AMEventTest, ManualResetStaysSetUntilReset) {
  CAMEvent event(TRUE);
  event.Set();
  EXPECT_TRUE(event.Check());
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Check());
}

TEST(AMEventTest, SetWakesWaitersOnOtherThreads) {
  CAMEvent manual(TRUE);
  const int woken = Bounded([&] {
    auto a = std::async(std::launch::async, [&] { return manual.Wait(); });
    auto b = std::async(std::launch::async, [&] { return manual.Wait(); });
    // Set may run before either thread waits; the manual event stays set, so both waits succeed in
    // any order and their TRUE results add up to 2.
    manual.Set();
    return a.get() + b.get();
  });
  EXPECT_EQ(2, woken);
}

}  // namespace
