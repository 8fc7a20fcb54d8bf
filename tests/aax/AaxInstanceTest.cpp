// An AAX instance driven the way an AAX host drives it: parameters by identifier, the state
// chunk, render calls with a one-channel side-chain, the master bypass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AaxInstanceFixture.h"
#include "EditorPresetChanges.h"

using iplug::IByteChunk;

namespace {

constexpr AAX_CTypeID kChunkID = AAX_FourCC('Q', 'z', 'd', 'w');

using aaxtest::AaxInstance;
using aaxtest::Instance;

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
  const size_t earlier = controller.Calls().size();
  plug->BeginInformHostOfParamChangeFromUI(kRatio);
  plug->SendParameterValueFromUI(kRatio, 0.5);
  plug->EndInformHostOfParamChangeFromUI(kRatio);
  double v = 0.0;
  ASSERT_EQ(plug->GetParameterNormalizedValue("4", &v), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(v, plug->GetParam(kRatio)->NormalizedValue());
  const auto all = controller.Calls();
  const std::vector<std::string> calls(all.begin() + static_cast<long>(earlier), all.end());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "TouchParameter(\"4\")");
  EXPECT_EQ(calls[1].rfind("SetParameterNormalizedValue(\"4\", ", 0), 0u);
  EXPECT_EQ(calls[2], "ReleaseParameter(\"4\")");
}

// The editor's preset recall (message 100) and preset-file load (message 101) change every value
// at once: the host's parameters follow, and a later host change moves only its own parameter.
TEST_F(AaxInstance, PresetRecalledOrLoadedInTheEditorReachesTheHostParameters) {
  const presetchange::EditorPresetChanges changes("aax");
  for (const presetchange::Case& c : changes.Cases()) {
    SCOPED_TRACE(c.what);
    HostSet(*plug, kThreshold, -2.0);
    HostSet(*plug, kRatio, 1.5);
    const int32_t changesBefore = plug->NumPlugInChanges();
    c.send(*plug);
    ASSERT_NE(plug->GetParam(kThreshold)->Value(), -2.0) << "the preset must change values";
    EXPECT_GT(plug->NumPlugInChanges(), changesBefore);
    for (int i = 0; i < kParamCount; ++i) {
      double v = -1.0;
      ASSERT_EQ(plug->GetParameterNormalizedValue(std::to_string(i + 1).c_str(), &v), AAX_SUCCESS);
      EXPECT_DOUBLE_EQ(v, plug->GetParam(i)->NormalizedValue()) << "param " << i;
    }
    const std::vector<double> recalled = presetchange::PlainValues(*plug);
    HostSet(*plug, kDryWet, 25.0);
    for (int i = 0; i < kParamCount; ++i) {
      if (i == kDryWet) continue;
      EXPECT_EQ(plug->GetParam(i)->Value(), recalled[static_cast<size_t>(i)]) << "param " << i;
    }
  }
}

// Without the start-up pass the engine would keep its construction placeholders until the host
// first moved a parameter. The initialisation's reset puts the default 4x in effect and tells
// the host its latency before any render call or timer tick.
TEST_F(AaxInstance, InitialisationPassesEveryParameterSoLatencyFollowsTheDefaultOversampling) {
  EXPECT_EQ(plug->OversamplingFactor(), 4);
  EXPECT_EQ(plug->Latency(), 5);
  EXPECT_EQ(controller.Latencies(), std::vector<int32_t>{5});
}

// A change that a render call takes (at its start, also for a block longer than the maximum)
// reaches the host with the next timer tick, not from the render call.
TEST_F(AaxInstance, LatencyChangedInARenderCallReachesTheHostWithTheNextTick) {
  HostSet(*plug, kOversample, 1); // "2x"
  const int n = iplug::IPlugAAX::kMaxBlockSize + 1;
  std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(n))), out = in;
  Render(*plug, in, out, nullptr, n);
  EXPECT_EQ(plug->Latency(), 4);
  EXPECT_EQ(controller.Latencies(), std::vector<int32_t>{5});
  plug->HandleUITimer();
  EXPECT_EQ(controller.Latencies(), (std::vector<int32_t>{5, 4}));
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

