/*
 * Checks the plug-in's preset slots: each factory slot reports its table name and recalls its
 * table values bit for bit, recalls outside the slot range fail, uninitialised slots are named and
 * filled with the current values, the current slot can be re-stored and renamed, and a damaged
 * slot is refused. Each test builds a fresh plug-in with MakePlug. Failing calls are checked by
 * comparing a Snapshot of parameters, slots and current index taken before and after. A factory
 * slot holds bare values, while a re-stored slot holds a length-prefixed state text that
 * HoldsOneState recognises.
 */
#include <gtest/gtest.h>

#include "StateTestUtil.h"

using namespace state_test;

namespace {

// One row of the expected table: the name a slot must report, and one value per parameter in the
// plug-in's parameter index order.
struct FactoryPreset {
  const char* name;
  double values[kParamCount];
};

// The shipped presets, slot by slot, with their values in parameter index order.
const FactoryPreset kFactory[kNumPresets] = {
    {"Default", {0, 0, 0, 1, 2, 0, 2, 0, 0.5, 0, 0, 1, 0, 20, 0, 100, 2, 120, 0}},
    {"IM - Master BUSS FBK (using 7 db of GR)", {0, 7, -39.999999, 2, 6, 0, 5, 0, 0.5, 1, 0, 1, 0, 74.999999, 1, 100, 2, 130, 0}},
    {"IM - Master BUSS (using 7 db of GR)", {0, 7, -35.000001, 2, 6, 0, 5, 0, 0.5, 0, 0, 1, 0, 74.999999, 1, 100, 2, 130, 0}},
    {"IM - Master BUSS FBK Slow Tempo (using 7 db of GR)", {0, 7, -31.000001, 2, 7, 0, 6, 0, 0.5, 1, 0, 1, 0, 74.999999, 1, 100, 2, 130, 0}},
    {"IM - Master BUSS Slow Tempo (using 7 db of GR)", {0, 7, -33.045455, 2, 7, 0, 6, 0, 0.5, 0, 0, 1, 0, 74.999999, 1, 100, 2, 130, 0}},
    {"IM - SC Strings (drums SC)?", {0, 4, -35.431818, 2, 4, 0, 3, 0, 0.5, 0, 0, 1, 1, 74.999999, 1, 100, 2, 130, 0}},
    {"DB - MASTERING MODERN (using 2 dB of GR)", {0, 1.960799, -18.000001, 1.991832, 7, 0, 8, 0, 0.1987, 0, 0, 1, 0, 40.591125, 1, 100, 4, 130, 0}},
    {"DB - MASTERING SOFT (using 1 dB of GR)", {0, 1.035855, -20.023084, 1.495916, 7, 0, 8, 0, 0.399567, 0, 0, 1, 0, 100.869141, 1, 100, 4, 130, 0}},
    {"DB - MASTERING OLD FASHIONED (using 1 dB of GR)", {0, 1.035855, -18.000001, 1.669656, 8, 0, 6, 0, 0.603851, 1, 1, 1, 0, 20, 1, 100, 4, 130, 0}},
    {"DB - MASTERING HARD (using 2 dB of GR)", {0, 1.960799, -22, 3.976341, 6, 0, 9, 0, 0, 0, 0, 1, 0, 30, 0, 100, 4, 130, 0}},
    {"DB - KICK  (using 5 dB of GR)", {0, 5.02023, -22.208362, 3.039329, 6, 0, 5, 0, 0, 0, 0, 1, 0, 20, 0, 50.312805, 4, 130, 0}},
    {"DB - SNARE UP  (using 5 dB of GR)", {0, 4.979421, -17.883078, 5.943559, 8, 0, 5, 0, 0.49588, 0, 0, 1, 0, 90.326843, 0, 60.446167, 4, 130, 0}},
    {"DB - SNARE BOTTOM  (using 5 dB of GR)", {0, 4.979421, -23.964844, 5.943559, 9, 0, 6, 0, 0.49588, 0, 0, 1, 0, 90.326843, 0, 70.431519, 4, 130, 0}},
    {"DB - OVERHEADS  (using 5 dB of GR)", {0, 5.001394, -25.833185, 8.9996, 8, 0, 5, 0, 0.299622, 0, 0, 1, 0, 20, 1, 50.105286, 2, 130, 0}},
    {"DB - DRUM BUSS  (using 8 dB of GR)", {0, 8.028392, -26.324573, 4.040438, 7, 0, 5, 0, 0.795181, 0, 0, 1, 0, 20, 0, 50.286865, 4, 130, 0}},
    {"DB - ACOUSTIC GUITAR  (using 3 dB of GR)", {0, 2.987233, -32.763228, 4.026101, 4, 0, 7, 0, 0.596466, 1, 0, 1, 0, 20, 0, 100, 2, 130, 0}},
    {"DB - MIX BUSS  (using 3 dB of GR)", {0, 3.020718, -22.828925, 4.038752, 6, 0, 6, 0, 0.296143, 0, 0, 1, 0, 20, 0, 70.829773, 2, 130, 0}},
    {"DB - BASS  (using 5 dB of GR)", {0, 4.999301, -42.472479, 4.9998, 6, 0, 5, 0, 0.395798, 1, 0, 1, 0, 85.227661, 0, 100, 2, 130, 0}},
    {"DB - VOCAL  (using 5 dB of GR)", {0, 5.041155, -20.567737, 3.97381, 8, 0, 5, 0, 0.897705, 0, 0, 1, 0, 180.119626, 0, 100, 4, 130, 0}},
    {"AV - 5db GR dub master buss", {0, 3.031179, -36.880771, 7.107444, 2, 2, 2, 0, 0.5, 1, 1, 1, 0, 468.369141, 1, 56.455994, 2, 130, 0}},
    {"AV - 3db gain reduction", {0, 3.017578, -23.978162, 3.204634, 1, 2, 2, 1, 0.5, 1, 0, 1, 0, 450.021057, 1, 100, 2, 130, 0}},
    {"AV - 10db GR", {0, 10.035367, -47.037908, 2.294345, 6, 0, 5, 0, 0.87323, 1, 0, 1, 0, 534.838536, 1, 53.32489, 2, 130, 0}},
    {"AV - 2,5 GR Buss comp", {0, 2.483958, -24.581409, 2.461182, 2, 2, 2, 0, 0.225342, 1, 1, 1, 0, 20, 1, 12.382507, 2, 130, 0}},
    {"CC - MASTER-LIMITER", {0, 1.473216, -22.840909, 20, 2, 0, 9, 0, 0, 1, 0, 1, 0, 50.625, 1, 100, 4, 130, 0}},
    {"CC - LOOP-69", {2.000002, 3.000001, -32.045454, 4.022727, 4, 0, 7, 0, 0, 1, 0, 1, 0, 69.765625, 0, 100, 4, 130, 0}},
};

// A chunk holding exactly one state of the plug-in's current values.
bool HoldsOneState(const iplug::IByteChunk& content) {
  // Reads the leading 32-bit length. A failed read, or a zero or negative length, means the chunk
  // cannot hold a stored state.
  int32_t length = 0;
  if (content.Get(&length, 0) < 0 || length <= 0) return false;
  // The size must be the 4-byte prefix plus exactly that many bytes, so nothing trails the state,
  // and the text must open with '{'. For example, a length of 10 needs a size of 14.
  return content.Size() == 4 + length && content.GetData()[4] == '{';
}

} // namespace

