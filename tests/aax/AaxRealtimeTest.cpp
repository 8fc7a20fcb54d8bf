// The AAX audio callback never allocates, whatever block length the host sends: blocks up to the
// maximum and blocks far longer than it, in every tempo mode and at every oversampling factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "AllocationCounter.h"
#include "AaxInstanceFixture.h"
#include "TempoSignals.h"

namespace {

using aaxtest::AaxInstance;
using aaxtest::Instance;

TEST_F(AaxInstance, RenderCallsOfAnyLengthAllocateNothing) {
  constexpr int kMax = iplug::IPlugAAX::kMaxBlockSize;
  const std::vector<double> drums = tempotest::DrumPattern(126.0, 48000, 2.0);
  std::vector<std::vector<float>> in(2, std::vector<float>(drums.begin(), drums.end()));
  std::vector<float> sideChain(in[0].rbegin(), in[0].rend());
  std::vector<std::vector<float>> out(2, std::vector<float>(drums.size()));

  const int lengths[] = {kMax, 4 * kMax, 1, kMax + 1, 3000, 8 * kMax + 5};
  for (double mode : {0.0, 1.0, 2.0}) {
    for (int setting = 0; setting <= 4; ++setting) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " setting " << setting);
      aaxhost::RecordingController host;
      Instance p = MakeInstance(host);
      HostSet(*p, kTempoMode, mode);
      HostSet(*p, kThreshold, -30.0);
      HostSet(*p, kRatio, 4.0);
      HostSet(*p, kSidechain, 1);
      HostSet(*p, kOversample, setting);

      long allocations = 0;
      int start = 0;
      for (size_t k = 0; start < static_cast<int>(drums.size()); ++k) {
        const int n = std::min(lengths[k % std::size(lengths)], static_cast<int>(drums.size()) - start);
        RenderCall call(*p, in, out, sideChain.data(), n, start);
        allocations += CountAllocations([&] { call.Run(); });
        start += n;
      }
      EXPECT_EQ(allocations, 0);
      EXPECT_EQ(p->BlockSize(), kMax);
      EXPECT_GT(p->OutputPeak(0), 0.0);
    }
  }
}

} // namespace
