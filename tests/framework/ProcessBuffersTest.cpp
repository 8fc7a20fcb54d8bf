#include <gtest/gtest.h>

#include <vector>

#include "IPlugProcessor.h"

using namespace iplug;

namespace {
// Records what ProcessBlock sees; output = input 0 + 10 x input 2.
class Probe : public IPlugProcessor {
public:
  Probe() : IPlugProcessor(MakeConfig()) {}
  static Config MakeConfig() {
    Config c;
    c.channelIOStr = "2.2-2";
    return c;
  }
  void ProcessBlock(double** in, double** out, int n) override {
    mCalls.push_back(n);
    for (int i = 0; i < n; ++i) {
      out[0][i] = in[0][i] + 10.0 * in[2][i];
      out[1][i] = in[1][i] + 10.0 * in[3][i];
      in[0][i] = 999.0; // a plug-in may change its inputs in place
    }
  }
  std::vector<int> mCalls;
};
} // namespace

TEST(ProcessBuffers, UnconnectedInputsReadZerosAndLongBlocksAreSplit) {
  Probe p;
  p.SetBlockSize(4);
  std::vector<float> l(10, 1.f), r(10, 2.f), outL(10, -1.f), outR(10, -1.f);
  const float* in[] = {l.data(), r.data(), nullptr, nullptr};
  float* out[] = {outL.data(), outR.data()};
  p.ProcessBuffers(in, 4, out, 2, 10);
  EXPECT_EQ(p.mCalls, (std::vector<int>{4, 4, 2}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(outL[i], 1.f);
    EXPECT_EQ(outR[i], 2.f);
    EXPECT_EQ(l[i], 1.f) << "the host's input buffer must stay untouched";
  }
}

// Single-precision hosts: every sample reaches the plug-in as its exact double and comes back
// as the same float, at any block length (several samples are converted at a time).
TEST(ProcessBuffers, FloatSamplesConvertExactlyAtEveryLength) {
  for (int n : {1, 3, 4, 5, 8, 11}) {
    Probe p;
    p.SetBlockSize(n);
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n)), outL(l.size()), outR(l.size());
    for (int i = 0; i < n; ++i) {
      l[static_cast<size_t>(i)] = 0.1f * static_cast<float>(i + 1) - 0.35f;
      r[static_cast<size_t>(i)] = (i % 2 ? -1.f : 1.f) * 1e-30f * static_cast<float>(i + 1);
    }
    const float* in[] = {l.data(), r.data(), nullptr, nullptr};
    float* out[] = {outL.data(), outR.data()};
    p.ProcessBuffers(in, 4, out, 2, n);
    EXPECT_EQ(outL, l) << n;
    EXPECT_EQ(outR, r) << n;
  }
}

TEST(ProcessBuffers, SameBufferAsInputAndOutputIsSafe) {
  Probe p;
  p.SetBlockSize(8);
  std::vector<double> l(8, 0.5), r(8, 0.25), sc(8, 0.01);
  const double* in[] = {l.data(), r.data(), sc.data(), sc.data()};
  double* out[] = {l.data(), r.data()};
  p.ProcessBuffers(in, 4, out, 2, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ(l[i], 0.6);
    EXPECT_DOUBLE_EQ(r[i], 0.35);
  }
}
