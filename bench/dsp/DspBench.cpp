// Throughput of the compressor engine and the half-band oversampler, in host frames per
// second ("items_per_second"), on 512-frame blocks at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "CompressorEngine.h"
#include "HalfBandOversampler.h"

namespace
{
// Every generated signal and every loop bound in this file derives from this rate. Benchmarks that
// build `Signal(kRate)` therefore hold exactly one second of audio.
constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// Four channels of a drum-like signal: decaying noise bursts over a low tone, loud enough to
// keep the compressor above its threshold most of the time.
struct Signal
{
  // The generator is seeded with a fixed 3, so every run sees the same samples. The four channels
  // share the tone but each takes its own noise draws, because the generator advances inside the
  // channel loop.
  explicit Signal(int frames) : data(4, std::vector<double>(frames))
  {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < frames; ++i)
    {
      // The burst restarts every 12000 frames (4 bursts per second at 48 kHz) and decays as
      // e^(-i/2000). For example, i = 2000 gives about 0.37 and i = 11999 gives about 0.0025.
      const double burst = std::exp(-static_cast<double>(i % 12000) / 2000.0);
      const double tone = 0.3 * std::sin(2 * kPi * 110.0 * i / kRate);
      for (int c = 0; c < 4; ++c)
        data[c][i] = tone + 0.6 * burst * noise(rng);
    }
  }
  std::vector<std::vector<double>> data;
};

// These values are used as the benchmark argument and as the index into `names` in
// `BM_CompressorEngine`, so their order must match that array.
enum EngineVariant
{
  kPeak,
  kRms,
  kFeedbackExternal,
  kQuiet,
  kPeakUnlinked,
  kFeedbackUnlinked,
  kFeedback
};

void Configure(CompressorEngine& engine, int rate, int variant)
{
  engine.SetSampleRate(rate);
  engine.SetAttackMs(5.0);
  engine.SetReleaseMs(120.0);
  engine.SetThreshold(variant == kQuiet ? -1.0 : -24.0);
  engine.SetRatio(4.0);
  engine.SetKnee(0.5);
  engine.SetSidechainFrequency(80);
  engine.SetRms(variant == kRms);
  engine.SetFeedback(variant == kFeedbackExternal || variant == kFeedbackUnlinked ||
                     variant == kFeedback);
  engine.SetExternalSidechain(variant == kFeedbackExternal);
  engine.SetUnlinked(variant == kPeakUnlinked || variant == kFeedbackUnlinked);
}

void BM_CompressorEngine(benchmark::State& state)
{
  const int variant = static_cast<int>(state.range(0));
  const Signal source(kRate);
  CompressorEngine engine;
  Configure(engine, kRate, variant);
  // `Process` works in place on `channels`. Each block is first refreshed from `source`, so the
  // engine always sees unprocessed input.
  std::vector<std::vector<double>> work = source.data;
  int position = 0;
  for (auto _ : state)
  {
    // 48000 / 512 = 93.75 blocks per second. After block 93 the position 47616 + 512 would pass
    // 48000, so it wraps to 0 and the last 384 frames are never used.
    if (position + kBlock > kRate)
      position = 0;
    double* channels[4];
    for (int c = 0; c < 4; ++c)
    {
      std::memcpy(work[c].data() + position, source.data[c].data() + position,
                  sizeof(double) * kBlock);
      channels[c] = work[c].data() + position;
    }
    engine.Process(channels, kBlock);
    benchmark::DoNotOptimize(channels[0][0]);
    position += kBlock;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // The entries are indexed by `variant`, which `DenseRange(kPeak, kFeedback)` keeps within 0 to
  // 6.
  static const char* const names[] = {"peak",           "rms",           "feedback+external",
                                      "below threshold", "peak unlinked", "feedback unlinked",
                                      "feedback"};
  state.SetLabel(names[variant]);
}
BENCHMARK(BM_CompressorEngine)->DenseRange(kPeak, kFeedback);

// This copies only the first two of the four inputs, which matches the oversampler built with 4
// inputs and 2 outputs.
void PassThrough(double** inputs, double** outputs, int n)
{
  std::memcpy(outputs[0], inputs[0], sizeof(double) * n);
  std::memcpy(outputs[1], inputs[1], sizeof(double) * n);
}

// The oversampler alone: four channels up, two down, the function only copies.
void BM_Oversampler(benchmark::State& state)
{
  const int exponent = static_cast<int>(state.range(0));
  const Signal source(kBlock);
  HalfBandOversampler oversampler(exponent, true, 4, 2);
  oversampler.Reset(kBlock);
  // The same 512 frames are processed on every iteration, because `in` is never refilled.
  std::vector<std::vector<double>> in = source.data, out(2, std::vector<double>(kBlock));
  double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  for (auto _ : state)
  {
    oversampler.ProcessBlock(inputs, outputs, kBlock, 4, 2, PassThrough);
    benchmark::DoNotOptimize(outputs[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // The label is the factor 1 << exponent, so arguments 0 to 4 read "1x" to "16x".
  state.SetLabel(std::to_string(1 << exponent) + "x");
}
BENCHMARK(BM_Oversampler)->DenseRange(0, 4);

// Oversampler plus engine with a dry/wet mix per slice, the plug-in's signal path.
void BM_OversampledEngine(benchmark::State& state)
{
  const int exponent = static_cast<int>(state.range(0));
  const Signal source(kRate);
  HalfBandOversampler oversampler(exponent, true, 4, 2);
  oversampler.Reset(kBlock);
  CompressorEngine engine;
  // The engine runs inside the oversampled slices, so it is configured at the raised rate. For
  // example, exponent 2 gives 48000 << 2 = 192000.
  Configure(engine, kRate << exponent, kPeak);
  std::vector<std::vector<double>> in(4, std::vector<double>(kBlock));
  std::vector<std::vector<double>> out(2, std::vector<double>(kBlock));
  std::vector<double> dry(2 * kBlock);
  double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  // `dry` holds two channels end to end, with channel c at offset c * n. They are saved before
  // `Process` overwrites `sliceIn`, then mixed 0.2 dry to 0.8 wet into `sliceOut`.
  auto slice = [&](double** sliceIn, double** sliceOut, int n) {
    for (int c = 0; c < 2; ++c)
      std::memcpy(dry.data() + c * n, sliceIn[c], sizeof(double) * n);
    engine.Process(sliceIn, n);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i)
        sliceOut[c][i] = dry[c * n + i] * 0.2 + sliceIn[c][i] * 0.8;
  };
  int position = 0;
  for (auto _ : state)
  {
    if (position + kBlock > kRate)
      position = 0;
    for (int c = 0; c < 4; ++c)
      std::memcpy(in[c].data(), source.data[c].data() + position, sizeof(double) * kBlock);
    oversampler.ProcessBlock(inputs, outputs, kBlock, 4, 2, slice);
    benchmark::DoNotOptimize(outputs[0][0]);
    position += kBlock;
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // `kIsRate` divides this by the elapsed time, so the counter reads seconds of audio handled per
  // second. A value of 10 means ten times faster than real time.
  state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(1 << exponent) + "x");
}
BENCHMARK(BM_OversampledEngine)->DenseRange(0, 4);
} // namespace

BENCHMARK_MAIN();