// Factory slots must report the table's names, be initialised, and give back every table value
// with the same bits after a recall.
TEST(PresetSlots, EveryFactoryPresetRecallsItsTableValuesBitForBit) {
  auto p = MakePlug();
  for (int slot = 0; slot < kNumPresets; ++slot) {
    EXPECT_STREQ(p->PresetName(slot), kFactory[slot].name);
    EXPECT_TRUE(p->GetPreset(slot)->mInitialized);
    // 152 bytes is nineteen 8-byte doubles, one per value in a table row: a factory slot holds
    // bare values, not the length-prefixed text that HoldsOneState looks for.
    EXPECT_EQ(p->GetPreset(slot)->mChunk.Size(), 152) << "raw values until re-stored";
  }
  // Recall in an order that changes every value between recalls.
  const int order[] = {24, 0, 23, 1, 22, 2, 21, 3, 20, 4, 19, 5, 18, 6, 17, 7, 16, 8, 15, 9, 14, 10, 13, 11, 12};
  for (int slot : order) {
    // Moving the input gain to -3 before each recall means a recall that skipped it, or set it
    // without announcing it, leaves a visible mismatch.
    p->GetParam(kInputGain)->Set(-3.0);
    ASSERT_TRUE(p->RecallPreset(slot)) << slot;
    EXPECT_EQ(p->GetCurrentPresetIdx(), slot);
    // Comparing bit patterns rather than doubles catches any drift through the chunk, so
    // -39.999999 must come back as exactly that double.
    for (int i = 0; i < kParamCount; ++i)
      EXPECT_EQ(Bits(p->GetParam(i)->Value()), Bits(kFactory[slot].values[i]))
          << kFactory[slot].name << ", " << p->GetParam(i)->Name();
    // The engine's input gain moves only through OnParamChange, so this shows the recall announced
    // the new value rather than only setting it.
    EXPECT_DOUBLE_EQ(p->InputGain(), EngineGainFor(kFactory[slot].values[kInputGain])) << "not announced";
  }
}

