// An AAX instance driven the way an AAX host drives it: parameters by identifier, the state
// chunk, render calls with a one-channel side-chain, the master bypass.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AAXRecordingHost.h"
#include "TarvicOrvantis.h"

using iplug::IByteChunk;

namespace {

struct Releaser {
  void operator()(TarvicOrvantis* p) const { p->Release(); }
};
using Instance = std::unique_ptr<TarvicOrvantis, Releaser>;

constexpr AAX_CTypeID kChunkID = AAX_FourCC('Q', 'z', 'd', 'w');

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

  // One render call with nCh main channels; sideChain may be null.
  static void Render(TarvicOrvantis& p, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                     const float* sideChain, int nFrames) {
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (auto& c : in) ins.push_back(c.data());
    for (auto& c : out) outs.push_back(c.data());
    AAX_STransport transport;
    AAX_SRenderContext ctx;
    ctx.mInstance = &p;
    ctx.mInputs = ins.data();
    ctx.mNumInputs = static_cast<int32_t>(ins.size());
    ctx.mOutputs = outs.data();
    ctx.mNumOutputs = static_cast<int32_t>(outs.size());
    ctx.mSideChain = sideChain;
    ctx.mBufferLength = nFrames;
    ctx.mTransport = &transport;
    iplug::AAX_CIPlugParameters::AlgorithmProcessFunction(ctx);
  }

  static std::vector<float> Sine(int n, double freq, double amp, double rate = 48000.0) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<float>(amp * std::sin(2.0 * M_PI * freq * i / rate));
    return s;
  }

  static IByteChunk StateOf(const TarvicOrvantis& p) {
    IByteChunk c;
    EXPECT_TRUE(p.SerializeState(c));
    return c;
  }

  aaxhost::RecordingController controller{48000.0};
  Instance plug;
};

// ---- Parameters ---------------------------------------------------------------------------------

