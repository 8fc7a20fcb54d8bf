// Presets recalled or loaded from the editor, seen from a VST2 host: the plug-in (compiled into
// this test on its VST2 base) is driven through its effect record by a host that shows the
// parameter values and the current program and refreshes them when the plug-in asks it to
// (audioMasterUpdateDisplay), and by the editor's messages to the processor.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TarvicOrvantis.h"
#include "EditorPresetChanges.h"
#include "HostThreads.h"
#include "TestTempFiles.h"

using namespace iplug;

namespace {

// What the host shows: every value and the current program, read at start-up, one value again
// per audioMasterAutomate, everything again per audioMasterUpdateDisplay.
struct HostDisplay {
  vst2::AEffect* effect = nullptr;
  std::vector<float> values;
  intptr_t program = -1;
  std::string programName;
  int updates = 0;

  void ReadAll() {
    values.clear();
    for (int32_t i = 0; i < effect->numParams; ++i) values.push_back(effect->getParameter(effect, i));
    program = effect->dispatcher(effect, vst2::effGetProgram, 0, 0, nullptr, 0.f);
    char name[vst2::kVstMaxProgNameLen + 8] = {};
    effect->dispatcher(effect, vst2::effGetProgramName, 0, 0, name, 0.f);
    programName = name;
  }
};
HostDisplay* gDisplay = nullptr;

intptr_t Callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (!gDisplay || !gDisplay->effect) return 0;
  switch (opcode) {
    case vst2::audioMasterVersion: return vst2::kVstVersion;
    case vst2::audioMasterAutomate:
      if (index >= 0 && static_cast<size_t>(index) < gDisplay->values.size()) gDisplay->values[static_cast<size_t>(index)] = opt;
      return 0;
    case vst2::audioMasterUpdateDisplay:
      ++gDisplay->updates;
      gDisplay->ReadAll();
      return 1;
    default: return 0;
  }
}

class Vst2PresetChange : public ::testing::Test {
protected:
  void SetUp() override {
    gDisplay = &display;
    InstanceInfo info;
    info.mVSTHostCallback = reinterpret_cast<void*>(&Callback);
    info.mManualTimer = true;
    plug = new TarvicOrvantis(info);
    e = plug->FinishEffectRecord();
    display.effect = e;
    Dispatch(vst2::effOpen);
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.f);
    Dispatch(vst2::effSetBlockSize, 0, 512);
    Dispatch(vst2::effMainsChanged, 0, 1);
    display.ReadAll();
  }
  void TearDown() override {
    Dispatch(vst2::effMainsChanged, 0, 0);
    Dispatch(vst2::effClose); // deletes the plug-in
    gDisplay = nullptr;
  }
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  }

  HostDisplay display;
  TarvicOrvantis* plug = nullptr;
  vst2::AEffect* e = nullptr;
};

TEST_F(Vst2PresetChange, HostLearnsEveryValueAndTheProgramOfAPresetRecalledOrLoadedInTheEditor) {
  const presetchange::EditorPresetChanges changes("vst2");
  for (const presetchange::Case& c : changes.Cases()) {
    SCOPED_TRACE(c.what);
    // Start from values that differ from the presets' in "Threshold" and "Ratio".
    e->setParameter(e, kThreshold, 0.95f);
    e->setParameter(e, kRatio, 0.05f);
    display.ReadAll();
    const intptr_t programBefore = display.program;
    display.updates = 0;

    c.send(*plug);

    EXPECT_GE(display.updates, 1) << "the host was not asked to update its display";
    for (int i = 0; i < kParamCount; ++i)
      EXPECT_FLOAT_EQ(display.values[static_cast<size_t>(i)], static_cast<float>(plug->GetParam(i)->NormalizedValue()))
          << "param " << i;
    const intptr_t program = c.program >= 0 ? c.program : programBefore;
    EXPECT_EQ(display.program, program);
    EXPECT_EQ(display.programName, std::string(plug->PresetName(static_cast<int>(program))).substr(0, vst2::kVstMaxProgNameLen - 1));

    // Later the host changes "Dry/Wet": only "Dry/Wet" moves.
    const std::vector<double> recalled = presetchange::PlainValues(*plug);
    e->setParameter(e, kDryWet, 0.25f);
    for (int i = 0; i < kParamCount; ++i) {
      if (i == kDryWet) continue;
      EXPECT_EQ(plug->GetParam(i)->Value(), recalled[static_cast<size_t>(i)]) << "param " << i;
    }
    EXPECT_NEAR(plug->GetParam(kDryWet)->NormalizedValue(), 0.25, 1e-6);
  }
}

