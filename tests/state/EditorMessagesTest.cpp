/*
 * Tests how the editor-message handler treats preset restore, save and load requests and unrelated
 * tags. In every case shown the handler returns true, and it acts on the payload only when the
 * payload has the expected shape. A restore needs a whole four-byte index that names an existing
 * slot. A save or load needs a path whose terminating NUL lies within the stated size. The tests
 * check the effects through the current slot, the file on disk, the remembered preset path and a
 * snapshot of the instance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "StateTestUtil.h"
#include "TestTempFiles.h"

using namespace state_test;
namespace fs = std::filesystem;

namespace {

// Returns a plain string so that its c_str() can be sent as a message payload.
std::string TempPath(const char* name) { return testfiles::TempPath(name).string(); }

// Size argument for a path message, counting the terminating NUL; for example, "a.fxp" gives 6.
int SizeWithNul(const std::string& s) { return static_cast<int>(s.size()) + 1; }

} // namespace

TEST(EditorMessages, RestorePresetNeedsAWholeIndex) {
  auto p = MakePlug();
  const int32_t idx = 7;
  // Three bytes are too short for the int32 index, and a null payload has no index at all, so both
  // are ignored and the current slot stays 0.
  EXPECT_TRUE(p->OnEditorMessage(kMsgRestorePreset, 0, 3, &idx));
  EXPECT_TRUE(p->OnEditorMessage(kMsgRestorePreset, 0, 4, nullptr));
  EXPECT_EQ(p->GetCurrentPresetIdx(), 0);
  // Sent this way with all four bytes, the restore does take effect.
  p->SendMessageToProcessor(kMsgRestorePreset, 0, 4, &idx);
  EXPECT_EQ(p->GetCurrentPresetIdx(), 7);
  const int32_t outside = 99;
  // An index past the last slot is ignored, so slot 7 stays current.
  EXPECT_TRUE(p->OnEditorMessage(kMsgRestorePreset, 0, 4, &outside));
  EXPECT_EQ(p->GetCurrentPresetIdx(), 7);
}

TEST(EditorMessages, SaveAndLoadUseThePathUpToItsTerminator) {
  auto p = MakePlug();
  const std::string path = TempPath("a.fxp");
  p->GetParam(kKnee)->Set(0.75);
  EXPECT_TRUE(p->OnEditorMessage(kMsgSavePresetFile, 0, SizeWithNul(path), path.c_str()));
  ASSERT_TRUE(fs::exists(path));
  // A save writes the same fixed 132-byte file that PresetFileTest checks.
  EXPECT_EQ(fs::file_size(path), 132u);

  auto q = MakePlug();
  EXPECT_TRUE(q->OnEditorMessage(kMsgLoadPresetFile, 0, SizeWithNul(path), path.c_str()));
  EXPECT_EQ(q->GetParam(kKnee)->Value(), 0.75);
  EXPECT_EQ(std::string(q->PresetPath()), path);

  // The editor may send the stored path itself; it must be copied before it is replaced.
  const std::string stored = q->PresetPath();
  EXPECT_TRUE(q->OnEditorMessage(kMsgLoadPresetFile, 0, SizeWithNul(stored), q->PresetPath()));
  EXPECT_EQ(std::string(q->PresetPath()), path);
  std::remove(path.c_str());
}

TEST(EditorMessages, AFailedLoadStillRemembersThePath) {
  auto p = MakePlug();
  const std::string path = TempPath("missing.fxp");
  const Snapshot before = Take(*p);
  // The load fails because the file is missing, yet the path is stored and every value stays as it
  // was.
  EXPECT_TRUE(p->OnEditorMessage(kMsgLoadPresetFile, 0, SizeWithNul(path), path.c_str()));
  EXPECT_EQ(std::string(p->PresetPath()), path);
  EXPECT_TRUE(Take(*p) == before);
}

TEST(EditorMessages, PathsWithoutATerminatorInsideTheDataAreIgnored) {
  auto p = MakePlug();
  const std::string path = TempPath("never.fxp");
  const char unterminated[4] = {'/', 't', 'm', 'p'};
  struct Case { int tag; int size; const void* data; };
  // In each case the NUL is missing from the stated size: it lies just past it, it is absent, the
  // data is null, or the size is negative or zero. So nothing is written and the path stays empty.
  const Case cases[] = {
      {kMsgSavePresetFile, static_cast<int>(path.size()), path.c_str()},
      {kMsgSavePresetFile, 4, unterminated},
      {kMsgSavePresetFile, SizeWithNul(path), nullptr},
      {kMsgSavePresetFile, -1, path.c_str()},
      {kMsgLoadPresetFile, static_cast<int>(path.size()), path.c_str()},
      {kMsgLoadPresetFile, 4, unterminated},
      {kMsgLoadPresetFile, 0, path.c_str()},
      {kMsgLoadPresetFile, SizeWithNul(path), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(p->OnEditorMessage(c.tag, 0, c.size, c.data));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_STREQ(p->PresetPath(), "");
  }
}

TEST(EditorMessages, CaptionMenuAndUnknownTagsChangeNothing) {
  auto p = MakePlug();
  const Snapshot before = Take(*p);
  const uint8_t flag = 1;
  const int32_t idx = 5;
  // Covers the two send tags plus arbitrary numbers, including a negative one, each with a
  // one-byte, a four-byte and an empty payload.
  for (int tag : {static_cast<int>(kMsgSendToGroup), static_cast<int>(kMsgSendToAll), 2, 99, 103, -1}) {
    EXPECT_TRUE(p->OnEditorMessage(tag, 3, 1, &flag)) << tag;
    EXPECT_TRUE(p->OnEditorMessage(tag, 3, 4, &idx)) << tag;
    EXPECT_TRUE(p->OnEditorMessage(tag, 3, 0, nullptr)) << tag;
  }
  EXPECT_TRUE(Take(*p) == before);
}
