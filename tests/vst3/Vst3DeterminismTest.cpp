// Our VST3 module renders the same samples however fast the host calls it: renders made as
// fast as possible and with a pause between blocks (a host playing in real time) are
// bit-identical. The plug-in's own timer runs as in a real host: on a thread of its own on
// Linux, from this thread's message loop on Windows (pumped during the pauses).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Vst3Session.h"

using namespace determinism;
using namespace vst3test;
using namespace vst3session;

namespace {

class Vst3Determinism : public SessionTest {};

TEST_F(Vst3Determinism, FastAndPausedRendersAreBitIdenticalInEveryModeAtEveryFactor) {
  for (const Mode& mode : kModes) {
    for (const Factor& factor : {kNone, k4x, k16x}) {
      SCOPED_TRACE(std::string(mode.name) + ", " + factor.name);
      const auto state = State({{kTempoModeId, mode.value}, {kOversampleId, factor.value}});
      Session fast(factory), paused(factory);
      fast.Start(state);
      paused.Start(state);
      EXPECT_EQ(fast.Latency(), factor.latency) << "before the first block";
      EXPECT_TRUE(BitIdentical(fast.Render(0), paused.Render(kPauseMs)));
    }
  }
}

// The host reads the latency of the restored setting right after the set-up, before any block
// and without waiting for the plug-in's timer; and again after a set-up at another rate that
// follows a state restored while processing was off.
TEST_F(Vst3Determinism, LatencyReadRightAfterTheSetUpIsTheRestoredSettings) {
  for (const Factor& factor : {kNone, k2x, k16x}) {
    SCOPED_TRACE(factor.name);
    Session s(factory);
    s.Start(State({{kOversampleId, factor.latency == 5 ? kNone.value : k4x.value}}));
    s.Render(0);
    EXPECT_EQ(s.inst.processor->setProcessing(0), kResultOk);
    EXPECT_EQ(s.inst.component->setActive(0), kResultOk);
    s.started = false;
    s.SetState(State({{kOversampleId, factor.value}}));
    const int restarts = s.handler.restarts.load();
    ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
    tInHostCall = true;
    ASSERT_EQ(s.inst.processor->setupProcessing(&setup), kResultOk);
    tInHostCall = false;
    EXPECT_EQ(s.Latency(), factor.latency);
    EXPECT_TRUE(WaitFor([&] { return s.handler.restarts.load() > restarts; })) << "the host is told";
    EXPECT_EQ(s.handler.duringHostCalls.load(), 0) << "the restart comes after the call, not inside it";
  }
}

// The host restores the current state again in the middle of a real-time render: nothing
// changes, so the output is that of a render without it.
TEST_F(Vst3Determinism, ReloadingTheSameStateMidRenderLeavesTheOutputAsItWas) {
  struct Case { Mode mode; Factor factor; };
  for (const Case& c : {Case{kModes[0], k4x}, Case{kModes[2], k16x}, Case{kModes[1], kNone}}) {
    SCOPED_TRACE(std::string(c.mode.name) + ", " + c.factor.name);
    const auto state = State({{kTempoModeId, c.mode.value}, {kOversampleId, c.factor.value}});
    Session plain(factory), reloaded(factory);
    plain.Start(state);
    reloaded.Start(state);
    const Audio expected = plain.Render(kPauseMs);
    const Audio got = reloaded.Render(kPauseMs, [&](int k, ParamChanges&) {
      if (k != kBlocks / 3) return;
      MemoryStream now;
      ASSERT_EQ(reloaded.inst.component->getState(&now), kResultOk);
      reloaded.SetState(now.data);
    });
    EXPECT_TRUE(BitIdentical(got, expected));
  }
}

// "Oversample" changed in the parameter changes of a given block: the new factor and its
// latency hold from that block on, however fast the host runs, and the host gets its restart
// afterwards from the plug-in's timer.
TEST_F(Vst3Determinism, OversampleChangeInAGivenBlockTakesEffectThere) {
  struct Change { int block; Factor to; };
  const Change changes[] = {{20, kNone}, {45, k16x}, {70, k2x}};
  const auto state = State({{kTempoModeId, kModes[2].value}, {kOversampleId, k4x.value}});
  auto run = [&](int pauseMs) {
    Session s(factory);
    s.Start(state);
    std::vector<uint32> latencies;
    int restartsBeforeLastChange = 0;
    const Audio out = s.Render(pauseMs, [&](int k, ParamChanges& blockChanges) {
      if (k > 0) latencies.push_back(s.Latency()); // the latency of block k - 1
      for (const Change& c : changes) {
        if (k != c.block) continue;
        restartsBeforeLastChange = s.handler.restarts.load();
        blockChanges.Add(kOversampleId, 0, c.to.value);
      }
    });
    EXPECT_TRUE(WaitFor([&] { return s.handler.restarts.load() > restartsBeforeLastChange; }))
        << "the last change reached the host";
    EXPECT_EQ(s.handler.restartFlags.load(), kLatencyChanged);
    return std::make_pair(out, latencies);
  };
  const auto fast = run(0);
  const auto paused = run(kPauseMs);
  EXPECT_TRUE(BitIdentical(fast.first, paused.first));
  for (const auto* r : {&fast, &paused}) {
    for (int k = 0; k + 1 < kBlocks; ++k) {
      uint32 expected = k4x.latency;
      for (const Change& c : changes)
        if (k >= c.block) expected = c.to.latency;
      ASSERT_EQ(r->second[static_cast<size_t>(k)], expected) << "after block " << k;
    }
  }
}

} // namespace
