// The command buttons: the preset menu with its author submenus, the preset-file prompts that
// reach the processor's load and save messages, the about box and the tooltip switch.
#include <cstdio>
#include <string>

#include "EditorActions.h"
#include "EditorFixture.h"
#include "TestTempFiles.h"

using namespace editortest;

namespace {

// Helpers that reach the preset menu and the preset-file prompts by clicking the command buttons,
// with the answer scripted beforehand.
class ActionsTest : public EditorTest {
protected:
  const IGraphics::MenuRecord& LastMenu() const { return g->MenuLog().back(); }
  // The choice is scripted before the click because clicking the load button builds and shows the
  // menu, which takes the scripted path at once. The first index picks a root item, and a second
  // index picks an item of that root item's submenu.
  void ChooseFromPresetMenu(std::vector<int> path) {
    g->ScriptMenuChoice(std::move(path));
    ClickControl(Tagged(kCtrlTagLoad));
  }
  static std::string TempPath(const char* name) { return testfiles::TempPath(name).string(); }
};

TEST_F(ActionsTest, PresetMenuHasSevenRootItemsAndTheAuthorsPresets) {
  // Runs twice, so the menu built after a recall is checked as well as the first one; root item 2
  // is preset 0.
  for (int press = 0; press < 2; ++press) {
    g->ScriptMenuChoice({2}); // recall preset 0, then look at a fresh menu again
    ClickControl(Tagged(kCtrlTagLoad));
    const IPopupMenu& root = *LastMenu().menu;
    ASSERT_EQ(root.NItems(), 7) << "press " << press;
    EXPECT_STREQ(root.GetItemText(0), "Load custom preset");
    EXPECT_TRUE(root.GetItem(1)->GetIsSeparator());
    EXPECT_STREQ(root.GetItemText(2), plug->PresetName(0));
    EXPECT_EQ(LastMenu().bounds, Tagged(kCtrlTagLoad)->GetRECT());
    EXPECT_EQ(LastMenu().valIdx, -1);
    // Each submenu lists a consecutive run of presets beginning at first, so entry p is preset
    // first + p. The runs 1-5, 6-18, 19-22 and 23-24 follow preset 0 with no gaps.
    const struct { int item; const char* text; const char* title; int first, count; } authors[] = {
      {3, "Ilvo Marant", "im", 1, 5}, {4, "Desko Brunel", "db", 6, 13}, {5, "Arlin Vosk", "av", 19, 4},
      {6, "Caspo Caldet", "cc", 23, 2}};
    for (const auto& a : authors) {
      EXPECT_STREQ(root.GetItemText(a.item), a.text);
      const IPopupMenu* sub = root.GetItem(a.item)->GetSubmenu();
      ASSERT_NE(sub, nullptr) << a.text;
      EXPECT_STREQ(sub->GetRootTitle(), a.title);
      ASSERT_EQ(sub->NItems(), a.count) << a.text;
      for (int p = 0; p < a.count; ++p) {
        EXPECT_STREQ(sub->GetItemText(p), plug->PresetName(a.first + p)) << a.text << " " << p;
        EXPECT_EQ(sub->GetItem(p)->GetFlags(), 0);
        EXPECT_EQ(sub->GetItem(p)->GetTag(), -1);
      }
    }
  }
}

TEST_F(ActionsTest, ChoosingAPresetRecallsThatPreset) {
  // Root item 2 and the first, last or second items of the author submenus.
  const struct { std::vector<int> path; int preset; } cases[] = {
    {{3, 0}, 1}, {{4, 12}, 18}, {{5, 0}, 19}, {{6, 1}, 24}, {{2}, 0}, {{4, 0}, 6}};
  for (const auto& c : cases) {
    ChooseFromPresetMenu(c.path);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), c.preset) << "path " << c.path[0];
    // The recalled values reach the parameters and the editor's controls.
    const IPreset* preset = plug->GetPreset(c.preset);
    ASSERT_NE(preset, nullptr);
    // Row 14 is the threshold knob, and its value must equal the parameter's normalised value.
    EXPECT_NEAR(Row(14)->GetValue(), plug->GetParam(kThreshold)->NormalizedValue(), 1e-9);
  }
  // Recalling preset 1 after preset 0 changes the parameters to preset 1's values.
  ChooseFromPresetMenu({2});
  const double threshold0 = Param(kThreshold), ratio0 = Param(kRatio);
  ChooseFromPresetMenu({3, 0});
  // A difference in either parameter is enough, so two presets that share one of the two values
  // still pass.
  EXPECT_TRUE(Param(kThreshold) != threshold0 || Param(kRatio) != ratio0);
}

