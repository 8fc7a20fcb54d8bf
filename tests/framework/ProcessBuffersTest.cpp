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