// Names outside 0 to kNumPresets - 1 come back empty, and recalls there fail without touching
// parameters, slots or the current index.
TEST(PresetSlots, NamesOutsideTheSlotsAreEmptyAndRecallOutsideFails) {
  auto p = MakePlug();
  EXPECT_STREQ(p->PresetName(-1), "");
  EXPECT_STREQ(p->PresetName(kNumPresets), "");
  // Recalling slot 7 first gives the snapshot a current index of 7, which the failed recalls must
  // keep.
  ASSERT_TRUE(p->RecallPreset(7));
  const Snapshot before = Take(*p);
  EXPECT_FALSE(p->RecallPreset(-1));
  EXPECT_FALSE(p->RecallPreset(kNumPresets));
  EXPECT_TRUE(Take(*p) == before);
}

TEST(PresetSlots, RecallingAnUninitialisedSlotNamesItAndReplacesOldContent) {
  auto p = MakePlug();
  // Slot 3 gets stale text in its chunk as well as losing its flag, so the recall must replace the
  // old content, not append to it.
  p->GetPreset(3)->mInitialized = false;
  p->GetPreset(3)->mChunk.PutStr("left over");
  p->GetPreset(9)->mInitialized = false;
  p->GetParam(kRatio)->Set(6.0);

  // Recalling an uninitialised slot stores the current values into it instead of loading from it,
  // which is why Ratio keeps 6.0.
  ASSERT_TRUE(p->RecallPreset(3));
  EXPECT_STREQ(p->PresetName(3), "user preset 1");
  EXPECT_TRUE(p->GetPreset(3)->mInitialized);
  EXPECT_TRUE(HoldsOneState(p->GetPreset(3)->mChunk));
  EXPECT_EQ(p->GetCurrentPresetIdx(), 3);
  EXPECT_EQ(p->GetParam(kRatio)->Value(), 6.0);

  // Each uninitialised slot recalled this way takes the next number: slot 3 became "user preset
  // 1", so slot 9 becomes "user preset 2".
  ASSERT_TRUE(p->RecallPreset(9));
  EXPECT_STREQ(p->PresetName(9), "user preset 2");

  // The re-stored slot now reads through the JSON path.
  ASSERT_TRUE(p->RecallPreset(0));
  // Slot 0 loads Default, which holds no value of 6, so the 6.0 read here must come from the state
  // stored in slot 3.
  ASSERT_TRUE(p->RecallPreset(3));
  EXPECT_EQ(p->GetParam(kRatio)->Value(), 6.0);
}