TEST_F(ActionsTest, DismissingTheMenuChangesNothing) {
  plug->GetParam(kRatio)->Set(7.0);
  const int before = plug->GetCurrentPresetIdx();
  // The menu closes without a choice, so the load button starts neither a recall nor a file
  // prompt.
  g->ScriptMenuDismiss();
  ClickControl(Tagged(kCtrlTagLoad));
  EXPECT_EQ(plug->GetCurrentPresetIdx(), before);
  EXPECT_EQ(Param(kRatio), 7.0);
  EXPECT_TRUE(g->FilePromptLog().empty());
}

TEST_F(ActionsTest, SaveThenLoadCustomPresetGoesThroughThePresetFile) {
  // Removing the file first means a file left by an earlier run cannot pass the check that the
  // save wrote it.
  const std::string path = TempPath("Warm.fxp");
  std::remove(path.c_str());
  plug->GetParam(kRatio)->Set(6.5);
  plug->GetParam(kAttack)->Set(4);

  // The path answers the save prompt that the click opens, and the processor then writes the file
  // and keeps the path.
  g->ScriptFileAnswer(path);
  ClickControl(Tagged(kCtrlTagSave));
  ASSERT_EQ(g->FilePromptLog().size(), 1u);
  const auto& save = g->FilePromptLog().back();
  EXPECT_EQ(save.action, EFileAction::Save);
  EXPECT_EQ(save.ext, "fxp");
  EXPECT_EQ(save.proposedName, ""); // nothing chosen yet
  EXPECT_STREQ(plug->PresetPath(), path.c_str());
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "message 102 wrote the file";
  // Seeking to the end and reading the position gives the file's length in bytes.
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 132);
  std::fclose(f);

  plug->GetParam(kRatio)->Set(2.0);
  plug->GetParam(kAttack)->Set(1);
  g->ScriptFileAnswer(path);
  // Root item 0 is the load-custom-preset entry, which opens an open prompt instead of recalling a
  // preset.
  ChooseFromPresetMenu({0});
  const auto& load = g->FilePromptLog().back();
  EXPECT_EQ(load.action, EFileAction::Open);
  EXPECT_EQ(load.ext, "fxp");
  EXPECT_EQ(load.proposedName, path); // the last path is proposed
  EXPECT_EQ(load.proposedDir, "");
  EXPECT_NEAR(Param(kRatio), 6.5, 1e-6) << "message 101 loaded the file";
  EXPECT_EQ(Param(kAttack), 4.0);
  EXPECT_NEAR(Row(15)->GetValue(), plug->GetParam(kRatio)->NormalizedValue(), 1e-9);
  std::remove(path.c_str());
}

TEST_F(ActionsTest, CancelledLoadPromptEmptiesThePathAndSendsNothing) {
  const std::string path = TempPath("Keep.fxp");
  g->ScriptFileAnswer(path);
  ClickControl(Tagged(kCtrlTagSave));
  ASSERT_STREQ(plug->PresetPath(), path.c_str());
  plug->GetParam(kRatio)->Set(3.0);

  // A cancelled open prompt clears the stored path and leaves the parameters as they are.
  g->ScriptFileCancel();
  ChooseFromPresetMenu({0});
  EXPECT_STREQ(plug->PresetPath(), "");
  EXPECT_EQ(Param(kRatio), 3.0);
  // So the next save proposes an empty name.
  g->ScriptFileCancel();
  ClickControl(Tagged(kCtrlTagSave));
  EXPECT_EQ(g->FilePromptLog().back().proposedName, "");
  EXPECT_STREQ(plug->PresetPath(), "");
  std::remove(path.c_str());
}

