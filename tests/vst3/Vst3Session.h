#pragma once
// An instance of the built VST3 module held as the determinism and host-call tests hold it:
// initialised without a run loop of the host's (the latency restart comes from the plug-in's own
// timer), a project's state restored, about a second of 512-frame blocks of a beat at 48 kHz.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "DeterminismCases.h"
#include "HostMessages.h"
#include "Vst3Fixture.h"

namespace vst3session {

using namespace determinism;
using namespace vst3test;

constexpr ParamID kRatioId = 3;
using Values = std::vector<std::pair<ParamID, double>>;

// A beat of decaying 110 Hz bursts over a quiet high tone, different in the two channels.
inline const std::vector<double>& Input(int channel) {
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
inline thread_local bool tInHostCall = false;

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
      Process(k * kBlock, kBlock, changes, &out);
      if (pauseMs > 0) tohost::SleepPumping(pauseMs);
    }
    return out;
  }
  // One block of the input's frames start .. start + frames - 1 (at most kBlock, within the
  // input), played at 128 BPM; its output goes to the same frames of out when given.
  void Process(int start, int frames, ParamChanges& changes, Audio* out = nullptr) {
    Buffers<double> b(frames);
    for (int c = 0; c < 2; ++c) std::copy_n(Input(c).begin() + start, frames, b.Main(c));
    ProcessContext context{};
    context.state = kTempoValid | kPlaying;
    context.tempo = 128.0;
    context.sampleRate = kRate;
    ProcessData d = b.Data(&changes, &context);
    EXPECT_EQ(inst.processor->process(&d), kResultOk);
    if (out)
      for (int c = 0; c < 2; ++c) std::copy_n(b.Out(c), frames, (*out)[static_cast<size_t>(c)].begin() + start);
  }
  int Latency() { return static_cast<int>(inst.processor->getLatencySamples()); }

  HostApplication host{"Test Host"};
  WatchingHandler handler;
  Instance inst;
  bool started = false;
};

inline Values Compressing(const Values& more) {
  Values v = {{kThresholdId, 0.5}, {kRatioId, 0.2}}; // -30 dB, about 4.8:1
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// A test with the loaded module's factory that makes states as a host's project holds them.
class SessionTest : public Vst3FactoryTest {
protected:
  std::vector<char> State(const Values& values) { return Session(factory).StateWith(Compressing(values)); }
};

} // namespace vst3session
