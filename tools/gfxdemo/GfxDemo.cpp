// Opens an editor window with a few controls on the graphics layer: knobs, a toggle, tabs, a
// caption with its value menu, a menu button, a message box, a file prompt, tooltips and the
// corner resizer. Runs its own event loop with a 20 ms timer, as a host would drive it.
#include <cstdio>
#include <cstring>
#include <string>

#include "IControls.h"
#include "IGEditorDelegate.h"
#include "IGraphics.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {

// Parameter indices; kNumParams counts them and sizes the delegate.
enum { kGain, kMix, kMode, kSwitch, kNumParams };

class DemoPlugin : public IGEditorDelegate {
public:
  // Defines the four parameters and stores two callbacks: mCreateGraphics makes an 800 x 600
  // editor at 60 frames per second and scale 1, and mBuildLayout fills it through Build.
  DemoPlugin() : IGEditorDelegate(kNumParams) {
    GetParam(kGain)->DefineDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(kMix)->DefineDouble("Mix", 100.0, 0.0, 100.0, 1.0, "%");
    // Three values, 0 to 2, named by the display texts below; the tab labels in Build repeat the
    // same texts.
    GetParam(kMode)->DefineEnum("Mode", 0, 3);
    GetParam(kMode)->AddDisplayText(0, "Sync.");
    GetParam(kMode)->AddDisplayText(1, "Manual");
    GetParam(kMode)->AddDisplayText(2, "Detect");
    GetParam(kSwitch)->DefineBool("Switch", false);
    mCreateGraphics = [this]() { return new IGraphics(*this, 800, 600, 60, 1.f); };
    mBuildLayout = [this](IGraphics* g) { Build(g); };
  }
  // Prints each change with the parameter's own formatted value.
  void OnParamChange(int idx) override {
    std::printf("%s = %s\n", GetParam(idx)->Name(), GetParam(idx)->FormatValue().c_str());
  }
  // What a plug-in's timer would do: feed a read-out.
  void Tick() {
    // Returns early until an editor exists and Build has set mTicks, so a tick before the layout
    // is built does nothing.
    if (!Editor() || !mTicks) return;
    char buf[32];
    // Pre-increment, so the first tick shows "1 ticks".
    std::snprintf(buf, sizeof buf, "%d ticks", ++mCount);
    mTicks->SetText(buf);
  }

private:
  void Build(IGraphics* g) {
    // The resizer spans the whole bounds with a 20-pixel handle; resizing scales the drawing
    // rather than relaying it out.
    g->SetCornerResizer(new ICornerResizerControl(g->GetBounds(), 20.f), EUIResizerMode::Scale, false);
    g->SetBackgroundPanel(IPattern(IColor(255, 48, 48, 48)));
    // The names registered here are the font ids the IText values below refer to ("text",
    // "title").
    g->RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->RegisterFont("text", "TitilliumWeb-Regular.ttf");
    g->RegisterFont("title", "Oxanium-Medium.ttf");
    g->SetTooltipsEnabled(true);
    g->EnableMouseOver(true);
    const IText label(20.f, IColor(255, 200, 200, 200), "text", EAlign::Center, EVAlign::Middle);
    // The knob style takes the default and removes the frame, adds a black shadow 5 pixels down
    // with a blur of 10, centres the label, and puts the value text at the bottom.
    const IVStyle knob = DEFAULT_STYLE.WithDrawFrame(false).WithShadowOffsets(0, 5).WithShadowBlur(10)
                           .WithColor(kSH, COLOR_BLACK).WithLabelText(label).WithValueText(label.WithVAlign(EVAlign::Bottom));
    // The switch style builds on the knob style with rounder corners, a pressed colour and a
    // smaller, dark value text.
    const IVStyle sw = knob.WithCornerRoundness(0.2f).WithColor(kPR, IColor(255, 255, 178, 255))
                         .WithValueText(label.WithSize(16).WithFGColor(IColor(255, 32, 32, 32)));

    g->AddControl(new ITextControl(IRECT(0, 20, 800, 70), "Graphics layer demo", IText(36.f, COLOR_GRAY, "title")));
    // The static_cast relies on AddControl returning the control passed to it; the cast is needed
    // to reach SetPointerThickness.
    auto* gain = static_cast<IVKnobControl*>(g->AddControl(new IVKnobControl(IRECT(60, 100, 200, 280), kGain, "Gain", knob, true, false, -135, 135, 0, EDirection::Vertical, 4.0, 0.f)));
    gain->SetPointerThickness(7.f);
    gain->SetTooltip("Drag to change, click the value to type one, double click to reset");
    auto* mix = static_cast<IVKnobControl*>(g->AddControl(new IVKnobControl(IRECT(240, 100, 380, 280), kMix, "Mix", knob, true)));
    mix->SetTooltip("A knob with a value arc");
    g->AddControl(new IVToggleControl(IRECT(420, 110, 520, 190), kSwitch, "Switch", sw, "OFF", "ON"))->SetTooltip("On or off");
    // The tabs and the caption below are both bound to kMode, so choosing a tab changes the
    // caption and the other way round.
    g->AddControl(new IVTabSwitchControl(IRECT(420, 220, 700, 270), kMode, {"Sync.", "Manual", "Detect"}, "", sw.WithShowLabel(false)))
      ->SetTooltip("Choose a tab");
    g->AddControl(new ICaptionControl(IRECT(560, 120, 700, 160), kMode, label, IColor(255, 70, 70, 70)))
      ->SetTooltip("Click for the list of values");
    // The menu is built anew on each click; its completion runs when an item is chosen and prints
    // the choice.
    g->AddControl(new IVButtonControl(IRECT(60, 340, 200, 380), [](IControl* c) {
      ClickSplashAction(c);
      IPopupMenu menu;
      menu.SetCompletion([c](IPopupMenu* m) {
        std::printf("menu \"%s\" item %d: %s\n", m->GetRootTitle(), m->ChosenIndex(), m->GetItemText(m->ChosenIndex()));
        // The file prompt is chosen by the item's text, so renaming "Open a file..." where it is
        // appended must be matched here.
        if (std::string(m->GetItemText(m->ChosenIndex())) == "Open a file...") {
          std::string name, dir;
          c->GetUI()->AskForFile(name, dir, EFileAction::Open, "fxp");
          std::printf("file: \"%s\"\n", name.c_str());
        }
      });
      menu.AppendItem("Open a file...");
      menu.AppendSeparator();
      auto* sub = new IPopupMenu("sub");
      sub->AppendItem("First");
      sub->AppendItem("Second", IPopupMenu::Item::kChecked);
      sub->AppendItem("Disabled", IPopupMenu::Item::kDisabled);
      menu.AppendItem("More", sub);
      c->GetUI()->ShowPopupMenu(c, menu, c->GetRECT(), -1);
    }, "MENU", sw.WithDrawShadows(false).WithColor(kFG, COLOR_GRAY)))->SetTooltip("A menu with a submenu");
    g->AddControl(new IVButtonControl(IRECT(240, 340, 380, 380), [](IControl* c) {
      c->GetUI()->ShowMessage("Graphics layer demo", "Cairo, FreeType and Xlib\nBuilt on " __DATE__, kMB_OK);
    }, "ABOUT", sw.WithDrawShadows(false).WithColor(kFG, COLOR_GRAY)))->SetTooltip("A message box");
    // This toggle has an action instead of a parameter: each click flips tooltips for the whole UI
    // and shows "HELP" in both states.
    g->AddControl(new IVToggleControl(IRECT(420, 340, 520, 380), [](IControl* c) {
      c->GetUI()->SetTooltipsEnabled(!c->GetUI()->TooltipsEnabled());
    }, "", sw.WithShowLabel(false), "HELP", "HELP", true))->SetTooltip("Tooltips on and off");
    // Keeping this pointer is what lets Tick update the read-out.
    mTicks = static_cast<ITextControl*>(g->AddControl(new ITextControl(IRECT(560, 340, 760, 380), "", label)));
    g->AddControl(new IVPanelControl(IRECT(40, 420, 760, 560), "Panel", DEFAULT_STYLE.WithCornerRoundness(0.1f).WithDrawShadows(false)
                                       .WithColor(kFG, IColor(76, 148, 0, 211)).WithLabelText(label)));
  }

  // Null until Build runs; set only there.
  ITextControl* mTicks = nullptr;
  // The number of ticks so far, shown by the read-out.
  int mCount = 0;
};

} // namespace

// With "--png FILE", draws the editor headless and writes it out without a display. Otherwise it
// opens a window, drives Tick from a 20 ms timer and returns when the event loop ends.
int main(int argc, char** argv) {
  DemoPlugin plugin;
  if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
    IGraphics* g = plugin.OpenHeadless();
    // This is false when either the headless editor or the PNG write fails; the window is closed
    // in both cases.
    const bool ok = g && g->WritePNG(argv[2]);
    plugin.CloseWindow();
    return ok ? 0 : 1;
  }
  // Any failure to open is reported as a missing X display.
  if (!plugin.OpenWindow(nullptr)) {
    std::fprintf(stderr, "gfxdemo: no X display (set DISPLAY, or use --png FILE)\n");
    return 1;
  }
  IGraphics* g = plugin.Editor();
  // Capturing plugin by reference holds because plugin lives in main until after the loop and
  // CloseWindow.
  g->StartTimer(20, [&plugin]() { plugin.Tick(); });
  g->RunEventLoop();
  plugin.CloseWindow();
  return 0;
}