TEST_F(ActionsTest, CancelledSavePromptKeepsThePath) {
  const std::string path = TempPath("Keep2.fxp");
  g->ScriptFileAnswer(path);
  ClickControl(Tagged(kCtrlTagSave));
  // The second save is cancelled, so the stored path stays. Its prompt proposes the file name
  // taken from that path and gives the whole path as the directory.
  g->ScriptFileCancel();
  ClickControl(Tagged(kCtrlTagSave));
  EXPECT_STREQ(plug->PresetPath(), path.c_str());
  EXPECT_EQ(g->FilePromptLog().back().proposedName, PresetFileName(path));
  EXPECT_EQ(g->FilePromptLog().back().proposedDir, path);
  std::remove(path.c_str());
}

// Either kind of slash counts, mixed ones included. A path ending in a slash, or an empty path,
// gives an empty name.
TEST(PresetFileName, TakesTheTextAfterTheLastSlashOfEitherKind) {
  const struct { const char* path; const char* name; } cases[] = {
    {"C:\\presets\\Warm.fxp", "Warm.fxp"}, {"/Users/x/Warm.fxp", "Warm.fxp"},
    {"C:\\a/b\\Warm.fxp", "Warm.fxp"},     {"Warm.fxp", "Warm.fxp"},
    {"", ""},                              {"/dir/", ""}};
  for (const auto& c : cases) EXPECT_EQ(PresetFileName(c.path), c.name) << c.path;
}

TEST_F(ActionsTest, AboutBoxShowsNameAndVersionWithAnOkButtonAndChangesNothing) {
  const double ratio = Param(kRatio);
  IControl* about = Row(3);
  ClickControl(about);
  ASSERT_EQ(g->MessageLog().size(), 1u);
  const auto& m = g->MessageLog().back();
  EXPECT_EQ(m.text, "TarvicOrvantis 1.0.1");
  EXPECT_EQ(m.type, kMB_OK);
  // The caption's text after its first line break must be the build date line.
  const auto nl = m.caption.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(m.caption.substr(nl + 1), BuildDateLine());
  // "Built on Mmm d yyyy": month, day without padding, four-digit year.
  const std::string date = BuildDateLine();
  // rfind starting at position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(date.rfind("Built on ", 0), 0u);
  // A double space would come from a day padded with a space.
  EXPECT_EQ(date.find("  "), std::string::npos);
  EXPECT_EQ(Param(kRatio), ratio);
  EXPECT_FALSE(about->HasAnimation()) << "the about button shows no click animation";
  EXPECT_TRUE(g->MenuLog().empty());
}

TEST_F(ActionsTest, HelpFollowsTheContextsTooltipFlag) {
  EXPECT_FALSE(g->TooltipsEnabled());
  ClickControl(Tagged(kCtrlTagHelp));
  EXPECT_TRUE(plug->mTooltipsEnabled);
  EXPECT_EQ(plug->mTooltipsEnabled, g->TooltipsEnabled());
  // The flag flips from the context's state, not from the member's.
  g->SetTooltipsEnabled(false);
  ClickControl(Tagged(kCtrlTagHelp));
  EXPECT_TRUE(plug->mTooltipsEnabled);
  EXPECT_TRUE(g->TooltipsEnabled());
  ClickControl(Tagged(kCtrlTagHelp));
  EXPECT_FALSE(plug->mTooltipsEnabled);
  EXPECT_FALSE(g->TooltipsEnabled());
}

} // namespace
