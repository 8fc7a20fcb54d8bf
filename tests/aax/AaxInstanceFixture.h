#pragma once
// An AAX instance driven the way an AAX host drives it: created through the module's factory,
// initialised by a recording host, parameters set by identifier, render calls through the
// registered audio callback.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AAXRecordingHost.h"
#include "TarvicOrvantis.h"

namespace aaxtest {

struct Releaser {
  void operator()(TarvicOrvantis* p) const { p->Release(); }
};
using Instance = std::unique_ptr<TarvicOrvantis, Releaser>;

class AaxInstance : public ::testing::Test {
protected:
  void SetUp() override { plug = MakeInstance(controller); }

  static Instance MakeInstance(aaxhost::RecordingController& host) {
    iplug::InstanceInfo info;
    info.mManualTimer = true;  // the test ticks the timer itself
    Instance p(CreatePluginInstance(info));
    EXPECT_EQ(p->Initialize(&host), AAX_SUCCESS);
    return p;
  }

  // The host automates a parameter to a plain value.
  static void HostSet(TarvicOrvantis& p, int paramIdx, double plain) {
    const std::string id = std::to_string(paramIdx + 1);
    ASSERT_EQ(p.UpdateParameterNormalizedValue(id.c_str(), p.GetParam(paramIdx)->ToNormalized(plain)), AAX_SUCCESS);
  }

  static void SetBypass(TarvicOrvantis& p, bool on) {
    ASSERT_EQ(p.UpdateParameterNormalizedValue(p.GetMasterBypassParameter(), on ? 1.0 : 0.0), AAX_SUCCESS);
  }

  // One render call with in.size() main channels, from frame `offset` of each buffer;
  // sideChain (from the same offset) may be null.
  static void Render(TarvicOrvantis& p, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                     const float* sideChain, int nFrames, int offset = 0) {
    RenderCall(p, in, out, sideChain, nFrames, offset).Run();
  }

  // The buffers and context of one render call, made beforehand so that Run is all that
  // happens on the host's audio thread.
  class RenderCall {
  public:
    RenderCall(TarvicOrvantis& p, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
               const float* sideChain, int nFrames, int offset = 0) {
      const auto at = static_cast<size_t>(offset);
      for (auto& c : in) mIns.push_back(c.data() + at);
      for (auto& c : out) mOuts.push_back(c.data() + at);
      mContext.mInstance = &p;
      mContext.mInputs = mIns.data();
      mContext.mNumInputs = static_cast<int32_t>(mIns.size());
      mContext.mOutputs = mOuts.data();
      mContext.mNumOutputs = static_cast<int32_t>(mOuts.size());
      mContext.mSideChain = sideChain ? sideChain + at : nullptr;
      mContext.mBufferLength = nFrames;
      mContext.mTransport = &mTransport;
    }
    RenderCall(const RenderCall&) = delete;
    RenderCall& operator=(const RenderCall&) = delete;

    void Run() { iplug::AAX_CIPlugParameters::AlgorithmProcessFunction(mContext); }

  private:
    std::vector<const float*> mIns;
    std::vector<float*> mOuts;
    AAX_STransport mTransport;
    AAX_SRenderContext mContext;
  };

  static std::vector<float> Sine(int n, double freq, double amp, double rate = 48000.0) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(amp * std::sin(2.0 * M_PI * freq * i / rate));
    return s;
  }

  static iplug::IByteChunk StateOf(const TarvicOrvantis& p) {
    iplug::IByteChunk c;
    EXPECT_TRUE(p.SerializeState(c));
    return c;
  }

  aaxhost::RecordingController controller{48000.0};
  Instance plug;
};

} // namespace aaxtest
