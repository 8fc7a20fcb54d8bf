// The plug-in object as constructed: its parameter table, its preset slots and its state
// before the host has configured anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginHarness.h"

using iplug::IParam;

namespace {

// One expected parameter. Here `texts` is empty for continuous parameters and holds one label per
// integer step for enums and bools.
struct ParamRow {
  int index;
  const char* name;
  IParam::EParamType type;
  double defaultValue, min, max, step;
  const char* label;
  int flags;
  int precision;
  std::vector<const char*> texts;
};

// The labels for Attack and Release values 0..9.
const std::vector<const char*> kDivisions = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/256", "1/512"};
// The labels for the modifier values 0..2.
const std::vector<const char*> kModifiers = {"N", "D", "T"};
// The labels for the boolean parameters, with 0 as "off".
const std::vector<const char*> kOffOn = {"off", "on"};

// Rows are looked up by `index`, so their order need not follow the parameter indices. The count
// check in the first test keeps one row per parameter.
const ParamRow kParamTable[] = {
    {kInputGain, "Input Gain", IParam::kTypeDouble, 0, -30, 30, 0.1, "dB", 0, 1, {}},
    {kOutputGain, "Output Gain", IParam::kTypeDouble, 0, -30, 30, 0.1, "dB", 0, 1, {}},
    {kThreshold, "Threshold", IParam::kTypeDouble, 0, -60, 0, 0.1, "dB", 0, 1, {}},
    {kRatio, "Ratio", IParam::kTypeDouble, 1, 1, 20, 0.1, "", 0, 1, {}},
    {kAttack, "Attack", IParam::kTypeEnum, 2, 0, 9, 1, "", 2, 0, kDivisions},
    {kAttackMod, "Attack mod.", IParam::kTypeEnum, 0, 0, 2, 1, "", 2, 0, kModifiers},
    {kRelease, "Release", IParam::kTypeEnum, 2, 0, 9, 1, "", 2, 0, kDivisions},
    {kReleaseMod, "Release mod.", IParam::kTypeEnum, 0, 0, 2, 1, "", 2, 0, kModifiers},
    {kKnee, "Knee", IParam::kTypeDouble, 0.5, 0, 1, 0.01, "", 0, 2, {}},
    {kFeedbackCompressor, "Feedback Compressor", IParam::kTypeBool, 0, 0, 1, 1, "", 2, 0, kOffOn},
    {kRms, "RMS", IParam::kTypeBool, 0, 0, 1, 1, "", 2, 0, kOffOn},
    {kTempoMultiplier, "Tempo Multiplier", IParam::kTypeEnum, 1, 0, 2, 1, "", 2, 0, {"0.5", "1", "2"}},
    {kSidechain, "Sidechain", IParam::kTypeEnum, 0, 0, 1, 1, "", 2, 0, {"Internal", "External"}},
    {kSidechainFilterFrequency, "Sidechain filter frequency", IParam::kTypeDouble, 20, 20, 1000, 1, "Hz", 0, 0, {}},
    {kUnlinkLR, "Unlink L/R", IParam::kTypeBool, 0, 0, 1, 1, "", 2, 0, kOffOn},
    {kDryWet, "Dry/Wet", IParam::kTypeDouble, 100, 0, 100, 1, "%", 0, 0, {}},
    {kOversample, "Oversample", IParam::kTypeEnum, 2, 0, 4, 1, "", 2, 0, {"None", "2x", "4x", "8x", "16x"}},
    {kTempo, "Tempo", IParam::kTypeInt, 120, 10, 400, 1, "", 18, 0, {}},
    {kTempoMode, "Tempo Mode", IParam::kTypeEnum, 0, 0, 2, 1, "", 2, 0, {"Sync to DAW", "Manual", "Detect"}},
};

// Builds the object only. There is no start-up pass and no processing set-up, and the manual timer
// means no tick happens on its own.
std::unique_ptr<TarvicOrvantis> Construct() {
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  return std::make_unique<TarvicOrvantis>(info);
}

} // namespace