// A block longer than the maximum goes through whole, in pieces of at most the maximum, and
// leaves the maximum as it was (here: no oversampling, dry only, +6 dB input gain).
TEST_F(AaxInstance, BlockLongerThanTheMaximumIsProcessedWholeInPieces) {
  HostSet(*plug, kOversample, 0);
  HostSet(*plug, kDryWet, 0);
  HostSet(*plug, kInputGain, 6.0);
  ASSERT_EQ(plug->BlockSize(), iplug::IPlugAAX::kMaxBlockSize);

  const int n = 3 * iplug::IPlugAAX::kMaxBlockSize + 77;
  std::vector<std::vector<float>> in = {Sine(n, 440.0, 0.25), Sine(n, 660.0, 0.25)};
  std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n), 9.0f));
  Render(*plug, in, out, nullptr, n);

  EXPECT_EQ(plug->BlockSize(), iplug::IPlugAAX::kMaxBlockSize);
  EXPECT_EQ(plug->mMixLength, iplug::IPlugAAX::kMaxBlockSize) << "the pieces ran with the maximum";
  const double gain = std::exp(6.0 * 0.1151292546497);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(out[c][i], in[c][i] * gain, 1e-6) << "channel " << c << " frame " << i;
}

// A render call split into pieces gives the output of an instance set up for the whole call
// beforehand, bit for bit, at every oversampling factor and over two calls in a row.
TEST_F(AaxInstance, SplitRenderEqualsAnInstanceSetUpForTheWholeCall) {
  constexpr int kMax = iplug::IPlugAAX::kMaxBlockSize;
  for (int length : {kMax + 1, 2 * kMax + 5, 4 * kMax}) {
    for (double mode : {0.0, 1.0}) {  // "Sync to DAW", "Manual"
      for (int setting : {0, 1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "length " << length << " mode " << mode << " setting " << setting);
        aaxhost::RecordingController hosts[2];
        Instance split = MakeInstance(hosts[0]), whole = MakeInstance(hosts[1]);
        for (TarvicOrvantis* p : {split.get(), whole.get()}) {
          HostSet(*p, kTempoMode, mode);
          HostSet(*p, kThreshold, -30.0);
          HostSet(*p, kRatio, 8.0);
          HostSet(*p, kAttack, 6);
          HostSet(*p, kOversample, setting);
        }
        whole->SetBlockSize(length);
        whole->OnProcessingReset();

        const int n = 2 * length;
        std::vector<std::vector<float>> in = {Sine(n, 100.0, 0.9), Sine(n, 150.0, 0.9)};
        std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n)));
        auto expected = out;
        for (int start = 0; start < n; start += length) {
          Render(*split, in, out, nullptr, length, start);
          Render(*whole, in, expected, nullptr, length, start);
        }
        EXPECT_EQ(split->BlockSize(), kMax);
        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(out[ch][i], expected[ch][i]) << "channel " << ch << " frame " << i;
            energy += out[ch][i] * out[ch][i];
          }
        EXPECT_GT(energy, 1.0);
      }
    }
  }
}

// The side-chain arrives as one channel; both detector channels must hear it.
TEST_F(AaxInstance, OneChannelSideChainReducesBothUnlinkedChannelsAlike) {
  HostSet(*plug, kOversample, 0);
  HostSet(*plug, kSidechain, 1);   // "External"
  HostSet(*plug, kUnlinkLR, 1);
  HostSet(*plug, kThreshold, -40.0);
  HostSet(*plug, kRatio, 20.0);
  HostSet(*plug, kAttack, 6);      // "1/64": a fast attack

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
  const int n = 300;
  std::vector<std::vector<float>> in = {Sine(n, 440.0, 0.5)};
  std::vector<std::vector<float>> out(1, std::vector<float>(static_cast<size_t>(n)));
  Render(*plug, in, out, nullptr, n);
  EXPECT_EQ(plug->ConnectedChannelCount(iplug::kOutput), 1);
  const double gain = std::exp(-6.0 * 0.1151292546497);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(out[0][i], in[0][i] * gain, 1e-6) << i;
}

} // namespace
