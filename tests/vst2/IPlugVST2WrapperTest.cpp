// The VST2 wrapper in-process, under a minimal plug-in: what it calls on the plug-in for each
// host call and what it tells the host, through the effect record's function pointers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <algorithm>
#include <thread>
#include <vector>

#include "IPlugVST2.h"

using namespace iplug;

namespace {

struct Recorded {
  vst2::VstTimeInfo timeInfo{};
  bool giveTime = true;
  std::vector<int32_t> opcodes;
  int32_t lastIndex = -1;
  float lastOpt = 0.f;
  int Count(int32_t op) const {
    int n = 0;
    for (int32_t o : opcodes) n += o == op;
    return n;
  }
};
Recorded* gHost = nullptr;

intptr_t Callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, float opt) {
  if (!gHost) return 0;
  if (opcode == vst2::audioMasterGetTime) return gHost->giveTime ? reinterpret_cast<intptr_t>(&gHost->timeInfo) : 0;
  if (opcode == vst2::audioMasterGetProductString && ptr) std::strcpy(static_cast<char*>(ptr), "REAPER");
  gHost->opcodes.push_back(opcode);
  gHost->lastIndex = index;
  gHost->lastOpt = opt;
  return 0;
}

Config MiniConfig() {
  Config c;
  c.nParams = 3;
  c.nPresets = 2;
  c.channelIOStr = "2-2 2.2-2";
  c.pluginName = "Mini";
  c.uniqueID = MakeFourCC('M', 'i', 'n', 'i');
  c.vendorVersion = 0x00010203;
  return c;
}

class MiniPlug final : public IPlugVST2 {
public:
  explicit MiniPlug(const InstanceInfo& info) : IPlugVST2(info, MiniConfig()) {
    for (int i = 0; i < NParams(); ++i) GetParam(i)->DefineDouble("Gain", 0., -10., 10., 0.1);
    MakePresetFromNamedParams("One", 0);
    MakePresetFromNamedParams("Two", 0);
  }
  void OnParamChange(int, EParamSource source, int) override { ++changes[source]; }
  void OnProcessingReset() override { ++resets; }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    longestBlock = std::max(longestBlock, nFrames);
    tempo = TimeInfoTempo();
    playing = GetTimeInfo().mTransportIsRunning;
    if (latencyToReport >= 0) ReportLatency(latencyToReport.exchange(-1));
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] + inputs[2][i];
  }
  int changes[kNumParamSources] = {};
  int resets = 0;
  int longestBlock = 0;
  double tempo = 0.0;
  bool playing = false;
  std::atomic<int> latencyToReport{-1};
};

class VST2Wrapper : public ::testing::Test {
protected:
  void SetUp() override {
    gHost = &host;
    InstanceInfo info;
    info.mVSTHostCallback = reinterpret_cast<void*>(&Callback);
    info.mManualTimer = true;
    plug = new MiniPlug(info);
    e = plug->FinishEffectRecord();
  }
  void TearDown() override {
    if (e) Dispatch(vst2::effClose); // deletes the plug-in
    gHost = nullptr;
  }
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  }
  void Prepare(int block) {
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.f);
    Dispatch(vst2::effSetBlockSize, 0, block);
    Dispatch(vst2::effMainsChanged, 0, 1);
  }

  Recorded host;
  MiniPlug* plug = nullptr;
  vst2::AEffect* e = nullptr;
};

TEST_F(VST2Wrapper, RecordCarriesTheConfiguration) {
  EXPECT_EQ(e->numParams, 3);
  EXPECT_EQ(e->numPrograms, 2);
  EXPECT_EQ(e->numInputs, 4);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->uniqueID, MakeFourCC('M', 'i', 'n', 'i'));
  EXPECT_EQ(e->version, 10203);
  EXPECT_EQ(e->object, static_cast<IPlugVST2*>(plug));
}

TEST_F(VST2Wrapper, OpenPassesEveryParameterOnceAndIdentifiesTheHost) {
  Dispatch(vst2::effOpen);
  EXPECT_EQ(plug->changes[kReset], 3);
  EXPECT_EQ(plug->HostId(), kHostReaper);
}

// Resume resets too: what the host set while processing was off is in effect from the first
// block.
TEST_F(VST2Wrapper, RateBlockSizeSuspendAndResumeResetProcessing) {
  Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.f);
  EXPECT_EQ(plug->resets, 1);
  EXPECT_DOUBLE_EQ(plug->SampleRate(), 96000.0);
  Dispatch(vst2::effSetBlockSize, 0, 256);
  EXPECT_EQ(plug->resets, 2);
  EXPECT_EQ(plug->BlockSize(), 256);
  Dispatch(vst2::effMainsChanged, 0, 1);
  EXPECT_EQ(plug->resets, 3);
  Dispatch(vst2::effMainsChanged, 0, 1); // repeated while on: blocks may be running
  EXPECT_EQ(plug->resets, 3);
  Dispatch(vst2::effMainsChanged, 0, 0);
  EXPECT_EQ(plug->resets, 4);
  // Nonsense from a host changes nothing.
  Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, -1.f);
  Dispatch(vst2::effSetBlockSize, 0, 0);
  EXPECT_EQ(plug->resets, 4);
  EXPECT_EQ(plug->BlockSize(), 256);
}

