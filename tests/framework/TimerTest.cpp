#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HostMessages.h"
#include "IPlugHeadless.h"
#if !defined(_WIN32)
#include "ProcessThreads.h"
#endif

using namespace iplug;

namespace {
class TickCounter : public IPlugHeadless {
public:
  explicit TickCounter(const InstanceInfo& info) : IPlugHeadless(info, MakeConfig()) {}
  void OnTimerTick() override { ++mTicks; }
  std::atomic<int> mTicks{0};

  static Config MakeConfig() {
    Config c;
    c.nParams = 2;
    c.nPresets = 1;
    c.channelIOStr = "2-2";
    return c;
  }
};
} // namespace

TEST(Timer, ManualTimerTicksOnlyByHand) {
  InstanceInfo info;
  info.mManualTimer = true;
  TickCounter p(info);
  p.StartTimer();
  EXPECT_FALSE(p.TimerThreadRunning());
  p.HandleUITimer();
  p.HandleUITimer();
  EXPECT_EQ(p.mTicks.load(), 2);
}

TEST(Timer, TicksEvery20msFromStartUntilStop) {
  TickCounter p{InstanceInfo{}};
  p.StartTimer();
  ASSERT_TRUE(p.TimerThreadRunning());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (p.mTicks.load() < 3 && std::chrono::steady_clock::now() < deadline) tohost::SleepPumping(5);
  p.StopTimer();
  EXPECT_GE(p.mTicks.load(), 3);
  const int after = p.mTicks.load();
  tohost::SleepPumping(60);
  EXPECT_EQ(p.mTicks.load(), after);
}

namespace {
// Its first tick stalls for 200 ms (as a suspended machine or a starved thread does); the
// start times of the ticks are recorded.
class StallingTicker : public TickCounter {
public:
  using TickCounter::TickCounter;
  void OnTimerTick() override {
    const int n = mTicks.load();
    if (n < kRecorded) mTimes[n] = std::chrono::steady_clock::now();
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    mTicks.store(n + 1);
  }
  static constexpr int kRecorded = 8;
  std::chrono::steady_clock::time_point mTimes[kRecorded];
};
} // namespace

// A timer that fell behind resumes its 20 ms pace; it does not fire the missed ticks back to
// back (after an hour of sleep that would be 180000 ticks in a burst). Late wake-ups can only
// stretch the spans, so six intervals after the stall take well over 100 ms.
TEST(Timer, TicksMissedWhileStalledAreNotCaughtUpInABurst) {
  StallingTicker p{InstanceInfo{}};
  p.StartTimer();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (p.mTicks.load() < StallingTicker::kRecorded && std::chrono::steady_clock::now() < deadline)
    tohost::SleepPumping(5);
  p.StopTimer();
  ASSERT_GE(p.mTicks.load(), StallingTicker::kRecorded);
  const auto span = p.mTimes[StallingTicker::kRecorded - 1] - p.mTimes[1];
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(span).count(), 100);
}

#if defined(_WIN32)
namespace {
class ThreadRecorder : public TickCounter {
public:
  using TickCounter::TickCounter;
  void OnTimerTick() override {
    if (std::this_thread::get_id() != mCreator) mOtherThread = true;
    ++mTicks;
  }
  const std::thread::id mCreator = std::this_thread::get_id();
  std::atomic<bool> mOtherThread{false};
};
} // namespace

// On Windows the timer is the creating thread's: its ticks wait for that thread's message loop
// (a busy host thread delays them, as it does its windows' messages) and never run elsewhere.
TEST(Timer, TicksComeThroughTheCreatingThreadsMessageLoop) {
  ThreadRecorder p{InstanceInfo{}};
  p.StartTimer();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(p.mTicks.load(), 0) << "no messages dispatched, no tick";
  tohost::SleepPumping(200);
  EXPECT_GE(p.mTicks.load(), 3);
  EXPECT_FALSE(p.mOtherThread.load());
  // Stopped from another thread, it ticks no more when this thread dispatches again.
  std::thread([&] { p.StopTimer(); }).join();
  const int after = p.mTicks.load();
  tohost::SleepPumping(60);
  EXPECT_EQ(p.mTicks.load(), after);
}
#endif

TEST(Timer, HostParameterChangeReachesThePlugInOnTheCallingThread) {
  InstanceInfo info;
  info.mManualTimer = true;
  TickCounter p(info);
  p.GetParam(0)->DefineDouble("A", 0., 0., 10., 0.1);
  p.SetParameterValueFromHost(0, 0.5);
  EXPECT_DOUBLE_EQ(p.GetParam(0)->Value(), 5.0);
}

