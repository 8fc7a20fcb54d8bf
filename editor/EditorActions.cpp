#include "EditorActions.h"

#include <cstdint>
#include <cstring>

#include "IGraphics.h"
#include "TarvicOrvantis.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {

// The authors' submenus: root title, menu text and the first preset index each holds. The last
// one also takes every later preset.
struct AuthorMenu {
  const char* title;
  const char* text;
  int firstPreset;
};
constexpr AuthorMenu kAuthors[] = {
  {"im", "Ilvo Marant", 1},
  {"db", "Desko Brunel", 6},
  {"av", "Arlin Vosk", 19},
  {"cc", "Caspo Caldet", 23},
};
constexpr int kNumAuthors = static_cast<int>(sizeof kAuthors / sizeof kAuthors[0]);
constexpr int kRootLoadFileItem = 0;
// Root items before the name of preset 0: "Load custom preset" and the separator.
constexpr int kRootItemsBeforePresets = 2;

void RecallPreset(TarvicOrvantis& plug, int32_t idx) {
  plug.SendMessageToProcessor(kMsgRestorePreset, 0, static_cast<int>(sizeof idx), &idx);
}

// The path goes with its terminating zero; the declared size covers exactly that text, so the
// receiver never reads past what was sent.
void SendPath(TarvicOrvantis& plug, int msgTag) {
  const char* path = plug.mPresetPath.Get();
  plug.SendMessageToProcessor(msgTag, 0, static_cast<int>(std::strlen(path) + 1), path);
}

} // namespace

void ShowPresetMenu(TarvicOrvantis& plug, IControl* pButton) {
  if (!pButton || !pButton->GetUI()) return;
  ClickSplashAction(pButton);

  IPopupMenu root("", 0, false);
  root.AppendItem("Load custom preset", IPopupMenu::Item::kNoFlags, -1);
  root.AppendItem("", IPopupMenu::Item::kSeparator, -1);

  IPopupMenu* authors[kNumAuthors];
  for (auto& m : authors) m = new IPopupMenu("", 0, false);

  // Set before the submenus are appended, so that they inherit it.
  root.SetCompletion([&plug, pButton](IPopupMenu* pMenu) { OnPresetMenuChosen(plug, pButton, pMenu); });

  for (int i = 0; i < plug.NPresets(); ++i) {
    if (i == 0) {
      root.AppendItem(plug.PresetName(i), IPopupMenu::Item::kNoFlags, -1);
      continue;
    }
    int a = kNumAuthors - 1;
    while (a > 0 && i < kAuthors[a].firstPreset) --a;
    authors[a]->AppendItem(plug.PresetName(i), IPopupMenu::Item::kNoFlags, -1);
  }

  for (int a = 0; a < kNumAuthors; ++a) {
    authors[a]->SetRootTitle(kAuthors[a].title);
    root.AppendItem(kAuthors[a].text, authors[a], -1); // the root menu owns it from here
  }

  pButton->GetUI()->ShowPopupMenu(pButton, root, pButton->GetRECT(), -1);
}

void OnPresetMenuChosen(TarvicOrvantis& plug, IControl* pButton, IPopupMenu* pMenu) {
  if (!pMenu) return;
  const int chosen = pMenu->ChosenIndex();
  const std::string title = pMenu->GetRootTitle();
  for (const auto& author : kAuthors) {
    if (title == author.title) {
      RecallPreset(plug, chosen + author.firstPreset);
      return;
    }
  }
  if (chosen != kRootLoadFileItem) {
    RecallPreset(plug, chosen - kRootItemsBeforePresets);
    return;
  }
  // "Load custom preset": the prompt proposes the last path and its answer becomes the path.
  IGraphics* g = pButton ? pButton->GetUI() : nullptr;
  std::string fileName = plug.mPresetPath.Get();
  std::string directory;
  if (g) g->AskForFile(fileName, directory, EFileAction::Open, "fxp");
  else fileName.clear();
  plug.mPresetPath.Set(fileName.c_str());
  if (plug.mPresetPath.GetLength() > 0) SendPath(plug, kMsgLoadPresetFile);
}

std::string PresetFileName(const std::string& path) {
  const auto sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

void SavePresetToFile(TarvicOrvantis& plug, IControl* pButton) {
  if (!pButton || !pButton->GetUI()) return;
  ClickSplashAction(pButton);
  std::string fileName = PresetFileName(plug.mPresetPath.Get());
  std::string directory = plug.mPresetPath.Get();
  pButton->GetUI()->AskForFile(fileName, directory, EFileAction::Save, "fxp");
  if (fileName.empty()) return;
  plug.mPresetPath.Set(fileName.c_str());
  SendPath(plug, kMsgSavePresetFile);
}

std::string BuildDateLine() {
  // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
  return "Built on " + date;
}

void ShowAbout(TarvicOrvantis& plug, IControl*) {
  IGraphics* g = plug.Editor();
  if (!g) return;
  WDL_String version;
  plug.GetPluginVersionStr(version);
  const std::string text = std::string(plug.GetPluginName()) + " " + version.Get();
  const std::string caption = std::string("Made by ") + plug.GetMfrName() + ", concept by Ilvo Marant\n" + BuildDateLine();
  g->ShowMessage(text.c_str(), caption.c_str(), kMB_OK, nullptr);
}

void ToggleHelp(TarvicOrvantis& plug, IControl* pButton) {
  if (!pButton || !pButton->GetUI()) return;
  ClickSplashAction(pButton);
  IGraphics* g = pButton->GetUI();
  plug.mTooltipsEnabled = !g->TooltipsEnabled();
  g->SetTooltipsEnabled(plug.mTooltipsEnabled);
}
