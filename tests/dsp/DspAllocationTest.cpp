// Processing allocates nothing once the buffers exist: the engine with changing settings, the
// oversampler at every factor, factor switches, resets within the prepared size and blocks
// longer than the capacity.
#include "CompressorEngine.h"
#include "HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// GCC pairs the replaced operators' malloc and free across inlining and warns wrongly.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(DspAllocations, ProcessingAndFactorSwitchesAllocateNothingAfterReset)
{
  CompressorEngine engine;
  HalfBandOversampler oversampler(2, true, 4, 2);
  oversampler.Reset(1024);
  std::vector<std::vector<double>> in(4, std::vector<double>(3000, 0.25));
  std::vector<std::vector<double>> out(2, std::vector<double>(3000));
  double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  auto slice = [&](double** i, double** o, int n) {
    engine.Process(i, n);
    for (int c = 0; c < 2; ++c)
      for (int f = 0; f < n; ++f)
        o[c][f] = i[c][f];
  };

  const long probe = gAllocations.load();
  int* volatile escaped = new int(1);
  delete escaped;
  ASSERT_GT(gAllocations.load(), probe) << "the counting operator new is not in use";

  const long before = gAllocations.load();
  for (int exponent : {0, 1, 2, 3, 4, 2, 0, 4})
  {
    oversampler.SetFactor(exponent);
    oversampler.Reset(1024);
    engine.SetSampleRate(48000 << exponent);
    engine.SetSidechainFrequency(100 + exponent);
    engine.SetAttackMs(1.0 + exponent);
    engine.SetRms(exponent % 2 == 1);
    oversampler.ProcessBlock(inputs, outputs, 512, 4, 2, slice);
    oversampler.ProcessBlock(inputs, outputs, 3000, 4, 2, slice); // longer than the capacity
    oversampler.Reset(256);
    oversampler.ProcessBlock(inputs, outputs, 700, 4, 2, slice);
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
}