#if !defined(_WIN32)
// On Linux one timer thread ticks every instance of the module in turn.
namespace {

using processthreads::ThreadsOfThisProcess;

using tohost::WaitFor;

// Records the thread of its ticks and flags a tick that is still running, or starts, after its
// StopTimer returned (mStopped is set right then).
class Witness : public TickCounter {
public:
  using TickCounter::TickCounter;
  ~Witness() override {
    if (mGone) mGone->store(true);
  }
  void OnTimerTick() override {
    mThread.store(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (mStopped.load()) ++sLateTicks;
    if (mBusyMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(mBusyMicroseconds));
    if (mStopped.load()) ++sLateTicks;
    ++mTicks;
  }
  void Stop() {
    StopTimer();
    mStopped = true;
  }
  std::atomic<size_t> mThread{0};
  std::atomic<bool> mStopped{false};
  std::atomic<bool>* mGone = nullptr;
  int mBusyMicroseconds = 0;
  static std::atomic<int> sLateTicks;
};
std::atomic<int> Witness::sLateTicks{0};

// What a wrapper's Close does when the host closes a plug-in from inside a call the tick makes
// (the latency report): StopTimer, then DestroyWhenIdle, on its first tick.
class Releaser : public Witness {
public:
  using Witness::Witness;
  void OnTimerTick() override {
    Witness::OnTimerTick();
    if (!mVictim || mReleased.exchange(true)) return;
    IPlugAPIBase* victim = mVictim;
    std::atomic<bool>* victimGone = mVictimGone;
    std::atomic<int>* seen = mGoneSeenInTick;
    victim->StopTimer();
    victim->DestroyWhenIdle();
    seen->store(victimGone->load() ? 1 : 0); // no member: this may be the victim
  }
  IPlugAPIBase* mVictim = nullptr;
  std::atomic<bool>* mVictimGone = nullptr;
  std::atomic<int>* mGoneSeenInTick = nullptr;
  std::atomic<bool> mReleased{false};
};

// Its ticks wait in OnTimerTick until the test lets them go (at most 10 s).
class HeldTicker : public TickCounter {
public:
  using TickCounter::TickCounter;
  void OnTimerTick() override {
    std::unique_lock<std::mutex> lock(mMutex);
    mInTick = true;
    mChanged.notify_all();
    mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mLetGo; });
    mInTick = false;
    ++mTicks;
  }
  bool WaitInTick() {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(5), [this] { return mInTick; });
  }
  bool InTick() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInTick;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLetGo = true;
    mChanged.notify_all();
  }
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mInTick = false, mLetGo = false;
};

} // namespace

// Resting instances cost one thread between them: 64 more add no thread (the first instance of
// the process may start it), and every one of them is ticked, all on that thread.
TEST(Timer, InstancesShareOneThreadAndEachIsTicked) {
  const int before = ThreadsOfThisProcess();
  std::vector<std::unique_ptr<Witness>> plugs;
  for (int i = 0; i < 64; ++i) {
    plugs.push_back(std::make_unique<Witness>(InstanceInfo{}));
    plugs.back()->StartTimer();
  }
  EXPECT_LE(ThreadsOfThisProcess(), before + 1);
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& p : plugs)
      if (p->mTicks.load() < 3) return false;
    return true;
  })) << "every instance ticks";
  const size_t timerThread = plugs.front()->mThread.load();
  EXPECT_NE(timerThread, std::hash<std::thread::id>{}(std::this_thread::get_id()));
  for (const auto& p : plugs) {
    EXPECT_EQ(p->mThread.load(), timerThread);
    p->Stop();
  }
  EXPECT_EQ(Witness::sLateTicks.load(), 0);
}