TEST_F(VST2Wrapper, HostTempoAndTransportReachTheBlock) {
  Prepare(64);
  std::vector<float> in(64, 0.f), out(64);
  float* ins[4] = {in.data(), in.data(), in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  const struct { int32_t flags; double tempo; bool give; double expectTempo; bool expectPlaying; } cases[] = {
      {vst2::kVstTempoValid | vst2::kVstTransportPlaying, 133.0, true, 133.0, true},
      {vst2::kVstTempoValid, 90.0, true, 90.0, false},
      {vst2::kVstTransportPlaying, 90.0, true, 120.0, true}, // tempo not valid
      {vst2::kVstTempoValid, 90.0, false, 120.0, false},     // the host gives no time info
  };
  for (const auto& c : cases) {
    host.timeInfo.flags = c.flags;
    host.timeInfo.tempo = c.tempo;
    host.giveTime = c.give;
    e->processReplacing(e, ins, outs, 64);
    EXPECT_DOUBLE_EQ(plug->tempo, c.expectTempo);
    EXPECT_EQ(plug->playing, c.expectPlaying);
  }
}

TEST_F(VST2Wrapper, LatencyFromTheAudioThreadReachesTheHostWithItsNextConfigurationCall) {
  Prepare(32);
  std::vector<double> in(32, 0.0), out(32);
  double* ins[4] = {in.data(), in.data(), in.data(), in.data()};
  double* outs[2] = {out.data(), out.data()};
  plug->latencyToReport = 7;
  e->processDoubleReplacing(e, ins, outs, 32);
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 0);
  EXPECT_EQ(e->initialDelay, 7);
  Dispatch(vst2::effGetParamName, 0, 0, std::vector<char>(16).data()); // may come from any thread
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 0);
  Dispatch(vst2::effMainsChanged, 0, 1);
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 1);
  Dispatch(vst2::effMainsChanged, 0, 1);
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 1);
  // From any other thread (the timer's) the host hears at once.
  std::thread([&] { plug->ReportLatency(3); }).join();
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 2);
  EXPECT_EQ(e->initialDelay, 3);
  // The same latency again is no news.
  plug->ReportLatency(3);
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 2);
}

// Without configuration or idle calls (editor closed), the next timer tick passes on a latency
// reported from the audio thread.
TEST_F(VST2Wrapper, LatencyFromTheAudioThreadReachesTheHostWithTheNextTimerTick) {
  Prepare(32);
  std::vector<double> in(32, 0.0), out(32);
  double* ins[4] = {in.data(), in.data(), in.data(), in.data()};
  double* outs[2] = {out.data(), out.data()};
  plug->latencyToReport = 9;
  e->processDoubleReplacing(e, ins, outs, 32);
  EXPECT_EQ(e->initialDelay, 9);
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 0);
  plug->HandleUITimer();
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 1);
  plug->HandleUITimer();
  EXPECT_EQ(host.Count(vst2::audioMasterIOChanged), 1);
}

TEST_F(VST2Wrapper, EditorChangesAndPresetChangesAreToldToTheHost) {
  plug->BeginInformHostOfParamChangeFromUI(2);
  EXPECT_EQ(host.opcodes.back(), vst2::audioMasterBeginEdit);
  plug->SendParameterValueFromUI(2, 0.75);
  EXPECT_EQ(host.opcodes.back(), vst2::audioMasterAutomate);
  EXPECT_EQ(host.lastIndex, 2);
  EXPECT_FLOAT_EQ(host.lastOpt, 0.75f);
  plug->EndInformHostOfParamChangeFromUI(2);
  EXPECT_EQ(host.opcodes.back(), vst2::audioMasterEndEdit);
  plug->NotifyHostPresetChanged();
  EXPECT_EQ(host.opcodes.back(), vst2::audioMasterUpdateDisplay);
}

TEST_F(VST2Wrapper, RetiredAccumulatingProcessAddsToTheOutputs) {
  Prepare(16);
  std::vector<float> main(40, 0.25f), side(40, 0.5f), out0(40, 1.f), out1(40, 2.f);
  float* ins[4] = {main.data(), main.data(), side.data(), side.data()};
  float* outs[2] = {out0.data(), out1.data()};
  e->process(e, ins, outs, 40); // longer than the block size: processed in pieces
  for (int i = 0; i < 40; ++i) {
    EXPECT_FLOAT_EQ(out0[static_cast<size_t>(i)], 1.75f);
    EXPECT_FLOAT_EQ(out1[static_cast<size_t>(i)], 2.75f);
  }
}

