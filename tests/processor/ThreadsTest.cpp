// Cross-thread use: a host's audio thread processes while the user-interface thread ticks the
// timer and changes parameters; instances are created by several threads at once. Runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "ButterworthHighPass.h"
#include "PluginHarness.h"

// Allocation hooks for the creation-lock test: a thread can be held inside its next allocation
// until released, and another thread's allocations can be counted. Every other allocation passes
// straight through.
namespace {
thread_local bool tHoldNextAllocation = false;
thread_local bool tCounting = false;
std::atomic<bool> gHeld{false};
std::atomic<bool> gRelease{false};
std::atomic<long> gCounted{0};

void HoldOrCount() {
  if (tHoldNextAllocation) {
    tHoldNextAllocation = false;
    gHeld.store(true);
    while (!gRelease.load()) std::this_thread::yield();
  }
  if (tCounting) gCounted.fetch_add(1);
}
} // namespace

void OnAllocation() { HoldOrCount(); }
void OnRelease() {}

#include "AllocationHook.h"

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

TEST(Threads, ASecondCreationStartsOnlyAfterTheFirstHasFinished) {
  // The first creation is held inside its first allocation, with the creation lock taken; the
  // second must not allocate anything (begin building) until the first is let go.
  TarvicOrvantis* made[2] = {};
  auto create = [&made](int t, bool hold) {
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    tHoldNextAllocation = hold;
    tCounting = !hold;
    made[t] = CreatePluginInstance(info);
    tCounting = false;
  };
  std::thread first(create, 0, true);
  while (!gHeld.load()) std::this_thread::yield();
  std::thread second(create, 1, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(gCounted.load(), 0) << "the second instance was being built while the first was";
  gRelease.store(true);
  first.join();
  second.join();
  EXPECT_GT(gCounted.load(), 0) << "the second instance allocates once it may";

  for (TarvicOrvantis* p : made) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NParams(), kParamCount);
    EXPECT_EQ(p->NPresets(), 25);
    for (int i = 0; i < p->NPresets(); ++i) EXPECT_TRUE(p->GetPreset(i)->mInitialized);
    EXPECT_EQ(p->GetParam(kTempo)->Value(), 120.0);
    EXPECT_TRUE(p->HasEditor());
  }
  EXPECT_NE(made[0], made[1]);
  // Each object has its own parameters.
  made[0]->GetParam(kRatio)->Set(7.0);
  EXPECT_EQ(made[1]->GetParam(kRatio)->Value(), 1.0);
  for (auto* p : made) delete p;
}

// A processing reset on one thread and an "Oversample" change on another at the same moment (a
// host's configuration call beside an editor edit): once both are over and a block has begun, the
// factor in effect is the parameter's, whichever came first.
TEST(Threads, AResetAndAnOversampleChangeAtOnceLoseNoChange) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kRounds = 20000;
#else
  constexpr int kRounds = 200000;
#endif
  auto p = MakePlugin(48000, 64);
  std::atomic<int> round{0}, resetsDone{0};
  std::thread resetter([&] {
    for (int r = 1; r <= kRounds; ++r) {
      while (round.load() < r) {}
      p->OnProcessingReset();
      resetsDone.store(r);
    }
  });
  int lost = 0;
  for (int r = 1; r <= kRounds; ++r) {
    const int setting = (p->mOversampler.Exponent() + 1 + r % 4) % 5; // always another factor
    round.store(r);
    // A different head start each round, so that the change sweeps across the reset's start.
    for (volatile int spin = r % 97; spin > 0; --spin) {}
    p->SetParameterValueFromHost(kOversample, p->GetParam(kOversample)->ToNormalized(setting));
    while (resetsDone.load() < r) {}
    p->ProcessBlock(nullptr, nullptr, 0); // a block boundary takes what is pending
    if (p->mOversampler.Exponent() != setting) ++lost;
  }
  resetter.join();
  EXPECT_EQ(lost, 0) << "changes of " << kRounds << " lost";
}
