// Cross-thread use: a host's audio thread processes while the user-interface thread ticks the
// timer and changes parameters; instances are created by several threads at once. Runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ButterworthHighPass.h"
#include "PluginHarness.h"

using namespace plugtest;

TEST(Threads, TimerAndParameterChangesNeverOverlapARunningBlock) {
  constexpr int kBlock = 64;
  auto p = MakePlugin(48000, kBlock);
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};

  std::thread audio([&] {
    Buffers b(kBlock);
    for (int i = 0; i < kBlock; ++i) b.in[0][static_cast<size_t>(i)] = b.in[1][static_cast<size_t>(i)] = (i % 7) * 0.1 - 0.3;
    while (!done.load()) {
      Process(*p, b, 0, kBlock);
      blocks.fetch_add(1);
    }
  });

  int lastSetting = 0, lastHz = 0;
  for (int i = 0; i < 1000; ++i) {
    lastSetting = (i * 3) % 5;
    lastHz = 20 + (i * 37) % 900;
    p->SetParameterValueFromHost(kOversample, p->GetParam(kOversample)->ToNormalized(lastSetting));
    p->SetParameterValueFromHost(kSidechainFilterFrequency, p->GetParam(kSidechainFilterFrequency)->ToNormalized(lastHz));
    p->SetParameterValueFromHost(kAttack, p->GetParam(kAttack)->ToNormalized(i % 10));
    p->HandleUITimer();
    if (i % 100 == 0) { // let the audio thread through now and then
      const int seen = blocks.load();
      while (blocks.load() < seen + 2) std::this_thread::yield();
    }
  }
  const int seen = blocks.load();
  while (blocks.load() < seen + 2) std::this_thread::yield();
  done.store(true);
  audio.join();

  // The last setting wins once the next block has run.
  Buffers b(kBlock);
  Process(*p, b, 0, kBlock);
  EXPECT_EQ(p->OversamplingFactor(), 1 << lastSetting);
  EXPECT_EQ(p->mOversampler.Exponent(), lastSetting);
  EXPECT_EQ(p->Compressor().SidechainFilter().Param(ButterworthHighPass::kParamCutoff), static_cast<double>(lastHz));
  EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, 48000 << lastSetting);
}

TEST(Threads, InstancesCreatedAtOnceAreComplete) {
  constexpr int kThreads = 4;
  std::atomic<int> ready{0};
  TarvicOrvantis* made[kThreads] = {};
  std::thread threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    threads[t] = std::thread([&, t] {
      iplug::InstanceInfo info;
      info.mManualTimer = true;
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      made[t] = CreatePluginInstance(info);
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(made[t], nullptr);
    for (int u = 0; u < t; ++u) EXPECT_NE(made[t], made[u]);
    EXPECT_EQ(made[t]->NParams(), kParamCount);
    EXPECT_EQ(made[t]->NPresets(), 25);
    for (int i = 0; i < made[t]->NPresets(); ++i) EXPECT_TRUE(made[t]->GetPreset(i)->mInitialized);
    EXPECT_EQ(made[t]->GetParam(kTempo)->Value(), 120.0);
    EXPECT_TRUE(made[t]->HasEditor());
  }
  // Each object has its own parameters.
  made[0]->GetParam(kRatio)->Set(7.0);
  EXPECT_EQ(made[1]->GetParam(kRatio)->Value(), 1.0);
  for (auto* p : made) delete p;
}