// The editor's preset file ("Manual" at 90 BPM) loaded while blocks run on the audio thread in
// "Detect" or "Sync to DAW", each writing its tempo back into "Tempo": afterwards the instance
// and its current slot hold the file's values, whatever the blocks running beside the load wrote.
TEST_F(Vst2PresetChange, APresetFileLoadedWhileBlocksRunHoldsItsValuesInTheInstanceAndItsSlot) {
  constexpr int kLoads = 300;
  const std::string file = testfiles::TempPath("vst2-manual-90.fxp").string();
  {
    InstanceInfo info;
    info.mManualTimer = true;
    TarvicOrvantis writer(info);
    writer.GetParam(kTempoMode)->Set(kTempoModeManual);
    writer.GetParam(kTempo)->Set(90.0);
    ASSERT_TRUE(writer.SavePresetFile(file.c_str()));
  }
  const auto load = [&] { plug->SendMessageToProcessor(kMsgLoadPresetFile, 0, static_cast<int>(file.size() + 1), file.c_str()); };

  for (const int block : {64, 2048}) {
    for (const TempoMode mode : {kTempoModeDetect, kTempoModeSync}) {
      SCOPED_TRACE("blocks of " + std::to_string(block) + (mode == kTempoModeDetect ? ", Detect" : ", Sync to DAW"));
      Dispatch(vst2::effMainsChanged, 0, 0);
      Dispatch(vst2::effSetBlockSize, 0, block);
      Dispatch(vst2::effMainsChanged, 0, 1);
      // A tone with a beat every 24000 frames, on every input.
      std::vector<std::vector<double>> in(static_cast<size_t>(e->numInputs), std::vector<double>(static_cast<size_t>(block)));
      std::vector<std::vector<double>> out(static_cast<size_t>(e->numOutputs), std::vector<double>(static_cast<size_t>(block)));
      std::vector<double*> ip, op;
      for (auto& c : in) ip.push_back(c.data());
      for (auto& c : out) op.push_back(c.data());
      int lost = 0, slotsOff = 0;
      {
        hostthreads::RunningBlocks blocks([&](long k) {
          for (auto& c : in)
            for (int i = 0; i < block; ++i) {
              const long frame = k * block + i;
              c[static_cast<size_t>(i)] = (frame % 24000 < 2000 ? 0.8 : 0.05) * std::sin(0.0144 * static_cast<double>(frame));
            }
          e->processDoubleReplacing(e, ip.data(), op.data(), block);
        });
        for (int i = 0; i < kLoads; ++i) {
          e->setParameter(e, kTempoMode, static_cast<float>(mode) / 2.f);
          const auto start = std::chrono::steady_clock::now();
          blocks.WaitBlocks(3); // blocks in the mode, writing their tempo back
          // The loads begin at every eighth of a block's time after a block ends, in turn.
          const auto now = std::chrono::steady_clock::now();
          const auto until = now + (now - start) / 3 * (i % 8) / 8;
          while (std::chrono::steady_clock::now() < until) {
          }
          load();
          blocks.WaitBlocks(2);
          if (plug->GetParam(kTempo)->Value() != 90.0 || plug->GetParam(kTempoMode)->Value() != kTempoModeManual) ++lost;
          // The slot holds exactly the state the instance is in.
          IByteChunk live;
          plug->SerializeState(live);
          const IByteChunk& slot = plug->GetPreset(plug->GetCurrentPresetIdx())->mChunk;
          if (slot.Size() != live.Size() || std::memcmp(slot.GetData(), live.GetData(), static_cast<size_t>(live.Size())) != 0)
            ++slotsOff;
        }
      }
      EXPECT_EQ(lost, 0) << "loads of " << kLoads << " whose tempo or mode did not hold";
      EXPECT_EQ(slotsOff, 0) << "loads of " << kLoads << " after which the current slot held other values";
    }
  }
  std::remove(file.c_str());
}

} // namespace
