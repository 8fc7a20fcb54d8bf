// Our VST2 .so driven like a host drives it: the record, programs, chunks, string limits,
// processing, the sidechain, tempo and latency reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>

#include "HostMessages.h"
#include "Vst2Session.h"
#include "Vst2TestHost.h"

using namespace testhost;

namespace {

// The count the record must advertise and the bound of every per-parameter loop. Index 19 is the
// first one past the end, which the tests use to check refusals. WalkBank's 152 raw bytes per slot
// are these 19 values as 8-byte doubles.
constexpr int kNumParams = 19;
// Positions in the names list of ParameterPropertiesAndPinsDescribeTheCompressor: 2 is
// "Threshold", 12 "Sidechain", 16 "Oversample" and 18 "Tempo Mode".
constexpr int kThreshold = 2, kRatio = 3, kSidechain = 12, kOversample = 16, kTempo = 17, kTempoMode = 18;

// The slots' names as a host sees them: at most 23 characters.
const char* const kProgramNames[25] = {
    "Default", "IM - Master BUSS FBK (u", "IM - Master BUSS (using", "IM - Master BUSS FBK Sl",
    "IM - Master BUSS Slow T", "IM - SC Strings (drums ", "DB - MASTERING MODERN (", "DB - MASTERING SOFT (us",
    "DB - MASTERING OLD FASH", "DB - MASTERING HARD (us", "DB - KICK  (using 5 dB ", "DB - SNARE UP  (using 5",
    "DB - SNARE BOTTOM  (usi", "DB - OVERHEADS  (using ", "DB - DRUM BUSS  (using ", "DB - ACOUSTIC GUITAR  (",
    "DB - MIX BUSS  (using 3", "DB - BASS  (using 5 dB ", "DB - VOCAL  (using 5 dB", "AV - 5db GR dub master ",
    "AV - 3db gain reduction", "AV - 10db GR", "AV - 2,5 GR Buss comp", "CC - MASTER-LIMITER", "CC - LOOP-69"};

// The host plays at 120 BPM here.
class OurVst2 : public vst2session::ModuleTest {
protected:
  void SetUp() override {
    // The base setup runs first, and the tempo is then set on top of whatever it leaves. Tests
    // that need another tempo, such as the sync test, set Log().tempo again before they process.
    ModuleTest::SetUp();
    Log().tempo = 120.0;
  }
};

int32_t Read32(const unsigned char* p) {
  // memcpy reads four bytes at any alignment, in the machine's own byte order. On a little-endian
  // machine, header bytes 74 66 66 70 read as 0x70666674, which is what the program-chunk check
  // compares.
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::vector<unsigned char> TakeChunk(Effect& fx, bool bank) {
  // Index 0 asks for the whole bank and 1 for the current program. The bytes are copied out of the
  // plug-in's buffer, so later calls on fx cannot change what the caller holds. A size of zero or
  // less, or a null pointer, gives an empty vector.
  void* data = nullptr;
  const intptr_t size = fx.Dispatch(vst2::effGetChunk, bank ? 0 : 1, 0, &data);
  if (size <= 0 || !data) return {};
  return {static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size};
}

intptr_t GiveChunk(Effect& fx, bool bank, std::vector<unsigned char> bytes) {
  // The byte count travels in the value argument. The plug-in's answer is returned as is: the
  // tests expect 1 when a chunk is taken and 0 when it is refused.
  return fx.Dispatch(vst2::effSetChunk, bank ? 0 : 1, static_cast<intptr_t>(bytes.size()), bytes.data());
}

std::vector<std::string> ProgramNames(Effect& fx) {
  std::vector<std::string> names;
  // Uses the indexed query, so reading every name never switches the current program. The count
  // comes from the record, not from kProgramNames.
  for (int i = 0; i < fx.e->numPrograms; ++i) names.push_back(fx.Text(vst2::effGetProgramNameIndexed, i));
  return names;
}

std::vector<float> Params(Effect& fx) {
  std::vector<float> v;
  // Normalised values of every parameter, in index order. Tests compare two of these vectors
  // exactly, across instances or before and after a call.
  for (int i = 0; i < fx.e->numParams; ++i) v.push_back(fx.e->getParameter(fx.e, i));
  return v;
}

TEST_F(OurVst2, RecordDescribesTheCompressor) {
  // Taken straight from the entry point, before it is wrapped in an Effect, so initialDelay is
  // seen as the plug-in first sets it.
  vst2::AEffect* fresh = module.Entry()(&HostCallback);
  ASSERT_NE(fresh, nullptr);
  // The configured latency until processing is set up; the first reset reports the setting's.
  EXPECT_EQ(__atomic_load_n(&fresh->initialDelay, __ATOMIC_RELAXED), 0);
  Effect fx(fresh);
  EXPECT_EQ(fx.e->numParams, kNumParams);
  EXPECT_EQ(fx.e->numPrograms, 25);
  EXPECT_EQ(fx.e->numInputs, 4);
  EXPECT_EQ(fx.e->numOutputs, 2);
  // Four characters packed with the first one in the top byte.
  EXPECT_EQ(fx.e->uniqueID, ('Q' << 24) | ('z' << 16) | ('d' << 8) | 'w');
  EXPECT_EQ(fx.e->version, 10001);
  Effect other(module.Entry());
  // A second instance from the same entry must get an object of its own, or instances would share
  // their state.
  EXPECT_NE(other.e->object, fx.e->object);
  EXPECT_TRUE(fx.Has(vst2::effFlagsCanReplacing));
  EXPECT_TRUE(fx.Has(vst2::effFlagsCanDoubleReplacing));
  EXPECT_TRUE(fx.Has(vst2::effFlagsCanMono));
  EXPECT_FALSE(fx.Has(vst2::effFlagsProgramChunks)); // hosts store values per program
  EXPECT_FALSE(fx.Has(vst2::effFlagsIsSynth));
  EXPECT_NE(fx.e->processDoubleReplacing, nullptr);
  // 2400 is the answer a VST 2.4 plug-in gives.
  EXPECT_EQ(fx.Dispatch(vst2::effGetVstVersion), 2400);
  EXPECT_EQ(fx.Dispatch(vst2::effGetPlugCategory), 1);
  EXPECT_EQ(fx.Dispatch(vst2::effGetVendorVersion), 10001);
  EXPECT_EQ(fx.Text(vst2::effGetEffectName), "TarvicOrvantis");
  EXPECT_EQ(fx.Text(vst2::effGetVendorString), "Tarvic");
  EXPECT_EQ(fx.Text(vst2::effGetProductString), "TarvicOrvantis");
  // The editor rectangle is offered exactly when the record advertises an editor.
  vst2::ERect* rect = nullptr;
  // The call's success and the editor flag must agree, both true or both false.
  EXPECT_EQ(fx.Dispatch(vst2::effEditGetRect, 0, 0, &rect) != 0, fx.Has(vst2::effFlagsHasEditor));
  // The width is checked only when the plug-in filled in the pointer.
  if (rect) {
    EXPECT_EQ(rect->right - rect->left, 800);
  }
}

TEST_F(OurVst2, CanDoAnswersMatchTheChannelConfigurations) {
  Effect fx(module.Entry());
  // The answers follow the VST2 convention: 1 for yes, -1 for no and 0 for unknown. Configurations
  // with up to 4 inputs and 2 outputs are accepted, while "2in4out" asks for more outputs than the
  // record has.
  const struct { const char* what; intptr_t answer; } cases[] = {
      {"receiveVstTimeInfo", 1}, {"bypass", -1},  {"receiveVstMidiEvent", -1}, {"sendVstEvents", -1},
      {"offline", -1},           {"4in2out", 1},  {"2in2out", 1},              {"1in1out", 1},
      {"3in2out", 1},            {"2in4out", -1}, {"somethingElse", 0},
  };
  // const_cast only because the dispatcher takes a non-const pointer; the query text is just read.
  for (const auto& c : cases) EXPECT_EQ(fx.Dispatch(vst2::effCanDo, 0, 0, const_cast<char*>(c.what)), c.answer) << c.what;
  // Soft bypass is not taken up, which matches the -1 answer to "bypass".
  EXPECT_EQ(fx.Dispatch(vst2::effSetBypass, 0, 1), 0);
}

// Hosts must keep to normalised values: an integer range in the properties makes hosts such as
// Ardour send plain numbers to setParameter. Only the on/off parameters say what they are.
TEST_F(OurVst2, ParameterPropertiesAndPinsDescribeTheCompressor) {
  Effect fx(module.Entry());
  const char* const names[kNumParams] = {
      "Input Gain", "Output Gain", "Threshold", "Ratio", "Attack", "Attack mod.", "Release", "Release mod.",
      "Knee", "Feedback Compressor", "RMS", "Tempo Multiplier", "Sidechain", "Sidechain filter frequency",
      "Unlink L/R", "Dry/Wet", "Oversample", "Tempo", "Tempo Mode"};
  const std::set<int> switches = {9, 10, 14}; // "Feedback Compressor", "RMS", "Unlink L/R"
  for (int i = 0; i < kNumParams; ++i) {
    vst2::VstParameterProperties props{};
    // A field the plug-in leaves unwritten keeps the 0x5A pattern, so flags would read 0x5A5A5A5A
    // and the check below fails.
    std::memset(&props, 0x5A, sizeof props); // whatever a host left there is overwritten
    ASSERT_EQ(fx.Dispatch(vst2::effGetParameterProperties, i, 0, &props), 1) << names[i];
    EXPECT_STREQ(props.label, names[i]);
    // The short label is the first seven characters of the name, for example "Input G" for "Input
    // Gain".
    EXPECT_EQ(std::string(props.shortLabel), std::string(names[i]).substr(0, 7)) << names[i];
    // Switches get exactly the switch flag and every other parameter gets none, so no integer
    // range is ever advertised.
    EXPECT_EQ(props.flags, switches.count(i) ? int32_t{vst2::kVstParameterIsSwitch} : 0) << names[i];
  }
  vst2::VstParameterProperties props{};
  // Refused past the last index and below zero alike.
  EXPECT_EQ(fx.Dispatch(vst2::effGetParameterProperties, kNumParams, 0, &props), 0);
  EXPECT_EQ(fx.Dispatch(vst2::effGetParameterProperties, -1, 0, &props), 0);
  // Pins 2 and 3 are the sidechain pair. In each pair only the left pin carries the stereo flag.
  const struct { int32_t op; int index; const char* label; int32_t flags; } pins[] = {
      {vst2::effGetInputProperties, 0, "Input L", vst2::kVstPinIsActive | vst2::kVstPinIsStereo},
      {vst2::effGetInputProperties, 1, "Input R", vst2::kVstPinIsActive},
      {vst2::effGetInputProperties, 2, "Sidechain L", vst2::kVstPinIsActive | vst2::kVstPinIsStereo},
      {vst2::effGetInputProperties, 3, "Sidechain R", vst2::kVstPinIsActive},
      {vst2::effGetOutputProperties, 0, "Output L", vst2::kVstPinIsActive | vst2::kVstPinIsStereo},
  };
  for (const auto& p : pins) {
    vst2::VstPinProperties props{};
    ASSERT_EQ(fx.Dispatch(p.op, p.index, 0, &props), 1) << p.label;
    EXPECT_STREQ(props.label, p.label);
    EXPECT_EQ(props.flags, p.flags) << p.label;
  }
  vst2::VstPinProperties none{};
  // Input 4 and output 2 are the first indices past the 4 inputs and 2 outputs.
  EXPECT_EQ(fx.Dispatch(vst2::effGetInputProperties, 4, 0, &none), 0);
  EXPECT_EQ(fx.Dispatch(vst2::effGetOutputProperties, 2, 0, &none), 0);
}

// What a host that steps a control through its normalised range sends: every step k of n lands
// on value k (the float nearest k / (n - 1) must not round to a neighbour) and reads back as sent.
TEST_F(OurVst2, EveryValueOfASteppedParameterIsReachedByItsNormalisedValue) {
  Effect fx(module.Entry());
  const struct { int index; int count; std::vector<std::string> texts; } stepped[] = {
      {4, 10, {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/256", "1/512"}},
      {5, 3, {"N", "D", "T"}},
      {9, 2, {"off", "on"}},
      {11, 3, {"0.5", "1", "2"}},
      {kSidechain, 2, {"Internal", "External"}},
      {kOversample, 5, {"None", "2x", "4x", "8x", "16x"}},
      {kTempo, 391, {}}, // 10 to 400
      {kTempoMode, 3, {"Sync to ", "Manual", "Detect"}}, // as cut to the interface's 8 characters
  };
  for (const auto& p : stepped) {
    for (int k = 0; k < p.count; ++k) {
      // For Tempo, n is 391, so k = 1 sends 1/390, about 0.002564, and must show "11".
      const float sent = static_cast<float>(k) / static_cast<float>(p.count - 1);
      fx.e->setParameter(fx.e, p.index, sent);
      // Without texts the display is the number 10 + k, so k = 390 must show "400".
      const std::string expected = p.texts.empty() ? std::to_string(10 + k) : p.texts[static_cast<size_t>(k)];
      EXPECT_EQ(fx.Text(vst2::effGetParamDisplay, p.index), expected) << p.index << " step " << k;
      EXPECT_NEAR(fx.e->getParameter(fx.e, p.index), sent, 1e-6f) << p.index << " step " << k;
    }
  }
}

TEST_F(OurVst2, ProgramsAreThePresetsNamedWithin23Characters) {
  Effect fx(module.Entry());
  const auto names = ProgramNames(fx);
  ASSERT_EQ(names.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(names[static_cast<size_t>(i)], kProgramNames[i]) << i;
  // Past the last slot the text is empty and, below, the call returns 0, at both 25 and -1.
  EXPECT_EQ(fx.Text(vst2::effGetProgramNameIndexed, 25), "");
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgramNameIndexed, 25, 0, std::vector<char>(64).data()), 0);
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgramNameIndexed, -1, 0, std::vector<char>(64).data()), 0);
}

TEST_F(OurVst2, ProgramSwitchRecallsTheNewSlotAndKeepsTheOldOnesValues) {
  Effect fx(module.Entry());
  // Slot 0 is current here, so the edit lands in "Default".
  fx.e->setParameter(fx.e, kThreshold, 0.25f); // -45 dB on "Default"
  const float changed = fx.e->getParameter(fx.e, kThreshold);
  // Switching to slot 7 and back must load slot 7's preset, then bring back slot 0's edited value
  // rather than its factory one.
  fx.Dispatch(vst2::effSetProgram, 0, 7);
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgram), 7);
  EXPECT_EQ(fx.Text(vst2::effGetProgramName), kProgramNames[7]);
  EXPECT_EQ(fx.Text(vst2::effGetParamDisplay, kOversample), "16x"); // the "OLD FASHIONED" preset
  fx.Dispatch(vst2::effSetProgram, 0, 0);
  EXPECT_FLOAT_EQ(fx.e->getParameter(fx.e, kThreshold), changed);
  // An index outside the slots keeps the current program.
  fx.Dispatch(vst2::effSetProgram, 0, 25);
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgram), 0);
  // An index that does not fit in 32 bits also leaves program 0 current.
  fx.Dispatch(vst2::effSetProgram, 0, intptr_t{1} << 40);
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgram), 0);
}

