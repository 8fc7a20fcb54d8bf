// Resting instances of our VST3 module, editor closed, host without a run loop: after a latency
// change made in a process call, the host makes no further call, and the plug-in's timer alone
// must send the restart, for every instance, while instances come and go on two host threads
// (on Linux all of them share one timer thread).
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Vst3Fixture.h"

using namespace vst3test;

namespace {

constexpr ParamValue kOversampleNone = 0.0; // latency 0, from the default 4x (latency 5)

// Counts the latency restarts sent once the latency is 0: those of the change in the block.
class LatencyWatch : public ComponentHandler {
public:
  tresult restartComponent(int32 flags) override {
    if ((flags & kLatencyChanged) && processor && processor->getLatencySamples() == 0) ++toZero;
    return ComponentHandler::restartComponent(flags);
  }
  IAudioProcessor* processor = nullptr;
  std::atomic<int> toZero{0};
};

// An instance initialised, set up, processing, and given a block in which its latency changes.
// Its host objects outlive it.
struct Resting {
  explicit Resting(IPluginFactory* factory) : inst(Instance::Create(factory)) {
    if (!inst.Valid()) return;
    handler.processor = inst.processor;
    ok = inst.component->initialize(&host) == kResultOk &&
         inst.controller->setComponentHandler(&handler) == kResultOk;
    ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
    ok = ok && inst.processor->setupProcessing(&setup) == kResultOk && inst.component->setActive(1) == kResultOk &&
         inst.processor->setProcessing(1) == kResultOk;
    if (!ok) return;
    ParamChanges changes;
    changes.Add(kOversampleId, 0, kOversampleNone);
    Buffers<float> b(kFrames);
    ProcessData d = b.Data(&changes);
    ok = inst.processor->process(&d) == kResultOk;
  }
  ~Resting() {
    if (!ok) return;
    inst.processor->setProcessing(0);
    inst.component->setActive(0);
    inst.component->terminate();
  }
  bool Restarted() const { return handler.toZero.load() > 0; }

  static constexpr int kFrames = 512;
  HostApplication host{"Test Host"};
  LatencyWatch handler;
  Instance inst;
  bool ok = false;
};

using Vst3IdleTimer = Vst3FactoryTest;

TEST_F(Vst3IdleTimer, EveryRestingInstanceReportsItsLatencyChangeWhileOthersComeAndGo) {
  constexpr int kThreads = 2, kRounds = 2, kInstances = 16;
  std::atomic<int> missing{0}, wrongLatency{0}, failed{0};
  auto host = [&] {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<std::unique_ptr<Resting>> plugs;
      for (int i = 0; i < kInstances; ++i) {
        plugs.push_back(std::make_unique<Resting>(factory));
        if (!plugs.back()->ok) {
          ++failed;
          plugs.pop_back();
        }
      }
      for (auto& p : plugs) {
        if (!WaitFor([&] { return p->Restarted(); }, 5000)) ++missing;
        if (p->inst.processor->getLatencySamples() != 0) ++wrongLatency;
      }
      while (!plugs.empty()) plugs.pop_back(); // released in reverse order of creation
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(host);
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(missing.load(), 0) << "instances whose latency change never reached the host";
  EXPECT_EQ(wrongLatency.load(), 0);
}

} // namespace
