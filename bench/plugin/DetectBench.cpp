// "Detect" against "Sync to DAW" at 4x, block by block, as a live host runs it: stereo drums at
// 48 kHz in blocks of 32 to 4096 frames. A block must finish well inside its period whatever
// the tracker does on it, so the figures are per block, not averages alone.
//
// Counters (Detect): worst_pct and p99_pct, the worst and the 99th-percentile block time in
// percent of the block period; mean_pct the mean; vs_sync the mean cost of "Detect" over that of
// "Sync to DAW" at the same block size. Times are the thread's CPU time. On a busy machine a
// single block's time is mostly what the scheduler did to it, so each block position keeps its
// cheapest time over several passes with fresh instances (the work a position does is the same
// in every pass; both modes are measured in alternating passes).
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
constexpr double kTempo = 124.0;
constexpr int kFourTimes = 2; // "Oversample" setting of 4x
constexpr int kPasses = 3;

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

const std::vector<double>& Drums() {
  static const std::vector<double> drums = tempotest::DrumPattern(kTempo, static_cast<int>(kSampleRate), 12.0);
  return drums;
}

// Per-position CPU times of one pass over the drums with a fresh instance.
void RunPass(double mode, int block, std::vector<double>& best) {
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  auto plug = std::make_unique<TarvicOrvantis>(info);
  plug->GetParam(kTempoMode)->Set(mode);
  plug->GetParam(kOversample)->Set(kFourTimes);
  plug->GetParam(kThreshold)->Set(-24.0);
  plug->GetParam(kRatio)->Set(4.0);
  plug->InitialiseParams();
  plug->SetHostTempo(kTempo);
  plug->SetupProcessing(kSampleRate, block);

  const std::vector<double>& left = Drums();
  std::vector<double> right(left.size());
  for (size_t i = 0; i < left.size(); ++i) right[i] = 0.8 * left[i];
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  const size_t blocks = left.size() / static_cast<size_t>(block);
  best.resize(blocks, 1e9);
  for (size_t b = 0; b < blocks; ++b) {
    const size_t start = b * static_cast<size_t>(block);
    const double* ins[2] = {left.data() + start, right.data() + start};
    double* outs[2] = {outL.data(), outR.data()};
    const double t0 = ThreadCpuSeconds();
    plug->ProcessBuffers(ins, 2, outs, 2, block);
    best[b] = std::min(best[b], ThreadCpuSeconds() - t0);
    benchmark::DoNotOptimize(outL[0]);
  }
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

void BM_DetectBlocks(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const double period = block / kSampleRate;
  std::vector<double> detect, sync;
  for (auto _ : state) {
    for (int pass = 0; pass < kPasses; ++pass) {
      RunPass(kTempoModeSync, block, sync);
      RunPass(kTempoModeDetect, block, detect);
    }
  }
  std::vector<double> sorted = detect;
  std::sort(sorted.begin(), sorted.end());
  const double p99 = sorted[static_cast<size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
  state.counters["worst_pct"] = 100.0 * sorted.back() / period;
  state.counters["p99_pct"] = 100.0 * p99 / period;
  state.counters["mean_pct"] = 100.0 * Mean(detect) / period;
  state.counters["sync_mean_pct"] = 100.0 * Mean(sync) / period;
  state.counters["vs_sync"] = Mean(detect) / Mean(sync);
  state.SetLabel("4x Detect, " + std::to_string(block) + " frames @ 48 kHz");
}

} // namespace

BENCHMARK(BM_DetectBlocks)
    ->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