// A host blocked in a tick of one instance (the tick called it) may close another: that
// StopTimer must not wait for the tick under way, only one of its own instance; the closing of
// the ticking instance waits for its tick to end, and it ticks no more after.
TEST(Timer, StopTimerWaitsForATickOfItsOwnInstanceOnly) {
  HeldTicker held{InstanceInfo{}};
  TickCounter other{InstanceInfo{}};
  held.StartTimer();
  other.StartTimer();
  ASSERT_TRUE(held.WaitInTick());

  other.StopTimer();
  EXPECT_TRUE(held.InTick()) << "stopping another instance waited for this tick";

  std::atomic<bool> stopped{false};
  std::thread closer([&] {
    held.StopTimer();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped.load()) << "StopTimer returned while its instance's tick was running";
  held.LetGo();
  closer.join();
  const int after = held.mTicks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(held.mTicks.load(), after);
}

// The host releases a plug-in inside a tick, through a call that tick made: the ticked instance
// itself is deleted only when its tick has returned, any other one at once; either way the
// timer thread goes on ticking the rest.
TEST(Timer, AnInstanceReleasedInsideATickIsDeletedSafely) {
  struct Case { const char* name; bool itself; int goneInsideTick; };
  const Case cases[] = {{"the ticked instance itself", true, 0}, {"another instance", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> gone{false};
    std::atomic<int> goneSeenInTick{-1};
    Witness survivor{InstanceInfo{}};
    Releaser neighbour{InstanceInfo{}};
    auto* victim = new Releaser(InstanceInfo{});
    victim->mGone = &gone;
    Releaser& releaser = c.itself ? *victim : neighbour;
    releaser.mVictim = victim;
    releaser.mVictimGone = &gone;
    releaser.mGoneSeenInTick = &goneSeenInTick;
    survivor.StartTimer();
    victim->StartTimer();
    if (!c.itself) neighbour.StartTimer();

    ASSERT_TRUE(WaitFor([&] { return gone.load(); })) << "the plug-in was never deleted";
    // The tick notes what it saw after the deletion it caused: wait for its note too.
    ASSERT_TRUE(WaitFor([&] { return goneSeenInTick.load() != -1; })) << "the releasing tick never ended";
    EXPECT_EQ(goneSeenInTick.load(), c.goneInsideTick);
    const int ticks = survivor.mTicks.load();
    EXPECT_TRUE(WaitFor([&] { return survivor.mTicks.load() >= ticks + 3; })) << "the timer thread stopped";
    survivor.Stop();
    neighbour.Stop();
  }
  EXPECT_EQ(Witness::sLateTicks.load(), 0);
}

// Instances come and go on several threads while others rest: stopped ones are never ticked
// again (nor deleted under a tick: the sanitizer builds watch that), some are released inside
// their own tick, and the resting ones keep getting theirs.
TEST(Timer, InstancesStartedAndStoppedOnManyThreadsWhileTicking) {
  constexpr int kThreads = 4, kRounds = 40, kResting = 8;
  std::vector<std::unique_ptr<Witness>> resting;
  for (int i = 0; i < kResting; ++i) {
    resting.push_back(std::make_unique<Witness>(InstanceInfo{}));
    resting.back()->StartTimer();
  }
  std::vector<int> restingTicks;
  for (const auto& p : resting) restingTicks.push_back(p->mTicks.load());

  std::atomic<int> neverGone{0};
  auto churn = [&](int t) {
    for (int r = 0; r < kRounds; ++r) {
      std::atomic<bool> gone{false};
      std::atomic<int> seen{-1};
      auto* p = new Releaser(InstanceInfo{});
      p->mGone = &gone;
      p->mBusyMicroseconds = 300; // widens the window in which StopTimer meets a running tick
      switch ((t + r) % 4) {
        case 0: // released inside its own tick
          p->mVictim = p;
          p->mVictimGone = &gone;
          p->mGoneSeenInTick = &seen;
          p->StartTimer();
          if (!WaitFor([&] { return gone.load(); })) ++neverGone;
          break;
        case 1: // stopped as soon as it ticked, likely in the middle of a tick
          p->StartTimer();
          WaitFor([&] { return p->mThread.load() != 0; }); // a tick began
          p->Stop();
          p->DestroyWhenIdle();
          break;
        case 2: // stopped at once, maybe before any tick
          p->StartTimer();
          p->Stop();
          delete p;
          break;
        default: // stopped on another thread than the one that started it
          p->StartTimer();
          std::this_thread::sleep_for(std::chrono::milliseconds(r % 3));
          std::thread([p] {
            p->Stop();
            p->DestroyWhenIdle();
          }).join();
          break;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(churn, t);
  for (auto& th : threads) th.join();

  EXPECT_EQ(neverGone.load(), 0);
  EXPECT_EQ(Witness::sLateTicks.load(), 0);
  for (int i = 0; i < kResting; ++i) {
    const int start = restingTicks[static_cast<size_t>(i)];
    EXPECT_TRUE(WaitFor([&] { return resting[static_cast<size_t>(i)]->mTicks.load() >= start + 3; }));
    resting[static_cast<size_t>(i)]->Stop();
  }
}
#endif