// A host that never sends a block size still gets its blocks processed, longer ones in pieces.
TEST_F(VST2Wrapper, ProcessingBeforeABlockSizeUsesACapacityOfItsOwn) {
  for (const int frames : {8, IPlugVST2::kDefaultBlockSize, 3 * IPlugVST2::kDefaultBlockSize + 5}) {
    plug->longestBlock = 0;
    std::vector<float> in(static_cast<size_t>(frames), 0.25f), side(in.size(), 0.5f), out0(in.size()), out1(in.size());
    float* ins[4] = {in.data(), in.data(), side.data(), side.data()};
    float* outs[2] = {out0.data(), out1.data()};
    e->processReplacing(e, ins, outs, frames);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out0[i], 0.75f) << frames << " frames, at " << i;
    EXPECT_EQ(plug->longestBlock, std::min(frames, IPlugVST2::kDefaultBlockSize));
  }
}

// Rate, block size and pins sent while resumed: nothing changes beside the blocks; the next block
// takes them, with one reset, before it processes. A block size beyond the buffers goes through
// in pieces of what they hold until a suspend grows them; a value equal to the one in effect
// changes nothing.
TEST_F(VST2Wrapper, SettingsSentWhileResumedAreTakenByTheNextBlock) {
  Prepare(256);
  std::vector<float> in(1024, 0.25f), side(in.size(), 0.5f), out0(in.size()), out1(in.size());
  float* ins[4] = {in.data(), in.data(), side.data(), side.data()};
  float* outs[2] = {out0.data(), out1.data()};
  auto block = [&](int frames) {
    plug->longestBlock = 0;
    e->processReplacing(e, ins, outs, frames);
  };
  block(256);
  // The buffers hold the plug-in's own first capacity: they only grow.
  const int held = IPlugVST2::kDefaultBlockSize;

  struct Case {
    const char* sent;
    std::function<void()> send;
    int resets;       // by the next block
    double rate;      // in effect from it
    int maxBlock;     // the largest piece of a 1024-frame block from it
    float sidechain;  // what the sidechain pins add from it
  };
  const Case cases[] = {
      {"a rate", [&] { Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.f); }, 1, 96000.0, 256, 0.5f},
      {"the same rate", [&] { Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.f); }, 0, 96000.0, 256, 0.5f},
      {"a smaller block size", [&] { Dispatch(vst2::effSetBlockSize, 0, 128); }, 1, 96000.0, 128, 0.5f},
      {"a block size beyond the buffers", [&] { Dispatch(vst2::effSetBlockSize, 0, 4096); }, 1, 96000.0, held, 0.5f},
      {"sidechain pins disconnected",
       [&] {
         Dispatch(vst2::effConnectInput, 2, 0);
         Dispatch(vst2::effConnectInput, 3, 0);
       },
       1, 96000.0, held, 0.f},
      {"two rates, the last one holding",
       [&] {
         Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.f);
         Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.f);
       },
       1, 48000.0, held, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    const int resetsBefore = plug->resets;
    const double rateBefore = plug->SampleRate();
    c.send();
    EXPECT_EQ(plug->resets, resetsBefore) << "nothing beside the blocks";
    EXPECT_EQ(plug->SampleRate(), rateBefore);
    block(1024);
    EXPECT_EQ(plug->resets, resetsBefore + c.resets);
    EXPECT_EQ(plug->SampleRate(), c.rate);
    EXPECT_EQ(plug->longestBlock, c.maxBlock);
    EXPECT_EQ(out0[0], 0.25f + c.sidechain);
  }
  // The suspend takes the block size the buffers could not hold.
  Dispatch(vst2::effMainsChanged, 0, 0);
  EXPECT_EQ(plug->BlockSize(), 4096);
  Dispatch(vst2::effMainsChanged, 0, 1);
  block(1024);
  EXPECT_EQ(plug->longestBlock, 1024);
}

TEST_F(VST2Wrapper, NoEditorWithoutAGraphicsContext) {
  EXPECT_FALSE(e->flags & vst2::effFlagsHasEditor);
  vst2::ERect* rect = nullptr;
  EXPECT_EQ(Dispatch(vst2::effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(Dispatch(vst2::effEditOpen), 0);
  EXPECT_EQ(Dispatch(vst2::effEditIdle), 0);
  EXPECT_EQ(Dispatch(vst2::effEditClose), 0);
  plug->mCreateGraphics = [] { return static_cast<igraphics::IGraphics*>(nullptr); };
  e = plug->FinishEffectRecord();
  EXPECT_FALSE(e->flags & vst2::effFlagsHasEditor);
}

TEST_F(VST2Wrapper, ParametersOutsideTheRangeAreIgnored) {
  char buf[64] = "untouched";
  e->setParameter(e, 3, 0.5f);
  e->setParameter(e, -1, 0.5f);
  EXPECT_EQ(e->getParameter(e, 3), 0.f);
  EXPECT_EQ(Dispatch(vst2::effGetParamName, 3, 0, buf), 0);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(Dispatch(vst2::effString2Parameter, 0, 0, const_cast<char*>("5.5")), 1);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 5.5);
  EXPECT_EQ(Dispatch(vst2::effString2Parameter, 0, 0, const_cast<char*>("loud")), 0);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 5.5);
}

} // namespace
