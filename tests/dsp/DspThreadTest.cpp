// Settings written by another thread while the audio thread processes: no data race (run under
// ThreadSanitizer), and the last value written is the one in force afterwards.
#include "CompressorEngine.h"
#include "HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST(DspThreads, SettingsFromAnotherThreadReachTheAudioThreadLastOneWins)
{
  CompressorEngine engine;
  HalfBandOversampler oversampler(2, true, 4, 2);
  oversampler.Reset(64);
  std::atomic<bool> done{false};

  // The audio thread refills the four inputs with phase-shifted sines each block and runs the
  // engine inside the oversampler until done is raised. Its acquire load pairs with the release
  // store made after all the setting writes.
  std::thread audio([&] {
    std::vector<std::vector<double>> in(4, std::vector<double>(64)), out(2, std::vector<double>(64));
    double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[2] = {out[0].data(), out[1].data()};
    int block = 0;
    while (!done.load(std::memory_order_acquire))
    {
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
          in[c][i] = 0.5 * std::sin(0.05 * (block * 64 + i) + c);
      // block % 5 steps the exponent through 0 to 4, one step per block, so factor changes
      // interleave with the setting writes.
      oversampler.SetFactor(block % 5); // factor changes happen on the audio thread
      oversampler.ProcessBlock(inputs, outputs, 64, 4, 2, [&](double** i, double** o, int n) {
        engine.Process(i, n);
        for (int c = 0; c < 2; ++c)
          for (int f = 0; f < n; ++f)
            o[c][f] = i[c][f];
      });
      ++block;
    }
  });

  double meters = 0;
  for (int i = 1; i <= 1000; ++i)
  {
    // (-i) % 60 gives thresholds from 0 down to -59; for i = 75 it is -15.
    engine.SetThreshold(-i % 60);
    engine.SetRatio(1 + i % 20);
    engine.SetKnee((i % 10) / 10.0);
    engine.SetAttackMs(i);
    engine.SetReleaseMs(2 * i);
    engine.SetRms(i % 2);
    engine.SetFeedback(i % 3 == 0);
    engine.SetExternalSidechain(i % 5 == 0);
    engine.SetUnlinked(i % 7 == 0);
    engine.SetSampleRate(44100 * (1 + i % 4));
    engine.SetSidechainFrequency(20 + i);
    // The meters are read while the audio thread is processing, and their sum only has to stay
    // finite.
    meters += engine.GainReductionDb(-1) + engine.GainReductionDb(0) + engine.GainReductionDb(1);
  }
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_TRUE(std::isfinite(meters));

  // A zero-frame call with no buffers. The checks below expect the last writes to be in force
  // after it.
  engine.Process(nullptr, 0);
  // The last pass has i = 1000. Since 1000 % 4 = 0 the rate is 44100 Hz, attack 1000 ms and
  // release 2000 ms give the one- and two-second coefficients, and the cutoff is 20 + 1000 = 1020
  // Hz.
  const int rate = 44100 * (1 + 1000 % 4);
  EXPECT_EQ(engine.LevelFollower(0).mSampleRate, rate);
  EXPECT_DOUBLE_EQ(engine.LevelFollower(1).mAttackCoef, std::exp(-1.0 / (rate * 1.0)));
  EXPECT_DOUBLE_EQ(engine.LevelFollower(1).mReleaseCoef, std::exp(-1.0 / (rate * 2.0)));
  EXPECT_EQ(engine.SidechainFilter().Param(ButterworthHighPass::kParamCutoff), 1020.0);
  EXPECT_EQ(engine.SidechainFilter().Param(ButterworthHighPass::kParamSampleRate), rate);
}
