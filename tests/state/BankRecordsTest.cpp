#include <gtest/gtest.h>

#include "StateTestUtil.h"

using namespace state_test;

namespace {

// Where each slot record starts in a bank written from position 0.
std::vector<int> RecordStarts(const TarvicOrvantis& p) {
  std::vector<int> starts;
  int pos = 0;
  for (int s = 0; s < p.NPresets(); ++s) {
    starts.push_back(pos);
    const iplug::IPreset* preset = p.GetPreset(s);
    pos += 4 + static_cast<int>(preset->mName.size()) + 1 + (preset->mInitialized ? preset->mChunk.Size() : 0);
  }
  starts.push_back(pos);
  return starts;
}

// Appends a slot record: the name, the flag, and the state when there is one.
void PutRecord(iplug::IByteChunk& bank, const std::string& name, const iplug::IByteChunk* state) {
  const int32_t n = static_cast<int32_t>(name.size());
  bank.Put(&n);
  bank.PutBytes(name.data(), n);
  const uint8_t flag = state ? 1 : 0;
  bank.Put(&flag);
  if (state) bank.PutChunk(*state);
}

std::vector<uint8_t> Bytes(const iplug::IByteChunk& c) { return {c.GetData(), c.GetData() + c.Size()}; }

std::vector<uint8_t> StateOf(const TarvicOrvantis& p) {
  iplug::IByteChunk c;
  p.SerializeState(c);
  return Bytes(c);
}

void SetValue(TarvicOrvantis& p, int idx, double v) { p.GetParam(idx)->Set(p.GetParam(idx)->ClampValue(v)); }

} // namespace

TEST(BankRecords, WrittenRecordsHoldNameFlagAndContentAsStored) {
  auto p = MakePlug();
  p->GetPreset(10)->mInitialized = false;
  ASSERT_TRUE(p->RecallPreset(3));
  p->ModifyCurrentPreset(); // what a host's bank request does first
  iplug::IByteChunk bank;
  ASSERT_TRUE(p->SerializePresets(bank));
  const std::vector<int> starts = RecordStarts(*p);
  ASSERT_EQ(bank.Size(), starts.back());

  int32_t n = 0;
  bank.Get(&n, starts[0]);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(ChunkText(bank, starts[0] + 4).substr(0, 7), "Default");
  EXPECT_EQ(bank.GetData()[starts[0] + 11], 1);
  EXPECT_EQ(starts[1] - starts[0], 4 + 7 + 1 + 152) << "factory slot carries its raw values";
  EXPECT_EQ(bank.GetData()[starts[11] - 1], 0) << "uninitialised slot: flag 0, no content";
  EXPECT_EQ(bank.GetData()[starts[3] + 4 + static_cast<int>(p->GetPreset(3)->mName.size()) + 1 + 4], '{');
}

TEST(BankRecords, ReadingABankRenamesReStoresEverySlotAndRecallsTheCurrentOne) {
  auto p = MakePlug();
  ASSERT_TRUE(p->RecallPreset(3));
  p->GetParam(kRatio)->Set(11.5);
  p->ModifyCurrentPreset("Renamed");
  p->GetPreset(10)->mInitialized = false;
  p->SetPresetName(10, "Gone");
  iplug::IByteChunk bank;
  const uint64_t header = 0x0001000070666674ull;
  bank.Put(&header);
  p->SerializePresets(bank);

  auto q = MakePlug();
  ASSERT_TRUE(q->RecallPreset(3));
  EXPECT_EQ(q->UnserializePresets(bank, 8), bank.Size());
  for (int s = 0; s < kNumPresets; ++s) {
    EXPECT_STREQ(q->PresetName(s), p->PresetName(s));
    EXPECT_EQ(q->GetPreset(s)->mInitialized, s != 10);
    if (s == 10) continue;
    const iplug::IByteChunk& content = q->GetPreset(s)->mChunk;
    int32_t length = 0;
    content.Get(&length, 0);
    EXPECT_EQ(content.Size(), 4 + length) << "slot " << s << " holds one state";
  }
  EXPECT_EQ(q->GetCurrentPresetIdx(), 3);
  EXPECT_EQ(q->GetParam(kRatio)->Value(), 11.5);
  EXPECT_DOUBLE_EQ(q->InputGain(), EngineGainFor(0.0));
}

