// The audio thread never allocates: every global allocation made while a block is processed
// is counted, in every tempo mode, at every oversampling factor and block size (blocks longer
// than the maximum included), including the block that takes an "Oversample" change in the
// middle of a run and a processing reset made between blocks. The AAX callback's own case is
// tests/aax.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginHarness.h"
#include "TempoSignals.h"

using namespace plugtest;

namespace {

// Processes frames [start, start + n) with allocation counting on for this thread only.
long CountedProcess(TarvicOrvantis& p, Buffers& b, int start, int n) {
  return CountAllocations([&] { Process(p, b, start, n); });
}

} // namespace

TEST(Realtime, CountingSeesAnAllocation) {
  int* p = nullptr;
  EXPECT_EQ(CountAllocations([&] { p = new int(3); }), 1);
  delete p;
}

TEST(Realtime, ProcessingAllocatesNothingInAnyModeAtAnyFactorAndBlockSize) {
  const int sampleRate = 48000;
  const std::vector<double> drums = tempotest::DrumPattern(126.0, sampleRate, 1.5);
  // Live sizes, the usual ones, a long one, an irregular host, and one that sends blocks longer
  // than the maximum it set (processed in pieces).
  struct { int maxBlock; int sizes[4]; } blockings[] = {
      {32, {32, 32, 32, 32}}, {64, {64, 64, 64, 64}}, {512, {512, 512, 512, 512}},
      {4096, {4096, 4096, 4096, 4096}}, {256, {256, 100, 1, 199}}, {256, {1000, 256, 4096, 37}}};
  for (const auto& blocking : blockings) {
    for (double mode : {0.0, 1.0, 2.0}) {
      for (int setting = 0; setting <= 4; ++setting) {
        SCOPED_TRACE(testing::Message() << "block " << blocking.maxBlock << " mode " << mode << " setting " << setting);
        auto p = MakePlugin(sampleRate, blocking.maxBlock);
        SetParam(*p, kTempoMode, mode);
        SetParam(*p, kThreshold, -30.0);
        SetParam(*p, kRatio, 4.0);
        SetParam(*p, kOversample, setting);
        p->SetupProcessing(sampleRate, blocking.maxBlock);

        Buffers b(static_cast<int>(drums.size()));
        b.in[0] = drums;
        b.in[1] = drums;
        long allocations = 0;
        int stage = 0;
        int start = 0;
        for (int k = 0; start < b.Frames(); ++k) {
          if (stage == 0 && start >= b.Frames() / 3) {
            // A change of factor and of the sidechain filter mid-run: the next counted block
            // takes them.
            ++stage;
            SetParam(*p, kOversample, (setting + 1) % 5);
            SetParam(*p, kSidechainFilterFrequency, 250.0);
            SetParam(*p, kAttack, 7);
          } else if (stage == 1 && start >= 2 * b.Frames() / 3) {
            // Another change, taken by a host's processing reset on its audio thread (VST3
            // setProcessing(false), the AAX reset) at the size processing was set up for.
            ++stage;
            EXPECT_EQ(p->mOversampler.Exponent(), (setting + 1) % 5) << "taken by a counted block";
            SetParam(*p, kOversample, (setting + 3) % 5);
            allocations += CountAllocations([&] { p->OnProcessingReset(); });
          }
          const int n = std::min(blocking.sizes[k % 4], b.Frames() - start);
          allocations += CountedProcess(*p, b, start, n);
          start += n;
        }
        EXPECT_EQ(p->mOversampler.Exponent(), (setting + 3) % 5);
        EXPECT_EQ(allocations, 0);
      }
    }
  }
}