TEST_F(OurVst2, ProgramRenameIsCutTo23Characters) {
  Effect fx(module.Entry());
  fx.Dispatch(vst2::effSetProgram, 0, 3);
  char longName[] = "A rather long program name for a host";
  fx.Dispatch(vst2::effSetProgramName, 0, 0, longName);
  // Only 23 characters are kept: "A rather long program n". Both the current-name and indexed
  // queries must show the cut name.
  EXPECT_EQ(fx.Text(vst2::effGetProgramName), std::string(longName, 23));
  EXPECT_EQ(fx.Text(vst2::effGetProgramNameIndexed, 3), std::string(longName, 23));
  char shortName[] = "Mine";
  fx.Dispatch(vst2::effSetProgramName, 0, 0, shortName);
  // A shorter name replaces the whole old one. Slot 4 next to it keeps its factory name.
  EXPECT_EQ(fx.Text(vst2::effGetProgramNameIndexed, 3), "Mine");
  EXPECT_EQ(fx.Text(vst2::effGetProgramNameIndexed, 4), kProgramNames[4]);
}

// Buffers of exactly the interface's sizes, followed by guard bytes that must stay untouched.
TEST_F(OurVst2, TextsStayInsideBuffersOfTheInterfacesSizes) {
  Effect fx(module.Entry());
  // Index 0 of Tempo Mode shows "Sync to DAW", so this display has to be cut.
  fx.e->setParameter(fx.e, kTempoMode, 0.f); // "Sync to DAW": a display text longer than 8
  constexpr unsigned char kGuard = 0xA5;
  struct Case { int32_t op; int32_t index; int size; const char* expected; };
  // Sizes are the interface's limits plus the terminator: 33 for the effect name, 65 for vendor
  // and product, 24 for program names and 9 for parameter texts.
  std::vector<Case> cases = {
      {vst2::effGetEffectName, 0, 33, "TarvicOrvantis"},
      {vst2::effGetVendorString, 0, 65, "Tarvic"},
      {vst2::effGetProductString, 0, 65, "TarvicOrvantis"},
      {vst2::effGetProgramName, 0, 24, "Default"},
      {vst2::effGetProgramNameIndexed, 1, 24, "IM - Master BUSS FBK (u"},
      {vst2::effGetParamName, 13, 9, "Sidechai"},
      {vst2::effGetParamName, 9, 9, "Feedback"},
      {vst2::effGetParamDisplay, kTempoMode, 9, "Sync to "},
      {vst2::effGetParamLabel, 13, 9, "Hz"},
  };
  // Every parameter's name, label and display in a 9-byte buffer. With no expected text, only the
  // bounds and the terminator are checked.
  for (int i = 0; i < kNumParams; ++i)
    for (int32_t op : {vst2::effGetParamName, vst2::effGetParamLabel, vst2::effGetParamDisplay})
      cases.push_back({op, i, 9, nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE("opcode " + std::to_string(c.op) + " index " + std::to_string(c.index));
    std::vector<unsigned char> buf(static_cast<size_t>(c.size) + 16, kGuard);
    fx.Dispatch(c.op, c.index, 0, buf.data());
    // Every byte from the size limit on must still hold the guard pattern.
    for (size_t i = static_cast<size_t>(c.size); i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "byte " << i;
    // The terminator has to sit inside the first size bytes.
    const auto end = std::find(buf.begin(), buf.begin() + c.size, 0);
    ASSERT_NE(end, buf.begin() + c.size) << "not terminated";
    if (c.expected) {
      EXPECT_EQ(std::string(buf.begin(), end), c.expected);
    }
  }
}

// Walks the 25 slot records of a bank: slot 0 holds a state (length and JSON), the others a
// state too or, with rawAfterSlot0, 152 bytes of raw values. Returns the slots' names.
std::vector<std::string> WalkBank(const std::vector<unsigned char>& bank, bool rawAfterSlot0) {
  std::vector<std::string> names;
  // The walk starts after the 8-byte header that NewBank... checks.
  size_t pos = 8;
  for (int slot = 0; slot < 25; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_LE(pos + 4, bank.size());
    // EXPECT only records a failure, so the walk also returns here rather than read past the end.
    if (pos + 4 > bank.size()) return names;
    const int32_t n = Read32(&bank[pos]);
    pos += 4;
    EXPECT_GE(n, 0);
    // The +1 reserves the flag byte that follows the name.
    EXPECT_LE(pos + static_cast<size_t>(n) + 1, bank.size());
    if (n < 0 || pos + static_cast<size_t>(n) + 1 > bank.size()) return names;
    names.emplace_back(bank.begin() + static_cast<long>(pos), bank.begin() + static_cast<long>(pos) + n);
    pos += static_cast<size_t>(n);
    EXPECT_EQ(bank[pos++], 1) << "initialised";
    if (slot == 0 || !rawAfterSlot0) {
      const int32_t len = Read32(&bank[pos]);
      EXPECT_GT(len, 0);
      EXPECT_EQ(bank[pos + 4], '{');
      // max stops a negative length from turning into a huge size_t step.
      pos += 4 + static_cast<size_t>(std::max(len, 0));
    } else {
      pos += 152; // 19 raw doubles
    }
  }
  // The last slot must end exactly at the end of the bank, with no bytes left over.
  EXPECT_EQ(pos, bank.size());
  return names;
}

TEST_F(OurVst2, NewBankHoldsSlot0AsStateAndTheFactorySlotsAsRawValues) {
  Effect fx(module.Entry());
  const auto bank = TakeChunk(fx, true);
  ASSERT_EQ(bank.size(), 5283u);
  EXPECT_EQ(std::vector<unsigned char>(bank.begin(), bank.begin() + 8),
            (std::vector<unsigned char>{0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00}));
  const auto names = WalkBank(bank, true);
  ASSERT_EQ(names.size(), 25u);
  // Only the first 23 characters are compared, since the bank's stored names may run longer than
  // what the program-name query shows.
  for (int slot = 0; slot < 25; ++slot) EXPECT_EQ(names[static_cast<size_t>(slot)].substr(0, 23), kProgramNames[slot]);
  // Read back, every slot holds a plug-in state from then on.
  ASSERT_EQ(GiveChunk(fx, true, bank), 1);
  // Once taken back, every slot walks as a state, and the names are unchanged.
  EXPECT_EQ(WalkBank(TakeChunk(fx, true), false), names);
}

TEST_F(OurVst2, BankAndProgramChunksCarryNamesAndValuesToAnotherInstance) {
  Effect a(module.Entry()), b(module.Entry());
  // Slot 3 gets a new name and a ratio of 0.5, then slot 5, which becomes current, gets a new
  // threshold.
  a.Dispatch(vst2::effSetProgram, 0, 3);
  char name[] = "Renamed";
  a.Dispatch(vst2::effSetProgramName, 0, 0, name);
  a.e->setParameter(a.e, kRatio, 0.5f);
  a.Dispatch(vst2::effSetProgram, 0, 5);
  a.e->setParameter(a.e, kThreshold, 0.125f);
  const auto bank = TakeChunk(a, true);
  ASSERT_FALSE(bank.empty());
  ASSERT_EQ(GiveChunk(b, true, bank), 1);
  EXPECT_EQ(ProgramNames(b), ProgramNames(a));
  // Like a host, select the program that was current when the bank was taken.
  b.Dispatch(vst2::effSetProgram, 0, 5);
  EXPECT_EQ(Params(b), Params(a));
  b.Dispatch(vst2::effSetProgram, 0, 3);
  EXPECT_FLOAT_EQ(b.e->getParameter(b.e, kRatio), 0.5f);

  // a is still on slot 5, so the program chunk carries that slot with its new ratio.
  a.e->setParameter(a.e, kRatio, 0.75f);
  const auto program = TakeChunk(a, false);
  // A program chunk begins with the same 8-byte header as a bank.
  EXPECT_EQ(Read32(program.data()), 0x70666674);
  EXPECT_EQ(Read32(program.data() + 4), 0x00010000);
  ASSERT_EQ(GiveChunk(b, false, program), 1);
  EXPECT_EQ(Params(b), Params(a));
  // The program chunk re-stores the current slot.
  b.Dispatch(vst2::effSetProgram, 0, 0);
  b.Dispatch(vst2::effSetProgram, 0, 3);
  EXPECT_FLOAT_EQ(b.e->getParameter(b.e, kRatio), 0.75f);
}

// Hosts may hand back the buffer effGetChunk gave them, before asking for another: it restores
// what it held.
TEST_F(OurVst2, AChunkHandedBackInTheBufferItCameInRestoresIt) {
  for (const bool bank : {true, false}) {
    SCOPED_TRACE(bank ? "bank" : "program");
    Effect fx(module.Entry());
    fx.e->setParameter(fx.e, kRatio, 0.5f);
    const auto params = Params(fx);
    void* data = nullptr;
    // The plug-in's own pointer is kept, not a copy, to hand back below.
    const intptr_t size = fx.Dispatch(vst2::effGetChunk, bank ? 0 : 1, 0, &data);
    ASSERT_GT(size, 0);
    fx.e->setParameter(fx.e, kRatio, 0.25f);
    if (bank) fx.Dispatch(vst2::effSetProgram, 0, 0); // the slot keeps the changed value, as hosts' edits do
    EXPECT_EQ(fx.Dispatch(vst2::effSetChunk, bank ? 0 : 1, size, data), 1);
    EXPECT_EQ(Params(fx), params);
  }
}

// Banks cut short or with lengths pointing past their end change nothing and report failure.
TEST_F(OurVst2, DamagedBankIsRefusedWithoutChangingWhatItCannotRead) {
  Effect src(module.Entry());
  char name[] = "Keep me";
  src.Dispatch(vst2::effSetProgramName, 0, 0, name);
  const auto bank = TakeChunk(src, true);
  ASSERT_FALSE(bank.empty());

  Effect fx(module.Entry());
  fx.e->setParameter(fx.e, kThreshold, 0.5f);
  const auto names = ProgramNames(fx);
  const auto params = Params(fx);
  auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(ProgramNames(fx), names) << what;
    EXPECT_EQ(Params(fx), params) << what;
    EXPECT_EQ(fx.Dispatch(vst2::effGetProgram), 0) << what;
  };
  // Cuts at 4 and 6 fall inside the header, 8 right after it, 11 inside slot 0's name length and
  // 20 right after "Keep me" and its flag (8 + 4 + 7 + 1). bank.size() - 152 drops the length of
  // one raw slot, and bank.size() - 1 drops the last byte.
  for (size_t cut : {size_t{4}, size_t{6}, size_t{8}, size_t{11}, size_t{20}, size_t{600}, size_t{1000}, bank.size() - 152,
                     bank.size() - 1}) {
    std::vector<unsigned char> shortBank(bank.begin(), bank.begin() + static_cast<long>(cut));
    EXPECT_EQ(GiveChunk(fx, true, shortBank), 0) << "cut at " << cut;
    unchanged("cut at " + std::to_string(cut));
  }
  // A negative length, the largest 32-bit value and a moderate one. Each is tried as slot 0's name
  // length and then as its state length, and each must be refused with fx unchanged.
  for (int32_t badLength : {-1, 0x7fffffff, 6000}) {
    auto broken = bank;
    // Offset 8 is the first field after the header.
    std::memcpy(&broken[8], &badLength, 4); // slot 0's name length
    EXPECT_EQ(GiveChunk(fx, true, broken), 0) << badLength;
    unchanged("name length " + std::to_string(badLength));
    broken = bank;
    const size_t slot0State = 8 + 4 + 7 + 1; // after "Keep me" and its flag
    std::memcpy(&broken[slot0State], &badLength, 4);
    EXPECT_EQ(GiveChunk(fx, true, broken), 0) << badLength;
    unchanged("state length " + std::to_string(badLength));
  }
  // A null buffer is refused whether its stated size is zero or not.
  EXPECT_EQ(fx.Dispatch(vst2::effSetChunk, 0, 0, nullptr), 0);
  EXPECT_EQ(fx.Dispatch(vst2::effSetChunk, 1, 100, nullptr), 0);
}

struct Rendered {
  // Output channels kept as doubles, so whole renders compare with ==.
  std::vector<std::vector<double>> out;
};

// Renders one second through a fresh instance with "Sidechain" on "External".
Rendered RenderWithSidechain(Module& module, bool sidechainBuffers, bool loudSidechain, bool disconnect) {
  // sidechainBuffers decides whether channels 2 and 3 are filled, loudSidechain whether they carry
  // a tone or silence, and disconnect whether pins 2 and 3 are switched off through
  // effConnectInput.
  Effect fx(module.Entry());
  fx.e->setParameter(fx.e, kSidechain, 1.f);
  fx.e->setParameter(fx.e, kThreshold, 0.5f); // -30 dB
  fx.e->setParameter(fx.e, kRatio, 1.f);      // 20:1
  fx.Start(48000.0, 512, true);
  if (disconnect) {
    EXPECT_EQ(fx.Dispatch(vst2::effConnectInput, 2, 0), 1);
    EXPECT_EQ(fx.Dispatch(vst2::effConnectInput, 3, 0), 1);
  }
  constexpr int kFrames = 48000;
  auto in = TestSignal(2, kFrames);
  for (auto& c : in)
    for (auto& x : c) x *= 0.02; // far below the threshold on its own
  // Without sidechainBuffers, channels 2 and 3 stay empty vectors.
  in.resize(4);
  if (sidechainBuffers) {
    // A loud tone: the detector's high-pass would remove a constant.
    in[2].assign(kFrames, 0.0);
    if (loudSidechain)
      for (int i = 0; i < kFrames; ++i) in[2][static_cast<size_t>(i)] = 0.9 * std::sin(2.0 * M_PI * 200.0 * i / 48000.0);
    in[3] = in[2];
  }
  Rendered r;
  r.out.assign(2, std::vector<double>(kFrames));
  // 93 full blocks of 512, then a last block of 48000 - 47616 = 384 frames. pos passes each
  // block's offset into the buffers.
  for (int pos = 0; pos < kFrames; pos += 512) fx.Process(in, r.out, std::min(512, kFrames - pos), pos);
  return r;
}

double Rms(const std::vector<double>& x, size_t from) {
  // Needs from < x.size(). 24000 skips the first half second, so the level is measured after the
  // detector has settled.
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(x.size() - from));
}

