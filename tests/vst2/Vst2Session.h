#pragma once
// An instance of the built VST2 module driven as the determinism and host-call tests drive it:
// a project's values restored before the resume, about a second of 512-frame blocks of a beat
// at 48 kHz, the latency the host reads, and the program and bank chunks.
#include <functional>
#include <utility>
#include <vector>

#include "DeterminismCases.h"
#include "HostMessages.h"
#include "Vst2TestHost.h"

namespace vst2session {

using namespace determinism;
using namespace testhost;

constexpr int kThreshold = 2, kRatio = 3, kOversample = 16, kTempo = 17, kTempoMode = 18;
using Values = std::vector<std::pair<int, float>>;

inline const Audio& Input() {
  static const Audio signal = [] {
    Audio s = TestSignal(2, kBlock * kBlocks);
    s.resize(4, std::vector<double>(kBlock * kBlocks, 0.0)); // a silent sidechain
    return s;
  }();
  return signal;
}

// The project's values, set where a host restores them: after rate and block size, before
// processing is switched on.
inline void StartWith(Effect& fx, const Values& values) {
  fx.Start(kRate, kBlock, true, [&] {
    fx.e->setParameter(fx.e, kThreshold, 0.5f); // -30 dB
    fx.e->setParameter(fx.e, kRatio, 0.2f);     // about 4.8:1
    for (const auto& [idx, v] : values) fx.e->setParameter(fx.e, idx, v);
  });
}

// Renders the input through a started instance; hostCalls(k) runs before block k. With a pause,
// the host waits that long after every block, keeping its message loop going.
inline Audio Render(Effect& fx, int pauseMs, const std::function<void(int)>& hostCalls = {}) {
  Audio in = Input(), out(2, std::vector<double>(in[0].size()));
  for (int k = 0; k < kBlocks; ++k) {
    if (hostCalls) hostCalls(k);
    fx.Process(in, out, kBlock, k * kBlock);
    if (pauseMs > 0) tohost::SleepPumping(pauseMs);
  }
  return out;
}

inline int Latency(Effect& fx) { return __atomic_load_n(&fx.e->initialDelay, __ATOMIC_RELAXED); }

// The bytes of effGetChunk: the program's (index 1) or the bank's (index 0).
inline std::vector<unsigned char> Chunk(Effect& fx, bool bank) {
  void* data = nullptr;
  const intptr_t size = fx.Dispatch(vst2::effGetChunk, bank ? 0 : 1, 0, &data);
  if (size <= 0 || !data) return {};
  return {static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size};
}
inline std::vector<unsigned char> ProgramChunk(Effect& fx) { return Chunk(fx, false); }

// effSetChunk with a copy of the bytes (the plug-in may keep its own chunk where they were).
inline intptr_t GiveChunk(Effect& fx, bool bank, std::vector<unsigned char> bytes) {
  return fx.Dispatch(vst2::effSetChunk, bank ? 0 : 1, static_cast<intptr_t>(bytes.size()), bytes.data());
}
inline void GiveProgramChunk(Effect& fx, std::vector<unsigned char> bytes) { ASSERT_EQ(GiveChunk(fx, false, std::move(bytes)), 1); }

// The built module, loaded once per test, with the host playing at 128 BPM.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded()) << module.Error();
    Log().Reset();
    Log().tempo = 128.0;
    Log().playing = true;
  }
  void TearDown() override { Log().tempo = 120.0; }
  Module module{TO_VST2_PLUGIN_PATH};
};

} // namespace vst2session