TEST_F(AaxInstance, HostSeesParametersOneToNineteenAndTheMasterBypass) {
  ASSERT_EQ(plug->GetNumberOfParameters(), kParamCount + 1);
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(std::string(plug->GetParameterID(i)), std::to_string(i + 1));
    EXPECT_STREQ(plug->GetParameterName(i), plug->GetParam(i)->Name());
  }
  EXPECT_STREQ(plug->GetParameterID(kParamCount), "MasterBypassID");
  EXPECT_STREQ(plug->GetMasterBypassParameter(), "MasterBypassID");

  HostSet(*plug, kThreshold, -30.0);
  EXPECT_DOUBLE_EQ(plug->GetParam(kThreshold)->Value(), -30.0);
  double v = -1.0;
  ASSERT_EQ(plug->GetParameterNormalizedValue("3", &v), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(v, 0.5);

  for (const char* bad : {"0", "20", "x", ""})
    EXPECT_EQ(plug->UpdateParameterNormalizedValue(bad, 0.5), AAX_ERROR_INVALID_PARAMETER_ID) << bad;
  EXPECT_EQ(plug->UpdateParameterNormalizedValue(nullptr, 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F(AaxInstance, EditorChangesReachTheHostUnderTheirIdentifier) {
  plug->BeginInformHostOfParamChangeFromUI(kRatio);
  plug->SendParameterValueFromUI(kRatio, 0.5);
  plug->EndInformHostOfParamChangeFromUI(kRatio);
  double v = 0.0;
  ASSERT_EQ(plug->GetParameterNormalizedValue("4", &v), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(v, plug->GetParam(kRatio)->NormalizedValue());
  const auto calls = controller.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "TouchParameter(\"4\")");
  EXPECT_EQ(calls[1].rfind("SetParameterNormalizedValue(\"4\", ", 0), 0u);
  EXPECT_EQ(calls[2], "ReleaseParameter(\"4\")");
}

// The editor's preset recall (message 100) and preset-file load (message 101) change every value
// at once: the host's parameters follow, and a later host change moves only its own parameter.
TEST_F(AaxInstance, PresetRecalledOrLoadedInTheEditorReachesTheHostParameters) {
  // A name no other run shares: the temporary folder is common to every test process.
  const std::string file = ::testing::TempDir() + "aax-preset-change-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                           std::to_string(reinterpret_cast<uintptr_t>(this)) + ".fxp";
  {
    Instance writer = MakeInstance(controller);
    ASSERT_TRUE(writer->RecallPreset(14));
    ASSERT_TRUE(writer->SavePresetFile(file.c_str()));
  }
  struct Case {
    const char* what;
    int32_t tag;
    std::vector<char> data;
  };
  const int32_t preset = 1;
  const char* idx = reinterpret_cast<const char*>(&preset);
  const Case cases[] = {
      {"message 100, preset 1", kMsgRestorePreset, std::vector<char>(idx, idx + sizeof preset)},
      {"message 101, a preset file", kMsgLoadPresetFile, std::vector<char>(file.c_str(), file.c_str() + file.size() + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostSet(*plug, kThreshold, -2.0);
    HostSet(*plug, kRatio, 1.5);
    const int32_t changesBefore = plug->NumPlugInChanges();
    plug->SendMessageToProcessor(c.tag, 0, static_cast<int>(c.data.size()), c.data.data());
    ASSERT_NE(plug->GetParam(kThreshold)->Value(), -2.0) << "the preset must change values";
    EXPECT_GT(plug->NumPlugInChanges(), changesBefore);
    std::vector<double> recalled;
    for (int i = 0; i < kParamCount; ++i) {
      double v = -1.0;
      ASSERT_EQ(plug->GetParameterNormalizedValue(std::to_string(i + 1).c_str(), &v), AAX_SUCCESS);
      EXPECT_DOUBLE_EQ(v, plug->GetParam(i)->NormalizedValue()) << "param " << i;
      recalled.push_back(plug->GetParam(i)->Value());
    }
    HostSet(*plug, kDryWet, 25.0);
    for (int i = 0; i < kParamCount; ++i) {
      if (i == kDryWet) continue;
      EXPECT_EQ(plug->GetParam(i)->Value(), recalled[static_cast<size_t>(i)]) << "param " << i;
    }
  }
  std::remove(file.c_str());
}

// Without the start-up pass the 4x default would run with latency 0 reported and the engine
// would keep its construction placeholders until the host first moved a parameter.
TEST_F(AaxInstance, InitialisationPassesEveryParameterSoLatencyFollowsTheDefaultOversampling) {
  EXPECT_TRUE(plug->mOversamplingChangePending.load());
  plug->HandleUITimer();
  EXPECT_EQ(plug->OversamplingFactor(), 4);
  EXPECT_EQ(plug->Latency(), 5);
  ASSERT_FALSE(controller.Latencies().empty());
  EXPECT_EQ(controller.Latencies().back(), 5);
}

// ---- State chunk ----------------------------------------------------------------------------------

TEST_F(AaxInstance, OneChunkUnderThePluginCodeOtherIndicesAndIdsAreRefused) {
  int32_t n = 0;
  ASSERT_EQ(plug->GetNumberOfChunks(&n), AAX_SUCCESS);
  EXPECT_EQ(n, 1);
  AAX_CTypeID id = 1;
  ASSERT_EQ(plug->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kChunkID);
  for (int32_t index : {1, -1}) {
    id = 1;
    EXPECT_EQ(plug->GetChunkIDFromIndex(index, &id), -20006);
    EXPECT_EQ(id, 0u);
  }

  uint32_t size = 99;
  EXPECT_EQ(plug->GetChunkSize(0, &size), -20007);
  EXPECT_EQ(size, 0u);
  std::vector<char> buf(4096);
  AAX_SPlugInChunk chunk;
  chunk.fSize = static_cast<int32_t>(buf.size());
  chunk.fData = buf.data();
  EXPECT_EQ(plug->GetChunk(0, &chunk), -20007);

  // A set under ID 0 changes nothing, even with a valid state in it.
  HostSet(*plug, kRatio, 7.0);
  Instance other = MakeInstance(controller);
  const IByteChunk otherState = StateOf(*other);
  AAX_SPlugInChunk foreign;
  foreign.fSize = otherState.Size();
  foreign.fData = const_cast<uint8_t*>(otherState.GetData());
  EXPECT_EQ(plug->SetChunk(0, &foreign), -20007);
  EXPECT_DOUBLE_EQ(plug->GetParam(kRatio)->Value(), 7.0);
  EXPECT_EQ(plug->NumPlugInChanges(), 0);
}

TEST_F(AaxInstance, ChunkOfADefaultInstanceIsItsStateAndRoundTripsIntoAnotherInstance) {
  uint32_t size = 0;
  ASSERT_EQ(plug->GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  EXPECT_EQ(size, 722u);
  const IByteChunk state = StateOf(*plug);
  std::vector<uint8_t> buf(size);
  AAX_SPlugInChunk chunk;
  chunk.fChunkID = kChunkID;
  chunk.fSize = static_cast<int32_t>(size);
  chunk.fData = buf.data();
  ASSERT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_SUCCESS);
  ASSERT_EQ(chunk.fSize, state.Size());
  EXPECT_EQ(std::memcmp(buf.data(), state.GetData(), buf.size()), 0) << "nothing before or after the state";

  // Changed values travel to a second instance, its host-side parameters included.
  HostSet(*plug, kThreshold, -24.5);
  HostSet(*plug, kOversample, 1);
  HostSet(*plug, kTempoMode, 1);
  ASSERT_EQ(plug->GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  buf.assign(size, 0);
  chunk.fSize = static_cast<int32_t>(size);
  chunk.fData = buf.data();
  ASSERT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_SUCCESS);

  aaxhost::RecordingController otherHost;
  Instance other = MakeInstance(otherHost);
  ASSERT_EQ(other->SetChunk(kChunkID, &chunk), AAX_SUCCESS);
  EXPECT_EQ(other->NumPlugInChanges(), 1);
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_DOUBLE_EQ(other->GetParam(i)->Value(), plug->GetParam(i)->Value()) << i;
    double hostValue = -1.0;
    other->GetParameterNormalizedValue(std::to_string(i + 1).c_str(), &hostValue);
    EXPECT_DOUBLE_EQ(hostValue, plug->GetParam(i)->NormalizedValue()) << i;
  }
  AAX_CBoolean equal = 0;
  ASSERT_EQ(other->CompareActiveChunk(&chunk, &equal), AAX_SUCCESS);
  EXPECT_EQ(equal, 1);
}

// The host asks for the size, then for the data; the state's length depends on the values,
// which may change in between.
TEST_F(AaxInstance, ChunkDataIsTheStateWhoseSizeWasReportedAndNeverOverrunsTheHostBuffer) {
  uint32_t size = 0;
  ASSERT_EQ(plug->GetChunkSize(kChunkID, &size), AAX_SUCCESS);
  const IByteChunk measured = StateOf(*plug);
  HostSet(*plug, kThreshold, -33.3);  // "0" becomes "-33.3...": a longer state
  ASSERT_GT(StateOf(*plug).Size(), measured.Size());

  constexpr uint8_t kGuard = 0xA5;
  std::vector<uint8_t> buf(size + 64, kGuard);
  AAX_SPlugInChunk chunk;
  chunk.fSize = static_cast<int32_t>(size);
  chunk.fData = buf.data();
  ASSERT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_SUCCESS);
  EXPECT_EQ(chunk.fSize, static_cast<int32_t>(size));
  EXPECT_EQ(std::memcmp(buf.data(), measured.GetData(), size), 0);
  for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "written past the reported size at " << i;

  // Without a size call, or with less room than the state needs, nothing is written.
  buf.assign(buf.size(), kGuard);
  chunk.fSize = static_cast<int32_t>(size);  // the longer current state does not fit
  EXPECT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_ERROR_INVALID_ARGUMENT);
  for (uint8_t b : buf) ASSERT_EQ(b, kGuard);
  chunk.fSize = -1;
  EXPECT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_ERROR_INVALID_ARGUMENT);
  chunk.fSize = static_cast<int32_t>(buf.size());
  chunk.fData = nullptr;
  EXPECT_EQ(plug->GetChunk(kChunkID, &chunk), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(plug->GetChunk(kChunkID, nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST_F(AaxInstance, SetChunkRefusesBrokenRecordsAndChangesNothing) {
  HostSet(*plug, kRatio, 5.0);
  const IByteChunk before = StateOf(*plug);
  IByteChunk valid;
  {
    Instance other = MakeInstance(controller);
    valid = StateOf(*other);
  }
  uint8_t garbage[] = {1, 2, 3};

  struct Case {
    const char* what;
    int32_t size;
    void* data;
    AAX_Result result;
  } const cases[] = {
      {"negative size", -4, valid.GetData(), AAX_ERROR_INVALID_ARGUMENT},
      {"null data", valid.Size(), nullptr, AAX_ERROR_NULL_OBJECT},
      {"not a state", 3, garbage, AAX_ERROR_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AAX_SPlugInChunk chunk;
    chunk.fChunkID = kChunkID;
    chunk.fSize = c.size;
    chunk.fData = c.data;
    EXPECT_EQ(plug->SetChunk(kChunkID, &chunk), c.result);
    const IByteChunk after = StateOf(*plug);
    ASSERT_EQ(after.Size(), before.Size());
    EXPECT_EQ(std::memcmp(after.GetData(), before.GetData(), static_cast<size_t>(before.Size())), 0);
  }
  EXPECT_EQ(plug->SetChunk(kChunkID, nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST_F(AaxInstance, CompareActiveChunkTellsWhetherTheRecordIsTheCurrentState) {
  IByteChunk state = StateOf(*plug);
  AAX_SPlugInChunk chunk;
  chunk.fChunkID = kChunkID;
  chunk.fSize = state.Size();
  chunk.fData = state.GetData();
  AAX_CBoolean equal = 0;
  ASSERT_EQ(plug->CompareActiveChunk(&chunk, &equal), AAX_SUCCESS);
  EXPECT_EQ(equal, 1);

  HostSet(*plug, kKnee, 0.25);
  ASSERT_EQ(plug->CompareActiveChunk(&chunk, &equal), AAX_SUCCESS);
  EXPECT_EQ(equal, 0);

  chunk.fChunkID = 0;  // not ours: counts as equal
  ASSERT_EQ(plug->CompareActiveChunk(&chunk, &equal), AAX_SUCCESS);
  EXPECT_EQ(equal, 1);
}

// ---- Audio ----------------------------------------------------------------------------------------

// A block longer than the maximum raises the maximum and resets processing first; every frame
// of it is processed (here: no oversampling, dry only, +6 dB input gain).
TEST_F(AaxInstance, BlockLongerThanTheMaximumIsProcessedWholeAfterItsReset) {
  HostSet(*plug, kOversample, 0);
  HostSet(*plug, kDryWet, 0);
  HostSet(*plug, kInputGain, 6.0);
  plug->HandleUITimer();
  ASSERT_EQ(plug->BlockSize(), iplug::IPlugAAX::kDefaultBlockSize);

  const int n = 3 * iplug::IPlugAAX::kDefaultBlockSize + 77;
  std::vector<std::vector<float>> in = {Sine(n, 440.0, 0.25), Sine(n, 660.0, 0.25)};
  std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n), 9.0f));
  Render(*plug, in, out, nullptr, n);

  EXPECT_EQ(plug->BlockSize(), n);
  EXPECT_EQ(plug->mMixLength, n) << "the block ran with the new maximum";
  const double gain = std::exp(6.0 * 0.1151292546497);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(out[c][i], in[c][i] * gain, 1e-6) << "channel " << c << " frame " << i;
}

// At 4x the block after the reset must match an instance that had that maximum all along.
TEST_F(AaxInstance, OversampledBlockAfterTheResetMatchesAnInstanceSetUpForIt) {
  const int n = 2 * iplug::IPlugAAX::kDefaultBlockSize + 5;
  HostSet(*plug, kThreshold, -30.0);
  HostSet(*plug, kRatio, 8.0);
  plug->HandleUITimer();

  aaxhost::RecordingController otherHost;
  Instance reference = MakeInstance(otherHost);
  HostSet(*reference, kThreshold, -30.0);
  HostSet(*reference, kRatio, 8.0);
  reference->HandleUITimer();
  reference->SetBlockSize(n);
  reference->OnProcessingReset();

  std::vector<std::vector<float>> in = {Sine(n, 100.0, 0.9), Sine(n, 150.0, 0.9)};
  auto in2 = in;
  std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n)));
  auto expected = out;
  Render(*plug, in, out, nullptr, n);
  Render(*reference, in2, expected, nullptr, n);
  double energy = 0.0;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(out[c][i], expected[c][i]) << "channel " << c << " frame " << i;
      energy += out[c][i] * out[c][i];
    }
  EXPECT_GT(energy, 1.0);
}

// The side-chain arrives as one channel; both detector channels must hear it.
TEST_F(AaxInstance, OneChannelSideChainReducesBothUnlinkedChannelsAlike) {
  HostSet(*plug, kOversample, 0);
  HostSet(*plug, kSidechain, 1);   // "External"
  HostSet(*plug, kUnlinkLR, 1);
  HostSet(*plug, kThreshold, -40.0);
  HostSet(*plug, kRatio, 20.0);
  HostSet(*plug, kAttack, 6);      // "1/64": a fast attack
  plug->HandleUITimer();

  const int n = 512;
  const std::vector<float> key = Sine(n, 1000.0, 0.9);
  double peak[2] = {0.0, 0.0};
  for (int block = 0; block < 40; ++block) {
    std::vector<std::vector<float>> in = {Sine(n, 300.0, 0.1), Sine(n, 300.0, 0.1)};
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n)));
    Render(*plug, in, out, key.data(), n);
    if (block == 39)
      for (int c = 0; c < 2; ++c)
        for (float s : out[c]) peak[c] = std::max(peak[c], static_cast<double>(std::fabs(s)));
  }
  EXPECT_LT(peak[0], 0.05) << "the loud key must pull the left channel down";
  EXPECT_NEAR(peak[1], peak[0], 1e-3) << "the right channel hears the same key";
  EXPECT_NEAR(plug->Compressor().GainReductionDb(1), plug->Compressor().GainReductionDb(0), 1e-6);
}