TEST(PluginClass, EveryParameterHasItsNameRangeDefaultAndDisplay) {
  auto p = Construct();
  ASSERT_EQ(p->NParams(), kParamCount);
  // Matching counts mean no parameter escapes the table.
  ASSERT_EQ(std::size(kParamTable), static_cast<size_t>(kParamCount));
  for (const ParamRow& row : kParamTable) {
    SCOPED_TRACE(row.name);
    const IParam* param = p->GetParam(row.index);
    EXPECT_STREQ(param->Name(), row.name);
    EXPECT_EQ(param->Type(), row.type);
    EXPECT_EQ(param->Default(), row.defaultValue);
    // Straight after construction, each value already equals its default.
    EXPECT_EQ(param->Value(), row.defaultValue);
    EXPECT_EQ(param->Min(), row.min);
    EXPECT_EQ(param->Max(), row.max);
    EXPECT_EQ(param->Step(), row.step);
    EXPECT_STREQ(param->UnitLabel(), row.label);
    EXPECT_EQ(param->Flags(), row.flags);
    EXPECT_EQ(param->DisplayPrecision(), row.precision);
    EXPECT_EQ(param->Unit(), IParam::kUnitCustom);
    ASSERT_EQ(param->DisplayTextCount(), static_cast<int>(row.texts.size()));
    // Each integer value from 0 up maps to its label, so "2x" is the text for value 1.
    for (size_t i = 0; i < row.texts.size(); ++i) EXPECT_STREQ(param->DisplayTextFor(static_cast<double>(i)), row.texts[i]);
  }
}

// The shown decimals follow the step. A step of 1 shows none ("128"), 0.1 shows one ("4.0", not
// "4"), and 0.01 shows two ("0.25"). Enum and bool values show their labels.
TEST(PluginClass, ValuesDisplayWithThePrecisionOfTheirStep) {
  auto p = Construct();
  struct { int index; double value; const char* text; } cases[] = {
      {kDryWet, 57.0, "57"},      {kSidechainFilterFrequency, 440.0, "440"}, {kTempo, 128.0, "128"},
      {kKnee, 0.25, "0.25"},      {kThreshold, -20.5, "-20.5"},              {kRatio, 4.0, "4.0"},
      {kOversample, 4.0, "16x"},  {kTempoMode, 2.0, "Detect"},               {kUnlinkLR, 1.0, "on"},
  };
  for (const auto& c : cases) EXPECT_EQ(p->GetParam(c.index)->FormatValue(c.value), c.text) << c.text;
}

TEST(PluginClass, TwentyFivePresetSlotsWithTheDefaultsInSlotZero) {
  auto p = Construct();
  ASSERT_EQ(p->NPresets(), 25);
  // Every one of the 25 slots holds a stored preset, not an empty placeholder.
  for (int i = 0; i < p->NPresets(); ++i) EXPECT_TRUE(p->GetPreset(i)->mInitialized) << "slot " << i;
  EXPECT_STREQ(p->PresetName(0), "Default");
  EXPECT_STREQ(p->PresetName(1), "IM - Master BUSS FBK (using 7 db of GR)");
  EXPECT_STREQ(p->PresetName(24), "CC - LOOP-69");

  // Recalling "Default" after changing everything brings every default back.
  for (const ParamRow& row : kParamTable) p->GetParam(row.index)->Set(row.max);
  ASSERT_TRUE(p->RecallPreset(0));
  // The recall restores the full table, not only the parameters a preset usually changes.
  for (const ParamRow& row : kParamTable) EXPECT_EQ(p->GetParam(row.index)->Value(), row.defaultValue) << row.name;
}

TEST(PluginClass, NothingIsCompressedBeforeTheParametersArePassedThrough) {
  // Construction leaves the engine at its placeholders (threshold +100 dB, gains 1).
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  TarvicOrvantis p(info);
  EXPECT_EQ(p.InputGain(), 1.0);
  EXPECT_EQ(p.OutputGain(), 1.0);
  // No tempo has been taken before processing is set up.
  EXPECT_EQ(p.CurrentTempo(), 0);
  // The start-up pass is left out, so the parameters never reach the engine. A full-scale ±0.99
  // signal alternating every sample must still get no gain reduction.
  p.SetupProcessing(48000, 512);
  plugtest::Buffers b(4800);
  for (int i = 0; i < b.Frames(); ++i) b.in[0][static_cast<size_t>(i)] = b.in[1][static_cast<size_t>(i)] = (i % 2 ? 0.99 : -0.99);
  plugtest::ProcessAll(p, b, 512);
  EXPECT_EQ(p.Compressor().GainReductionDb(-1), 0.0);
}

TEST(PluginClass, DestroyingAnInstanceThatNeverProcessedSucceeds) {
  auto p = Construct();
  // The tracker exists from construction, so destruction must free it even though processing was
  // never set up.
  EXPECT_NE(p->mBeatTracker, nullptr); // made with the plug-in, at its full size
  p.reset();
}