TEST_F(OurVst2, UnconnectedSidechainReadsZeros) {
  const auto silent = RenderWithSidechain(module, true, false, false);
  const auto loud = RenderWithSidechain(module, true, true, false);
  const auto missing = RenderWithSidechain(module, false, false, false);
  const auto disconnected = RenderWithSidechain(module, true, true, true);
  // The loud sidechain compresses: proof that it is heard at all.
  EXPECT_LT(Rms(loud.out[0], 24000), 0.5 * Rms(silent.out[0], 24000));
  // Exact equality: missing buffers and disconnected pins must both act as a silent sidechain.
  EXPECT_EQ(missing.out, silent.out);
  EXPECT_EQ(disconnected.out, silent.out);
}

TEST_F(OurVst2, HostTempoReachesTheTempoParameterInSyncMode) {
  Effect fx(module.Entry());
  fx.Start(48000.0, 512);
  std::vector<std::vector<float>> in(4, std::vector<float>(512, 0.f)), out(2, std::vector<float>(512));
  for (double tempo : {100.0, 137.0}) {
    // Set before the block, so that block's time information carries the new tempo.
    Log().tempo = tempo;
    fx.Process(in, out, 512);
    // The display shows the tempo as a whole number: 137.0 gives "137".
    EXPECT_EQ(fx.Text(vst2::effGetParamDisplay, kTempo), std::to_string(static_cast<int>(tempo)));
  }
}

