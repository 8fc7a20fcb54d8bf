#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HostMessages.h"
#include "IPlugHeadless.h"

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

TEST(Timer, ThreadTicksEvery20msUntilStopped) {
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