TEST_F(AaxInstance, MasterBypassPassesTheInputDelayedByTheReportedLatency) {
  plug->HandleUITimer();
  ASSERT_EQ(plug->Latency(), 5);
  SetBypass(*plug, true);
  EXPECT_TRUE(plug->IsBypassed());

  const int n = 256;
  // In-place, as hosts may render: input and output are the same buffers.
  std::vector<std::vector<float>> first = {Sine(n, 440.0, 0.5), Sine(n, 220.0, 0.5)};
  const auto original = first;
  Render(*plug, first, first, nullptr, n);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(first[c][i], i < 5 ? 0.0f : original[c][i - 5]) << "channel " << c << " frame " << i;

  // The delay continues across blocks, and the mono configuration bypasses its one channel.
  std::vector<std::vector<float>> mono = {Sine(n, 440.0, 0.5)};
  std::vector<std::vector<float>> monoOut(1, std::vector<float>(static_cast<size_t>(n)));
  Render(*plug, mono, monoOut, nullptr, n);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(monoOut[0][i], original[0][n - 5 + i]);
  for (int i = 5; i < n; ++i) ASSERT_EQ(monoOut[0][i], mono[0][i - 5]);

  SetBypass(*plug, false);
  EXPECT_FALSE(plug->IsBypassed());
}

TEST_F(AaxInstance, MonoConfigurationProcessesItsOneChannel) {
  HostSet(*plug, kOversample, 0);
  HostSet(*plug, kDryWet, 0);
  HostSet(*plug, kInputGain, -6.0);
  plug->HandleUITimer();
  const int n = 300;
  std::vector<std::vector<float>> in = {Sine(n, 440.0, 0.5)};
  std::vector<std::vector<float>> out(1, std::vector<float>(static_cast<size_t>(n)));
  Render(*plug, in, out, nullptr, n);
  EXPECT_EQ(plug->ConnectedChannelCount(iplug::kOutput), 1);
  const double gain = std::exp(-6.0 * 0.1151292546497);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(out[0][i], in[0][i] * gain, 1e-6) << i;
}

} // namespace
