// Our VST2 module renders the same samples however fast the host calls it: renders made as
// fast as possible and with a pause between blocks (a host playing in real time) are
// bit-identical. The plug-in's own timer runs as in a real host: on a thread of its own on
// Linux, from this thread's message loop on Windows (pumped during the pauses).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Vst2Session.h"

using namespace determinism;
using namespace testhost;
using namespace vst2session;

namespace {

class Vst2Determinism : public ModuleTest {};

TEST_F(Vst2Determinism, FastAndPausedRendersAreBitIdenticalInEveryModeAtEveryFactor) {
  for (const Mode& mode : kModes) {
    for (const Factor& factor : {kNone, k4x, k16x}) {
      SCOPED_TRACE(std::string(mode.name) + ", " + factor.name);
      const Values values = {{kTempoMode, mode.value}, {kOversample, factor.value}};
      Effect fast(module.Entry()), paused(module.Entry());
      StartWith(fast, values);
      StartWith(paused, values);
      EXPECT_EQ(Latency(fast), factor.latency) << "before the first block";
      EXPECT_TRUE(BitIdentical(Render(fast, 0), Render(paused, kPauseMs)));
    }
  }
}

// A project loaded into a running instance (processing off, the state restored, processing on
// again): the host reads the latency of the restored setting right after the resume, before
// any block and without waiting for the plug-in's timer.
TEST_F(Vst2Determinism, LatencyReadRightAfterTheResumeIsTheRestoredSettings) {
  for (const Factor& factor : {kNone, k2x, k16x}) {
    SCOPED_TRACE(factor.name);
    Effect source(module.Entry());
    source.e->setParameter(source.e, kOversample, factor.value);
    const auto state = ProgramChunk(source);
    ASSERT_FALSE(state.empty());

    // Running first with a setting of another latency, long enough for any timer to act.
    Effect fx(module.Entry());
    StartWith(fx, {{kOversample, factor.latency == 5 ? kNone.value : k4x.value}});
    Render(fx, 0);
    Effect::Settle();
    fx.Dispatch(vst2::effMainsChanged, 0, 0);
    GiveProgramChunk(fx, state);
    const int before = Log().ioChanged;
    fx.Dispatch(vst2::effMainsChanged, 0, 1);
    EXPECT_EQ(Latency(fx), factor.latency);
    EXPECT_GT(Log().ioChanged, before) << "the host was told";
  }
  EXPECT_EQ(Log().ioChangedOnAudioThread, 0);
}

// The host reloads the current state (or re-selects the current program) in the middle of a
// real-time render: nothing changes, so the output is that of a render without the reload.
TEST_F(Vst2Determinism, ReloadingTheSameStateMidRenderLeavesTheOutputAsItWas) {
  struct Case { Mode mode; Factor factor; bool programSelect; };
  const Case cases[] = {{kModes[0], k4x, false}, {kModes[2], k16x, false}, {kModes[1], kNone, false},
                        {kModes[0], k16x, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode.name) + ", " + c.factor.name + (c.programSelect ? ", program" : ", chunk"));
    const Values values = {{kTempoMode, c.mode.value}, {kOversample, c.factor.value}};
    Effect plain(module.Entry()), reloaded(module.Entry());
    StartWith(plain, values);
    StartWith(reloaded, values);
    const Audio expected = Render(plain, kPauseMs);
    const Audio got = Render(reloaded, kPauseMs, [&](int k) {
      if (k != kBlocks / 3) return;
      if (c.programSelect)
        reloaded.Dispatch(vst2::effSetProgram, 0, reloaded.Dispatch(vst2::effGetProgram));
      else
        GiveProgramChunk(reloaded, ProgramChunk(reloaded));
    });
    EXPECT_TRUE(BitIdentical(got, expected));
  }
}

// "Oversample" moved by the host before a given block: the new factor and its latency hold from
// that block on, however fast the host runs, and the host hears of the latency afterwards from
// the plug-in's user-interface side, never from inside a process call.
TEST_F(Vst2Determinism, OversampleChangeAtAGivenBlockTakesEffectThere) {
  struct Change { int block; Factor to; };
  const Change changes[] = {{20, kNone}, {45, k16x}, {70, k2x}};
  auto run = [&](int pauseMs) {
    Effect fx(module.Entry());
    StartWith(fx, {{kTempoMode, kModes[2].value}, {kOversample, k4x.value}});
    std::vector<int> latencies;
    int toldBeforeLastChange = 0;
    const Audio out = Render(fx, pauseMs, [&](int k) {
      if (k > 0) latencies.push_back(Latency(fx)); // the latency of block k - 1
      for (const Change& c : changes) {
        if (k != c.block) continue;
        toldBeforeLastChange = Log().ioChanged;
        fx.e->setParameter(fx.e, kOversample, c.to.value);
      }
    });
    tohost::WaitFor([&] { return Log().ioChanged > toldBeforeLastChange; }, 2000);
    EXPECT_GT(Log().ioChanged, toldBeforeLastChange) << "the last change reached the host";
    return std::make_pair(out, latencies);
  };
  const auto fast = run(0);
  const auto paused = run(kPauseMs);
  EXPECT_TRUE(BitIdentical(fast.first, paused.first));
  for (const auto* r : {&fast, &paused}) {
    const std::vector<int>& latencies = r->second;
    for (int k = 0; k + 1 < kBlocks; ++k) {
      int expected = k4x.latency;
      for (const Change& c : changes)
        if (k >= c.block) expected = c.to.latency;
      ASSERT_EQ(latencies[static_cast<size_t>(k)], expected) << "after block " << k;
    }
  }
  EXPECT_EQ(Log().ioChangedOnAudioThread, 0);
}

} // namespace