// The timer runs without an editor and reports an oversampling change's latency to the host,
// never from inside a process call.
TEST_F(OurVst2, LatencyChangeReachesTheHostFromTheTimerNotTheAudioThread) {
  Effect fx(module.Entry());
  fx.Start(48000.0, 256);
  std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.f)), out(2, std::vector<float>(256));
  // 0.25 is step 1 of the 5 oversampling values ("2x"), 0 is "None" and 1 is "16x", with the
  // latencies expected after each.
  const struct { float normalized; int latency; } steps[] = {{0.25f, 4}, {0.f, 0}, {1.f, 5}};
  for (const auto& s : steps) {
    const int before = Log().ioChanged;
    fx.e->setParameter(fx.e, kOversample, s.normalized);
    // Each step gets two seconds. Processing keeps the audio side running, and pumping gives the
    // timer its ticks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Log().ioChanged == before && std::chrono::steady_clock::now() < deadline) {
      fx.Process(in, out, 256);
      tohost::SleepPumping(2);
    }
    EXPECT_GT(Log().ioChanged, before) << s.latency;
    EXPECT_EQ(__atomic_load_n(&fx.e->initialDelay, __ATOMIC_RELAXED), s.latency);
  }
  EXPECT_EQ(Log().ioChangedOnAudioThread, 0);
}