// A slot's state read on top of what the slots before it left: the values a state does not name
// (or whose raw value is no number) are those the slot before stored, the first slot's the
// instance's; a raw-values slot stores a state; the scale is the last one a state held. The
// current slot then sets the instance, or, left empty by the bank, becomes a user preset of what
// the slots carried to the end.
TEST(BankRecords, EachSlotStoresItsStateReadOnTopOfWhatTheSlotsBeforeLeft) {
  struct Case { int current; int slotSettingTheInstance; };
  const Case cases[] = {{2, 2}, {3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("current slot " + std::to_string(c.current));
    auto q = MakePlug();
    ASSERT_TRUE(q->RecallPreset(c.current));
    q->GetParam(kInputGain)->Set(4.0);
    q->mScale = 1.25f;
    // The reference: an instance set by hand as each slot's state leaves the one reading it.
    auto ref = MakePlug();
    iplug::IByteChunk start;
    q->SerializeState(start);
    ASSERT_GT(ref->UnserializeState(start, 0), 0);
    ASSERT_EQ(StateOf(*ref), Bytes(start));
    std::vector<std::vector<uint8_t>> expected(kNumPresets);
    iplug::IByteChunk bank;

    const iplug::IByteChunk first = StateChunk(R"({"params":[{"name":"Threshold","value":-10}],"scale":2})");
    PutRecord(bank, "first", &first);
    SetValue(*ref, kThreshold, -10.0);
    ref->mScale = 2.0f;
    expected[0] = StateOf(*ref);

    iplug::IByteChunk raw;
    for (int i = 0; i < kParamCount; ++i) {
      double v = ref->GetParam(i)->Value();
      if (i == kInputGain) v = 2.0;
      if (i == kRatio) v = 5.0;
      if (i == kKnee) v = std::nan("");
      raw.Put(&v);
      if (i != kKnee) SetValue(*ref, i, v);
    }
    PutRecord(bank, "raw", &raw);
    expected[1] = StateOf(*ref);

    const iplug::IByteChunk third = StateChunk(R"({"params":[{"name":"Ratio","value":3}]})");
    PutRecord(bank, "third", &third);
    SetValue(*ref, kRatio, 3.0);
    expected[2] = StateOf(*ref);

    PutRecord(bank, "empty", nullptr);

    const iplug::IByteChunk fifth =
        StateChunk(R"({"params":[{"name":"Knee","value":0.25},{"name":"Nothing","value":1}],"scale":1.5})");
    PutRecord(bank, "fifth", &fifth);
    SetValue(*ref, kKnee, 0.25);
    ref->mScale = 1.5f;
    expected[4] = StateOf(*ref);
    for (int s = 5; s < kNumPresets; ++s) PutRecord(bank, "", nullptr);

    ASSERT_EQ(q->UnserializePresets(bank, 0), bank.Size());
    for (const int s : {0, 1, 2, 4}) EXPECT_EQ(Bytes(q->GetPreset(s)->mChunk), expected[static_cast<size_t>(s)]) << "slot " << s;
    EXPECT_EQ(q->GetCurrentPresetIdx(), c.current);
    if (c.current == 3) {
      EXPECT_STREQ(q->PresetName(3), "user preset 1");
      EXPECT_EQ(Bytes(q->GetPreset(3)->mChunk), expected[4]);
    } else {
      EXPECT_FALSE(q->GetPreset(3)->mInitialized);
    }
    EXPECT_EQ(StateOf(*q), expected[static_cast<size_t>(c.slotSettingTheInstance)]) << "the instance's values and scale";
    EXPECT_DOUBLE_EQ(q->InputGain(), EngineGainFor(2.0)) << "not announced";
  }
}

TEST(BankRecords, DamagedBanksAreUndoneWhole) {
  auto p = MakePlug();
  p->GetParam(kInputGain)->Set(5.0);
  p->mScale = 2.0f;
  p->ModifyCurrentPreset(); // slot 0, read first, moves the engine and the scale
  iplug::IByteChunk good;
  p->SerializePresets(good);
  const std::vector<int> starts = RecordStarts(*p);

  std::vector<std::pair<std::string, iplug::IByteChunk>> banks;
  for (int cut = 1; cut < good.Size(); cut += 97) {
    iplug::IByteChunk b;
    b.PutBytes(good.GetData(), cut);
    banks.emplace_back("cut at " + std::to_string(cut), b);
  }
  iplug::IByteChunk shortByOne;
  shortByOne.PutBytes(good.GetData(), good.Size() - 1);
  banks.emplace_back("last byte missing", shortByOne);

  iplug::IByteChunk hugeName = good;
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(hugeName.GetData() + starts[5], &huge, 4);
  banks.emplace_back("name length near INT_MAX", hugeName);

  iplug::IByteChunk badState = good;
  const int lastContent = starts[24] + 4 + static_cast<int>(p->GetPreset(24)->mName.size()) + 1;
  const int32_t smallLength = 8; // 8 bytes of a double read as text
  std::memcpy(badState.GetData() + lastContent, &smallLength, 4);
  banks.emplace_back("last slot's content no state", badState);

  for (const auto& [what, bank] : banks) {
    auto q = MakePlug();
    ASSERT_TRUE(q->RecallPreset(2));
    const Snapshot before = Take(*q);
    EXPECT_EQ(q->UnserializePresets(bank, 0), -1) << what;
    EXPECT_TRUE(Take(*q) == before) << what;
    EXPECT_EQ(q->mScale, 1.0f) << what;
    EXPECT_DOUBLE_EQ(q->InputGain(), EngineGainFor(q->GetParam(kInputGain)->Value())) << "engine left behind: " << what;
  }

  auto q = MakePlug();
  EXPECT_EQ(q->UnserializePresets(good, -1), -1);
  EXPECT_EQ(q->UnserializePresets(good, good.Size()), -1);
}

TEST(BankRecords, ShortOrNegativeNameLengthsGiveEmptyNames) {
  auto p = MakePlug();
  iplug::IByteChunk bank;
  for (int s = 0; s < kNumPresets; ++s) {
    const int32_t n = s % 2 ? -5 : 0;
    bank.Put(&n);
    const uint8_t flag = 0;
    bank.Put(&flag);
  }
  EXPECT_EQ(p->UnserializePresets(bank, 0), bank.Size());
  for (int s = 1; s < kNumPresets; ++s) {
    EXPECT_STREQ(p->PresetName(s), "") << s;
    EXPECT_FALSE(p->GetPreset(s)->mInitialized) << s;
  }
  // The bank left the current slot uninitialised, so recalling it made it a user preset.
  EXPECT_STREQ(p->PresetName(0), "user preset 1");
  EXPECT_TRUE(p->GetPreset(0)->mInitialized);
}
