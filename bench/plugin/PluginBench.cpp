// The whole plug-in as a host runs it: stereo at 48 kHz in 512-frame blocks through
// ProcessBuffers, for each "Oversample" setting, with the tempo from the host ("Sync to DAW")
// or from the beat tracker ("Detect").
//
// Counters: rtf, the real-time factor (processing time over audio time); worst_ms and
// worst_pct, the most expensive block in ms and in percent of a block's duration. On a busy
// machine a single block's time is mostly what the scheduler did to it, so the worst block is
// found from several passes over the same audio with fresh instances: each block position
// keeps its cheapest time over the passes (the work a position does is the same each pass),
// and the worst of those is reported. All times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TarvicOrvantis.h"
#include "TempoSignals.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBlockSeconds = kBlock / kSampleRate;
constexpr double kTempo = 124.0;

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Stereo drums at the host's tempo, looped block by block.
struct Audio {
  std::vector<double> left, right;
  explicit Audio(double seconds) : left(tempotest::DrumPattern(kTempo, static_cast<int>(kSampleRate), seconds)) {
    right.resize(left.size());
    for (size_t i = 0; i < left.size(); ++i) right[i] = 0.8 * left[i];
  }
  size_t Blocks() const { return left.size() / kBlock; }
};

// One instance, configured as a host would, processing the audio block after block.
class Rig {
public:
  Rig(int setting, double mode) {
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    mPlug = std::make_unique<TarvicOrvantis>(info);
    TarvicOrvantis& p = *mPlug;
    p.GetParam(kTempoMode)->Set(mode);
    p.GetParam(kOversample)->Set(setting);
    p.GetParam(kThreshold)->Set(-24.0);
    p.GetParam(kRatio)->Set(4.0);
    p.InitialiseParams();
    p.SetHostTempo(kTempo);
    p.SetupProcessing(kSampleRate, kBlock);
  }

  void Run(const Audio& audio, size_t block) {
    const size_t start = (block % audio.Blocks()) * kBlock;
    const double* ins[2] = {audio.left.data() + start, audio.right.data() + start};
    double* outs[2] = {mOutL, mOutR};
    mPlug->ProcessBuffers(ins, 2, outs, 2, kBlock);
    benchmark::DoNotOptimize(mOutL[0]);
  }

  const TarvicOrvantis& Plug() const { return *mPlug; }

private:
  std::unique_ptr<TarvicOrvantis> mPlug;
  double mOutL[kBlock];
  double mOutR[kBlock];
};

// The worst block's CPU time over the audio, cheapest of `passes` fresh runs per position.
double WorstBlockSeconds(const Audio& audio, int setting, double mode, int passes) {
  std::vector<double> best(audio.Blocks(), 1e9);
  for (int pass = 0; pass < passes; ++pass) {
    Rig rig(setting, mode);
    for (size_t b = 0; b < audio.Blocks(); ++b) {
      const double t0 = ThreadCpuSeconds();
      rig.Run(audio, b);
      best[b] = std::min(best[b], ThreadCpuSeconds() - t0);
    }
  }
  return *std::max_element(best.begin(), best.end());
}

void BM_Plugin(benchmark::State& state) {
  const int setting = static_cast<int>(state.range(0));
  const double mode = static_cast<double>(state.range(1));
  static const Audio audio(12.0);

  Rig rig(setting, mode);
  size_t block = 0;
  for (int i = 0; i < 200; ++i) rig.Run(audio, block++); // caches, filter glides, first beats

  double total = 0.0;
  for (auto _ : state) {
    const double t0 = ThreadCpuSeconds();
    rig.Run(audio, block++);
    total += ThreadCpuSeconds() - t0;
  }
  const double worst = WorstBlockSeconds(audio, setting, mode, 3);

  state.counters["rtf"] = total / (static_cast<double>(state.iterations()) * kBlockSeconds);
  state.counters["worst_ms"] = worst * 1000.0;
  state.counters["worst_pct"] = 100.0 * worst / kBlockSeconds;
  state.SetLabel(rig.Plug().GetParam(kOversample)->FormatValue() + " " + rig.Plug().GetParam(kTempoMode)->FormatValue());
}

} // namespace

// Args: "Oversample" setting (0 "None" .. 4 "16x"), "Tempo Mode" (0 "Sync to DAW", 2 "Detect").
BENCHMARK(BM_Plugin)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kTempoModeSync, kTempoModeDetect}})
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
