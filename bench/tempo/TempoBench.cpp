// Cost of BeatTracker::PushAudio per hop: the average over a stream of drum-pattern audio,
// and the hop on which a beat falls and the tempo is re-estimated (resampling, two
// 1024-point transforms, the tempo model), which is the worst case an audio callback sees;
// and of the onset detector's value alone.
//
// Arguments: hop, sample rate. Counters: "load_pct" is the average cost in percent of the
// hop's duration in real time; "max_us" the most expensive single push seen.

#include "BeatTracker.h"
#include "OnsetDetector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "TempoSignals.h"

namespace
{
const std::vector<double>& Pattern(int rate)
{
  static std::vector<double> p44 = tempotest::DrumPattern(124.0, 44100, 20.0);
  static std::vector<double> p48 = tempotest::DrumPattern(124.0, 48000, 20.0);
  static std::vector<double> p96 = tempotest::DrumPattern(124.0, 96000, 20.0);
  static std::vector<double> p192 = tempotest::DrumPattern(124.0, 192000, 20.0);
  switch (rate)
  {
    case 44100: return p44;
    case 96000: return p96;
    case 192000: return p192;
    default: return p48;
  }
}

// Feeds the pattern hop by hop, wrapping around at its end.
class Feeder
{
public:
  Feeder(int hop, int rate) : mAudio(Pattern(rate)), mHop(hop) {}
  const double* Next()
  {
    if (mPos + mHop > mAudio.size())
      mPos = 0;
    const double* p = mAudio.data() + mPos;
    mPos += mHop;
    return p;
  }

private:
  const std::vector<double>& mAudio;
  int mHop;
  size_t mPos = 0;
};

// A tracker fed past its seed history, so it runs on its own estimates.
std::unique_ptr<BeatTracker> WarmedUpTracker(int hop, int rate, Feeder& feeder)
{
  auto tracker = BeatTracker::Create(hop, rate);
  for (int i = 0; i < tracker->OnsetBufferLength(); ++i)
    tracker->PushAudio(feeder.Next());
  return tracker;
}

void BM_PushAudioAverage(benchmark::State& state)
{
  const int hop = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  Feeder feeder(hop, rate);
  auto tracker = WarmedUpTracker(hop, rate, feeder);

  double worst = 0.0;
  double total = 0.0;
  for (auto _ : state)
  {
    const auto start = std::chrono::steady_clock::now();
    tracker->PushAudio(feeder.Next());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    worst = std::max(worst, seconds);
  }
  const double hopSeconds = static_cast<double>(hop) / rate;
  state.counters["load_pct"] = 100.0 * total / static_cast<double>(state.iterations()) / hopSeconds;
  state.counters["max_us"] = worst * 1e6;
  state.SetLabel(std::to_string(hop) + " @ " + std::to_string(rate));
}

// Only the push on which a beat is due is timed.
void BM_PushAudioBeatHop(benchmark::State& state)
{
  const int hop = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  Feeder feeder(hop, rate);
  auto tracker = WarmedUpTracker(hop, rate, feeder);

  for (auto _ : state)
  {
    for (;;)
    {
      const auto start = std::chrono::steady_clock::now();
      tracker->PushAudio(feeder.Next());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (tracker->IsBeatDue())
      {
        state.SetIterationTime(seconds);
        break;
      }
    }
  }
  state.SetLabel(std::to_string(hop) + " @ " + std::to_string(rate));
}

// One onset value alone: the windowed transform of the frame and, per bin, its phase,
// magnitude and distance from the prediction. Argument: the hop (frame twice as long); 64 is
// the plug-in's own analysis.
void BM_OnsetValue(benchmark::State& state)
{
  const int hop = static_cast<int>(state.range(0));
  Feeder feeder(hop, 48000);
  OnsetDetector detector(hop, 2 * hop);
  double sum = 0.0;
  for (auto _ : state)
    sum += detector.ComputeOnsetSample(feeder.Next());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * (hop + 1)); // bins 0 .. hop measured per value
}

void Configs(benchmark::internal::Benchmark* b)
{
  b->Args({64, 48000})->Args({256, 44100})->Args({256, 48000})->Args({512, 48000});
  b->Args({1024, 48000})->Args({256, 96000})->Args({256, 192000});
}
} // namespace

BENCHMARK(BM_PushAudioAverage)->Apply(Configs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushAudioBeatHop)->Apply(Configs)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnsetValue)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