// Filling stores the current values into uninitialised slots under a given or default name, up to
// a count, and stops when no slot is left.
TEST(PresetSlots, FillingSlotsReplacesOldContentAndStopsWhenNoneIsLeft) {
  auto p = MakePlug();
  for (int slot : {4, 11, 20}) {
    p->GetPreset(slot)->mInitialized = false;
    p->GetPreset(slot)->mChunk.PutStr("left over");
  }
  p->GetParam(kKnee)->Set(0.25);

  // A null name becomes "Empty", and a count of 1 fills slot 4 only, so slots 11 and 20 stay
  // uninitialised.
  p->FillPresetSlots(nullptr, 1);
  EXPECT_STREQ(p->PresetName(4), "Empty");
  EXPECT_TRUE(HoldsOneState(p->GetPreset(4)->mChunk));
  EXPECT_FALSE(p->GetPreset(11)->mInitialized);

  // A count of 5 asks for more slots than the two still empty: both take the name, and the surplus
  // does nothing.
  p->FillPresetSlots("Mine", 5);
  EXPECT_STREQ(p->PresetName(11), "Mine");
  EXPECT_STREQ(p->PresetName(20), "Mine");
  EXPECT_TRUE(HoldsOneState(p->GetPreset(20)->mChunk));

  p->GetPreset(2)->mInitialized = false;
  // FillEmptyPresetSlots names the empty slot "Empty" and stores the current values in it, so Knee
  // comes back as 0.25 on recall.
  p->FillEmptyPresetSlots();
  EXPECT_STREQ(p->PresetName(2), "Empty");
  ASSERT_TRUE(p->RecallPreset(2));
  EXPECT_EQ(p->GetParam(kKnee)->Value(), 0.25);

  const Snapshot full = Take(*p);
  // With every slot initialised, there is nothing to fill and nothing may change.
  p->FillEmptyPresetSlots();
  EXPECT_TRUE(Take(*p) == full) << "a full slot list must not change";
}

TEST(PresetSlots, ReStoringTheCurrentSlotKeepsItsValuesAndRenamesOnlyWithAName) {
  auto p = MakePlug();
  ASSERT_TRUE(p->RecallPreset(6));
  p->GetParam(kThreshold)->Set(-7.5);
  // With no name, the slot keeps its factory name but now holds one state of the current values.
  p->ModifyCurrentPreset();
  EXPECT_STREQ(p->PresetName(6), kFactory[6].name);
  EXPECT_TRUE(HoldsOneState(p->GetPreset(6)->mChunk));
  // An empty name is treated like no name.
  p->ModifyCurrentPreset("");
  EXPECT_STREQ(p->PresetName(6), kFactory[6].name);

  const std::string longName(300, 'n');
  // Names are cut to 255 characters: 300 go in and the first 255 are kept.
  p->ModifyCurrentPreset(longName.c_str());
  EXPECT_EQ(std::string(p->PresetName(6)), longName.substr(0, 255));

  ASSERT_TRUE(p->RecallPreset(0));
  // Going through slot 0 forces a real load: the changed Threshold returns, and Ratio keeps the
  // factory value it had when the slot was stored.
  ASSERT_TRUE(p->RecallPreset(6));
  EXPECT_EQ(p->GetParam(kThreshold)->Value(), -7.5);
  EXPECT_EQ(p->GetParam(kRatio)->Value(), kFactory[6].values[kRatio]);
}

TEST(PresetSlots, RecallingADamagedSlotChangesNothingAndFails) {
  auto p = MakePlug();
  ASSERT_TRUE(p->RecallPreset(2));
  // Ratio is readable but Knee's value is an array, so the whole recall must be refused with Ratio
  // 9 not applied. Recalling slot 2 first fixes the current index that must survive.
  p->GetPreset(5)->mChunk = StateChunk(R"({"params":[{"name":"Ratio","value":9},{"name":"Knee","value":[]}]})");
  const Snapshot before = Take(*p);
  EXPECT_FALSE(p->RecallPreset(5));
  EXPECT_TRUE(Take(*p) == before);
}
