/*
 * Tests writing and reading single-preset files. SavePresetFile writes a 132-byte big-endian file:
 * a 28-byte header, a 28-byte name field and 19 normalized values stored as 32-bit floats.
 * LoadPresetFile refuses any file whose header, length or values fail its checks, and it leaves
 * the instance unchanged when it does. A successful load sets the parameters from the
 * single-precision values and renames the current slot, unless the name field is empty. It also
 * stores a state in that slot, without announcing the values. The fixture gives each test its own
 * temporary directory, so a test can count what a save leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "StateTestUtil.h"

using namespace state_test;
namespace fs = std::filesystem;

namespace {

class PresetFile : public ::testing::Test {
protected:
  // On POSIX, mkdtemp creates a uniquely named directory in one step. On Windows, random names are
  // tried up to 16 times, because create_directory returns false when the name already exists.
  void SetUp() override {
#if defined(_WIN32)
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && mDir.empty(); ++attempt) {
      const fs::path dir = fs::temp_directory_path() / ("to-presets-" + std::to_string(rd()));
      if (fs::create_directory(dir)) mDir = dir;
    }
    ASSERT_FALSE(mDir.empty());
#else
    std::string tmpl = (fs::temp_directory_path() / "to-presets-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    mDir = tmpl;
#endif
  }
  // Removes the directory with everything in it, including any FIFO or file a test made.
  void TearDown() override { fs::remove_all(mDir); }

  std::string Path(const char* name) const { return (mDir / name).string(); }

  // Returns the whole file as bytes, or an empty vector if it cannot be opened.
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Counts the entries in the test directory, so a test can show that a save left no temporary
  // file.
  size_t EntriesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(mDir), fs::directory_iterator())); }

  fs::path mDir;
};

// Big-endian read; for example, bytes 01 02 03 04 give 0x01020304.
uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void SetBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Stores the float's IEEE bits in big-endian order, the way the file holds its values.
void SetBEFloat(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  SetBE32(b, at, bits);
}

} // namespace

TEST_F(PresetFile, NewInstanceSavesTheGolden132Bytes) {
  auto p = MakePlug();
  ASSERT_TRUE(p->SavePresetFile(Path("default.fxp").c_str()));
  const std::vector<uint8_t> b = Read(Path("default.fxp"));
  ASSERT_EQ(b.size(), 132u);
  // The fixed 28-byte header, compared byte for byte.
  const std::vector<uint8_t> header = {0x43, 0x63, 0x6E, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x46, 0x78, 0x43, 0x6B, 0x00, 0x00,
                                       0x00, 0x01, 0x51, 0x7A, 0x64, 0x77, 0x00, 0x00, 0x27, 0x11, 0x00, 0x00, 0x00, 0x13};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
  // The name is zero-padded to the end of the 28-byte field.
  std::vector<uint8_t> name(28, 0);
  std::memcpy(name.data(), "Default", 7);
  EXPECT_TRUE(std::equal(name.begin(), name.end(), b.begin() + 28));
  for (int i = 0; i < kParamCount; ++i) {
    // Each value in the file is the parameter's normalized value narrowed to float.
    const float expected = static_cast<float>(p->GetParam(i)->NormalizedValue());
    uint32_t bits = 0;
    std::memcpy(&bits, &expected, sizeof bits);
    EXPECT_EQ(BE32(b, 56 + 4 * static_cast<size_t>(i)), bits) << p->GetParam(i)->Name();
  }
  EXPECT_EQ(EntriesInDir(), 1u) << "no temporary file may stay behind";
}

TEST_F(PresetFile, LoadingGivesBackSinglePrecisionValuesAndReStoresTheCurrentSlot) {
  auto writer = MakePlug();
  ASSERT_TRUE(writer->RecallPreset(1)); // Threshold -39.999999, a 39-byte name
  ASSERT_TRUE(writer->SavePresetFile(Path("a.fxp").c_str()));
  const std::vector<uint8_t> b = Read(Path("a.fxp"));
  // The 39-byte name is cut to 27 characters so that byte 55 can hold the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), std::string("IM - Master BUSS FBK (using 7 db of GR)").substr(0, 27));
  EXPECT_EQ(b[55], 0);

  auto reader = MakePlug();
  ASSERT_TRUE(reader->RecallPreset(4));
  reader->GetParam(kInputGain)->Set(-3.0);
  ASSERT_TRUE(reader->LoadPresetFile(Path("a.fxp").c_str()));
  // Loading keeps the current slot index and renames that slot with the truncated name.
  EXPECT_EQ(reader->GetCurrentPresetIdx(), 4);
  EXPECT_STREQ(reader->PresetName(4), "IM - Master BUSS FBK (using");
  for (int i = 0; i < kParamCount; ++i) {
    const iplug::IParam* param = reader->GetParam(i);
    const float normalized = static_cast<float>(writer->GetParam(i)->NormalizedValue());
    // A loaded value is the float normalized value mapped back and clamped. Precision is therefore
    // lost: -39.999999 comes back near -39.9999994.
    EXPECT_EQ(Bits(param->Value()), Bits(param->ClampValue(param->ValueFromNormalized(normalized)))) << param->Name();
  }
  EXPECT_NEAR(reader->GetParam(kThreshold)->Value(), -39.9999994, 1e-6);
  EXPECT_NE(reader->GetParam(kThreshold)->Value(), -39.999999);
  EXPECT_DOUBLE_EQ(reader->InputGain(), 1.0) << "the loaded Input Gain 0 dB was not announced";

  // The slot now holds a state: recalling it later reads the loaded values back.
  const iplug::IByteChunk& content = reader->GetPreset(4)->mChunk;
  int32_t length = 0;
  content.Get(&length, 0);
  // The slot now holds a length-prefixed text state, not raw values.
  EXPECT_EQ(content.Size(), 4 + length);
  const double loaded = reader->GetParam(kThreshold)->Value();
  ASSERT_TRUE(reader->RecallPreset(0));
  ASSERT_TRUE(reader->RecallPreset(4));
  EXPECT_EQ(reader->GetParam(kThreshold)->Value(), loaded);
}

TEST_F(PresetFile, AnEmptyNameFieldKeepsTheSlotName) {
  auto p = MakePlug();
  ASSERT_TRUE(p->SavePresetFile(Path("n.fxp").c_str()));
  std::vector<uint8_t> b = Read(Path("n.fxp"));
  std::fill(b.begin() + 28, b.begin() + 56, 0);
  // A changed Ratio shows that the load went through even with no name.
  SetBEFloat(b, 56 + 4 * kRatio, 0.5f);
  Write(Path("n.fxp"), b);
  ASSERT_TRUE(p->RecallPreset(12));
  ASSERT_TRUE(p->LoadPresetFile(Path("n.fxp").c_str()));
  // Slot 12 keeps its factory name.
  EXPECT_STREQ(p->PresetName(12), "DB - SNARE BOTTOM  (using 5 dB of GR)");
  EXPECT_EQ(p->GetParam(kRatio)->Value(), p->GetParam(kRatio)->ValueFromNormalized(0.5f));
}

TEST_F(PresetFile, DamagedOrForeignFilesAreRefusedWithNothingChanged) {
  auto p = MakePlug();
  ASSERT_TRUE(p->SavePresetFile(Path("good.fxp").c_str()));
  const std::vector<uint8_t> good = Read(Path("good.fxp"));

  struct Case { const char* what; std::function<void(std::vector<uint8_t>&)> damage; };
  const Case cases[] = {
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"opaque-chunk kind", [](auto& b) { SetBE32(b, 8, 0x46504368); }}, // 'FPCh'
      {"format version 2", [](auto& b) { SetBE32(b, 12, 2); }},
      {"other plug-in code", [](auto& b) { SetBE32(b, 16, 0x517A6478); }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"header only", [](auto& b) { b.resize(56); }},
      {"empty file", [](auto& b) { b.clear(); }},
      {"NaN value", [](auto& b) { SetBEFloat(b, 56 + 4 * 18, std::numeric_limits<float>::quiet_NaN()); }},
      {"infinite value", [](auto& b) { SetBEFloat(b, 56, std::numeric_limits<float>::infinity()); }},
  };
  ASSERT_TRUE(p->RecallPreset(8));
  p->GetParam(kInputGain)->Set(-3.0);
  const Snapshot before = Take(*p);
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    // Every damaged copy also changes Ratio, so a load that passed its checks would alter the
    // snapshot.
    SetBEFloat(b, 56 + 4 * kRatio, 1.0f); // a load that got through would change "Ratio"
    c.damage(b);
    Write(Path("bad.fxp"), b);
    EXPECT_FALSE(p->LoadPresetFile(Path("bad.fxp").c_str())) << c.what;
    EXPECT_TRUE(Take(*p) == before) << c.what;
  }
  // An empty or null path, a missing file, a directory and a FIFO are all refused.
  EXPECT_FALSE(p->LoadPresetFile(""));
  EXPECT_FALSE(p->LoadPresetFile(nullptr));
  EXPECT_FALSE(p->LoadPresetFile(Path("missing.fxp").c_str()));
  EXPECT_FALSE(p->LoadPresetFile(mDir.string().c_str())) << "a directory";
#if !defined(_WIN32) // no FIFOs in a Windows file system
  ASSERT_EQ(mkfifo(Path("pipe.fxp").c_str(), 0600), 0);
  EXPECT_FALSE(p->LoadPresetFile(Path("pipe.fxp").c_str())) << "a FIFO must be refused without waiting";
#endif
  EXPECT_TRUE(Take(*p) == before);
  EXPECT_DOUBLE_EQ(p->InputGain(), 1.0);
}

TEST_F(PresetFile, ALongerFileIsReadOnlyAsFarAsItsValues) {
  auto p = MakePlug();
  p->GetParam(kKnee)->Set(0.75);
  ASSERT_TRUE(p->SavePresetFile(Path("long.fxp").c_str()));
  std::vector<uint8_t> b = Read(Path("long.fxp"));
  // Padding with 0xFF to 4096 bytes; only the first 132 bytes are used.
  b.resize(4096, 0xFF);
  Write(Path("long.fxp"), b);
  auto q = MakePlug();
  ASSERT_TRUE(q->LoadPresetFile(Path("long.fxp").c_str()));
  EXPECT_EQ(q->GetParam(kKnee)->Value(), 0.75);
}

TEST_F(PresetFile, AFailedSaveLeavesNoFileAndAGoodSaveReplacesTheOldOneWholeKeepingItsMode) {
  auto p = MakePlug();
  // An empty or null path, a missing directory and a directory standing in the way all fail
  // without leaving a file behind.
  EXPECT_FALSE(p->SavePresetFile(""));
  EXPECT_FALSE(p->SavePresetFile(nullptr));
  EXPECT_FALSE(p->SavePresetFile(Path("no-such-dir/x.fxp").c_str()));
  fs::create_directory(mDir / "taken.fxp");
  EXPECT_FALSE(p->SavePresetFile(Path("taken.fxp").c_str())) << "a directory cannot be replaced";
  EXPECT_EQ(EntriesInDir(), 1u) << "only the directory made above; no temporary file";

  Write(Path("old.fxp"), std::vector<uint8_t>(1000, 0xAB));
#ifndef _WIN32
  // A mode no umask gives a new file: the replacement must have taken the old file's bits.
  // (Windows files have no such bits.)
  ASSERT_EQ(chmod(Path("old.fxp").c_str(), 0604), 0);
#endif
  // The save replaces the 1000-byte file whole, so its size is 132. The two entries are the
  // directory made earlier and old.fxp.
  ASSERT_TRUE(p->SavePresetFile(Path("old.fxp").c_str()));
  EXPECT_EQ(Read(Path("old.fxp")).size(), 132u);
  EXPECT_EQ(EntriesInDir(), 2u);
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(Path("old.fxp").c_str(), &st), 0);
  // The mask 07777 keeps the setuid, setgid and sticky bits as well as the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u) << "the old file's permission bits";
#endif
}
