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

#include "DeterminismCases.h"
#include "HostMessages.h"
#include "Vst3Fixture.h"

using namespace determinism;
using namespace vst3test;

namespace {

constexpr ParamID kRatioId = 3;
using Values = std::vector<std::pair<ParamID, double>>;

// A beat of decaying 110 Hz bursts over a quiet high tone, different in the two channels.
const std::vector<double>& Input(int channel) {
  static const Audio signal = [] {
    Audio s(2, std::vector<double>(kBlock * kBlocks));
    for (int c = 0; c < 2; ++c)
      for (size_t i = 0; i < s[c].size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::exp(-static_cast<double>(i % 24000) / 2400.0);
        s[c][i] = 0.8 * env * std::sin(2.0 * M_PI * 110.0 * t) + 0.05 * std::sin(2.0 * M_PI * (3000.0 + 500.0 * c) * t);
      }
    return s;
  }();
  return signal[static_cast<size_t>(channel)];
}

// Set on this thread while it is inside a call to the plug-in that a test watches.
thread_local bool tInHostCall = false;

// Counts restarts asked for from inside a watched call instead of afterwards.
class WatchingHandler : public ComponentHandler {
public:
  tresult restartComponent(int32 flags) override {
    if (tInHostCall) ++duringHostCalls;
    return ComponentHandler::restartComponent(flags);
  }
  std::atomic<int> duringHostCalls{0};
};

// One instance as a host holds it, initialised without a run loop of the host's: the latency
// restart comes from the plug-in's own timer.
class Session {
public:
  explicit Session(IPluginFactory* factory) : inst(Instance::Create(factory)) {
    EXPECT_EQ(inst.component->initialize(&host), kResultOk);
    EXPECT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
  }
  ~Session() {
    if (started) {
      inst.processor->setProcessing(0);
      inst.component->setActive(0);
    }
    inst.component->terminate();
  }

  // The project's state (the component state of an instance holding the values).
  std::vector<char> StateWith(const Values& values) {
    ParamChanges changes;
    for (const auto& [id, v] : values) changes.Add(id, 0, v);
    ProcessData flush{};
    flush.inputParameterChanges = &changes;
    EXPECT_EQ(inst.processor->process(&flush), kResultOk);
    MemoryStream s;
    EXPECT_EQ(inst.component->getState(&s), kResultOk);
    return s.data;
  }
  void SetState(const std::vector<char>& state) {
    MemoryStream s(state);
    ASSERT_EQ(inst.component->setState(&s), kResultOk);
  }
  // A project's start: the state restored, processing set up and started.
  void Start(const std::vector<char>& state) {
    SetState(state);
    ProcessSetup setup{kRealtime, kSample64, kBlock, kRate};
    ASSERT_EQ(inst.processor->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(inst.component->setActive(1), kResultOk);
    ASSERT_EQ(inst.processor->setProcessing(1), kResultOk);
    started = true;
  }
  // Renders the input; hostCalls(k, changes) runs before block k and may add parameter changes
  // to it. With a pause, the host waits that long after every block, its message loop going.
  Audio Render(int pauseMs, const std::function<void(int, ParamChanges&)>& hostCalls = {}) {
    Audio out(2, std::vector<double>(static_cast<size_t>(kBlock * kBlocks)));
    for (int k = 0; k < kBlocks; ++k) {
      ParamChanges changes;
      if (hostCalls) hostCalls(k, changes);
      Buffers<double> b(kBlock);
      for (int c = 0; c < 2; ++c) std::copy_n(Input(c).begin() + k * kBlock, kBlock, b.Main(c));
      ProcessContext context{};
      context.state = kTempoValid | kPlaying;
      context.tempo = 128.0;
      context.sampleRate = kRate;
      ProcessData d = b.Data(&changes, &context);
      EXPECT_EQ(inst.processor->process(&d), kResultOk);
      for (int c = 0; c < 2; ++c) std::copy_n(b.Out(c), kBlock, out[static_cast<size_t>(c)].begin() + k * kBlock);
      if (pauseMs > 0) tohost::SleepPumping(pauseMs);
    }
    return out;
  }
  int Latency() { return static_cast<int>(inst.processor->getLatencySamples()); }

  HostApplication host{"Test Host"};
  WatchingHandler handler;
  Instance inst;
  bool started = false;
};

Values Compressing(const Values& more) {
  Values v = {{kThresholdId, 0.5}, {kRatioId, 0.2}}; // -30 dB, about 4.8:1
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

class Vst3Determinism : public Vst3FactoryTest {
protected:
  std::vector<char> State(const Values& values) { return Session(factory).StateWith(Compressing(values)); }
};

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
