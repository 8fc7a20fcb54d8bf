#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
  while (p.mTicks.load() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p.StopTimer();
  EXPECT_GE(p.mTicks.load(), 3);
  const int after = p.mTicks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(p.mTicks.load(), after);
}

TEST(Timer, HostParameterChangeReachesThePlugInOnTheCallingThread) {
  InstanceInfo info;
  info.mManualTimer = true;
  TickCounter p(info);
  p.GetParam(0)->DefineDouble("A", 0., 0., 10., 0.1);
  p.SetParameterValueFromHost(0, 0.5);
  EXPECT_DOUBLE_EQ(p.GetParam(0)->Value(), 5.0);
}