// Host calls on one thread, audio on another and the plug-in's own timer at once.
TEST_F(OurVst2, HostCallsProcessingAndTimerRunTogether) {
  Effect fx(module.Entry());
  fx.Start(48000.0, 128);
  std::atomic<bool> stop{false};
  // Processes nonstop until stop is set, at the same time as the host calls below.
  std::thread audio([&] {
    std::vector<std::vector<float>> in(4, std::vector<float>(128, 0.1f)), out(2, std::vector<float>(128));
    while (!stop) fx.Process(in, out, 128);
  });
  for (int round = 0; round < 40; ++round) {
    // Cycles through all 19 indices with values 0, 0.25, 0.5, 0.75 and 1.
    fx.e->setParameter(fx.e, round % kNumParams, static_cast<float>(round % 5) / 4.f);
    fx.Text(vst2::effGetParamDisplay, round % kNumParams);
    fx.e->getParameter(fx.e, kThreshold);
    // Rounds 3, 13, 23 and 33 switch to programs 3, 13, 23 and 8.
    if (round % 10 == 3) fx.Dispatch(vst2::effSetProgram, 0, round % 25);
    // Rounds 7, 17, 27 and 37 take the current program's chunk and hand it straight back while
    // audio runs.
    if (round % 10 == 7) {
      const auto program = TakeChunk(fx, false);
      EXPECT_EQ(GiveChunk(fx, false, program), 1);
    }
    // About 5 ms between rounds, so timer ticks fall between host calls.
    tohost::SleepPumping(5);
  }
  // The audio thread refers to fx, so it is stopped and joined before fx goes out of scope.
  stop = true;
  audio.join();
}

} // namespace
