// Controls, mouse routing, the parameter round trip, menus, prompts, tooltips and the editor
// delegate's open/close cycle on the headless back end.
#include <gtest/gtest.h>

#include <string>

#include "IControls.h"
#include "TestDelegate.h"

using namespace gfxtest;

namespace {

// Records the mouse calls it receives.
class ProbeControl : public IControl {
public:
  // With the default -1 the probe is bound to no parameter, so only the mouse and prompt routing
  // is tested.
  explicit ProbeControl(const IRECT& r, int paramIdx = -1) : IControl(r, paramIdx) {}
  void Draw(IGraphics& g) override { g.FillRect(COLOR_GRAY, mRECT); }
  // Each call adds one letter: D left press, R right press, U release, G drag, 2 double click, O
  // over, X out. Tests compare the whole string, so both the count and the order of calls are
  // checked.
  void OnMouseDown(float, float, const IMouseMod& m) override { log += m.R ? "R" : "D"; }
  void OnMouseUp(float, float, const IMouseMod&) override { log += "U"; }
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override { log += "G"; }
  void OnMouseDblClick(float, float, const IMouseMod&) override { log += "2"; }
  void OnMouseOver(float, float, const IMouseMod&) override { log += "O"; }
  void OnMouseOut() override { log += "X"; }
  // Records what arrived, then defers to the base class so its normal handling still happens.
  void OnMenuChoice(IPopupMenu* m, int valIdx) override {
    menuChoice = m;
    menuValIdx = valIdx;
    IControl::OnMenuChoice(m, valIdx);
  }
  void OnTextEntered(const char* s, int) override { text = s; }
  std::string log, text;
  // Starts as a non-null pointer value, so a test can tell that nullptr was actually passed in
  // rather than nothing being called.
  IPopupMenu* menuChoice = reinterpret_cast<IPopupMenu*>(1);
  // Sentinel that differs from any index a test passes, such as the 7 given to ShowPopupMenu.
  int menuValIdx = -99;
};

// dlg is declared before g, so it is constructed first and is already alive when the 800x600, 60
// fps, scale 1 graphics takes a reference to it.
struct Editor {
  TestDelegate dlg;
  IGraphics g{dlg, 800, 600, 60, 1.f};
  // Press and release at one point, with no drag in between.
  void Click(float x, float y, IMouseMod m = IMouseMod::Left()) {
    g.OnMouseDown(x, y, m);
    g.OnMouseUp(x, y, m);
  }
  // Sends one drag step halfway and one at the target before release; for (50,150) to (50,-50) the
  // steps are (50,50) and then (50,-50).
  void Drag(float x, float y, float toX, float toY, IMouseMod m = IMouseMod::Left()) {
    g.OnMouseDown(x, y, m);
    g.OnMouseDrag(x + 0.5f * (toX - x), y + 0.5f * (toY - y), m);
    g.OnMouseDrag(toX, toY, m);
    g.OnMouseUp(toX, toY, m);
  }
};

} // namespace

TEST(IGraphicsMouse, HitTestingPrefersLaterControlsAndSkipsHiddenAndIgnoredOnes) {
  Editor e;
  e.g.SetBackgroundPanel(IPattern(COLOR_BLACK));
  auto* under = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(0, 0, 200, 200))));
  auto* over = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(100, 100, 300, 300))));
  // The resizer spans the whole bounds but is hit only in its 20 px corner square, which the
  // checks at 790 and 780 probe.
  auto* resizer = new ICornerResizerControl(e.g.GetBounds(), 20.f);
  e.g.SetCornerResizer(resizer);
  EXPECT_EQ(e.g.GetControlAt(150, 150), over);
  EXPECT_EQ(e.g.GetControlAt(50, 50), under);
  EXPECT_EQ(e.g.GetControlAt(400, 400), nullptr) << "the background panel takes no mouse";
  EXPECT_EQ(e.g.GetControlAt(790, 590), resizer);
  EXPECT_EQ(e.g.GetControlAt(780, 580), nullptr) << "the resizer square starts 1 pixel in";
  over->Hide(true);
  EXPECT_EQ(e.g.GetControlAt(150, 150), under);
  over->Hide(false);
  over->SetIgnoreMouse(true);
  EXPECT_EQ(e.g.GetControlAt(150, 150), under);
  over->SetIgnoreMouse(false);

  // The left click logs DU and the right press and release log RU; over was added later, so it
  // wins at (150,150) and under receives nothing.
  e.Click(150, 150);
  e.g.OnMouseDown(150, 150, IMouseMod::Right());
  e.g.OnMouseUp(150, 150, IMouseMod::Right());
  EXPECT_EQ(over->log, "DURU");
  EXPECT_EQ(under->log, "");
  e.g.OnMouseDblClick(150, 150, IMouseMod::Left());
  EXPECT_EQ(over->log, "DURUD") << "double click arrives as a press by default";
  over->SetDblAsSingleClick(false);
  e.g.OnMouseDblClick(150, 150, IMouseMod::Left());
  EXPECT_EQ(over->log, "DURUDU2") << "the earlier press ends, then the double click";
}

TEST(IGraphicsMouse, MouseOverAndOutOnlyWhileEnabled) {
  Editor e;
  auto* a = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(0, 0, 100, 100))));
  e.g.OnMouseOver(50, 50, IMouseMod());
  e.g.OnMouseOver(500, 500, IMouseMod());
  EXPECT_EQ(a->log, "");
  e.g.EnableMouseOver(true);
  e.g.OnMouseOver(50, 50, IMouseMod());
  e.g.OnMouseOver(500, 500, IMouseMod());
  // The first hover inside logs O and the move to (500,500) logs X; the same moves before enabling
  // logged nothing.
  EXPECT_EQ(a->log, "OX");
}

TEST(IGraphicsMouse, MouseInputIsDividedByTheScale) {
  Editor e;
  // At draw scale 2 window pixels are halved, so a click at 150 lands at logical 75, outside
  // 100..200, while 300 lands at 150, inside.
  e.g.Resize(800, 600, 2.f);
  auto* a = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(100, 100, 200, 200))));
  e.Click(150, 150); // logical 75, 75: outside
  EXPECT_EQ(a->log, "");
  e.Click(300, 300); // logical 150, 150
  EXPECT_EQ(a->log, "DU");
}

TEST(IGraphicsControls, KnobDragGearingAndTheParameterRoundTrip) {
  Editor e;
  auto* knob = static_cast<IVKnobControl*>(e.g.AddControl(
    new IVKnobControl(IRECT(0, 0, 100, 200), kGain, "Gain", DEFAULT_STYLE, true, false, -135.f, 135.f, 0.f, EDirection::Vertical, 4.0, 0.f)));
  // Starts the knob mid-range and clears the log, so the events checked come from the drag alone.
  knob->SetValueFromDelegate(0.5);
  e.dlg.events.clear();
  // Upward by the control's whole height: a quarter of the range at gearing 4.
  e.Drag(50, 150, 50, -50);
  // 200 px up over a 200 px knob at gearing 4 adds 200/200/4 = 0.25, giving 0.75; on -10..10 dB
  // that is -10 + 0.75 * 20 = 5 dB.
  EXPECT_NEAR(knob->GetValue(), 0.75, 1e-6);
  EXPECT_NEAR(e.dlg.GetParam(kGain)->Value(), 5.0, 1e-9);
  const auto names = e.dlg.EventNames();
  // Only the ends and the first two entries are fixed; the events between them are left unchecked.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "begin");
  EXPECT_EQ(names[1], "param");
  EXPECT_EQ(names[2], "editor");
  EXPECT_EQ(names.back(), "end");
  EXPECT_EQ(e.dlg.events[1].source, kUI);
  // Ctrl gears ten times finer; the value never leaves 0..1.
  e.Drag(50, 150, 50, -50, IMouseMod::Left().WithCtrl());
  // The same 200 px with Ctrl adds 0.025, so 0.75 becomes 0.775.
  EXPECT_NEAR(knob->GetValue(), 0.775, 1e-6);
  // 2150 px down would subtract about 2.69 from 0.775, so the value is clamped at 0, which is -10
  // dB.
  e.Drag(50, 150, 50, 2000);
  EXPECT_EQ(knob->GetValue(), 0.0);
  EXPECT_NEAR(e.dlg.GetParam(kGain)->Value(), -10.0, 1e-9);
  // Hidden cursor during the drag (style flag 0), shown again after.
  e.g.OnMouseDown(50, 100, IMouseMod::Left());
  EXPECT_TRUE(e.g.IsCursorHidden());
  e.g.OnMouseUp(50, 100, IMouseMod::Left());
  EXPECT_FALSE(e.g.IsCursorHidden());
}

TEST(IGraphicsControls, KnobValueTextOpensTheValueEntryAndStepsTheTypedValue) {
  Editor e;
  auto* knob = static_cast<IVKnobControl*>(e.g.AddControl(new IVKnobControl(IRECT(0, 0, 100, 200), kGain, "Gain", DEFAULT_STYLE, true)));
  // Puts the knob at the gain's normalized value, 0.5 for 0 dB, so it matches the parameter before
  // the entry.
  knob->SetValueFromDelegate(e.dlg.GetParam(kGain)->NormalizedValue());
  // The scripted answer is used by the next text entry that opens.
  e.g.ScriptTextEntry("3.14");
  e.Click(50, 195); // the value band at the bottom
  ASSERT_EQ(e.g.TextEntryLog().size(), 1u);
  EXPECT_TRUE(e.g.TextEntryLog()[0].paramPrompt);
  // The entry proposes the parameter's display text at the time of the click.
  EXPECT_EQ(e.g.TextEntryLog()[0].proposed, "0.0");
  EXPECT_NEAR(e.dlg.GetParam(kGain)->Value(), 3.14, 1e-9);
  EXPECT_NEAR(knob->GetValue(), e.dlg.GetParam(kGain)->NormalizedValue(), 1e-9);
  // A cancelled entry changes nothing.
  e.Click(50, 195);
  EXPECT_EQ(e.g.TextEntryLog().size(), 2u);
  EXPECT_FALSE(e.g.TextEntryLog()[1].answered);
  EXPECT_NEAR(e.dlg.GetParam(kGain)->Value(), 3.14, 1e-9);
}

TEST(IGraphicsControls, TabSwitchSelectsTheClickedTab) {
  Editor e;
  auto* tabs = static_cast<IVTabSwitchControl*>(e.g.AddControl(new IVTabSwitchControl(
    IRECT(0, 0, 300, 30), kMode, {"Sync.", "Manual", "Detect"}, "", DEFAULT_STYLE.WithShowLabel(false))));
  EXPECT_EQ(tabs->NTabs(), 3);
  struct Case { float x; int tab; double value; };
  // Three tabs share 300 px, 100 px each: x 250 picks tab 2, x 150 tab 1, x 10 tab 0, and the enum
  // value equals the tab index.
  for (const Case& c : {Case{250, 2, 2.0}, Case{150, 1, 1.0}, Case{10, 0, 0.0}}) {
    e.Click(c.x, 15);
    EXPECT_EQ(tabs->GetSelectedIdx(), c.tab);
    EXPECT_EQ(e.dlg.GetParam(kMode)->Value(), c.value);
  }
}

TEST(IGraphicsControls, ToggleFlipsItsParameterAndShowsItsTexts) {
  Editor e;
  auto* t = static_cast<IVToggleControl*>(e.g.AddControl(new IVToggleControl(IRECT(0, 0, 100, 60), kSwitch, "RMS", DEFAULT_STYLE, "OFF", "ON")));
  e.Click(50, 40);
  EXPECT_EQ(t->GetValue(), 1.0);
  EXPECT_TRUE(e.dlg.GetParam(kSwitch)->Bool());
  // The test draws before reading the value string and checks that it then follows the value.
  e.g.DrawAll();
  EXPECT_STREQ(t->GetValueStr(), "ON");
  e.Click(50, 40);
  EXPECT_FALSE(e.dlg.GetParam(kSwitch)->Bool());
  e.g.DrawAll();
  EXPECT_STREQ(t->GetValueStr(), "OFF");
  // An action toggle keeps its own value and runs its action on each press.
  int runs = 0;
  // With the last argument true the toggle starts at 1.0; the click drops it to 0.0 and runs the
  // action once.
  auto* help = static_cast<IVToggleControl*>(e.g.AddControl(new IVToggleControl(IRECT(200, 0, 300, 60), [&](IControl*) { ++runs; }, "", DEFAULT_STYLE, "HELP", "HELP", true)));
  EXPECT_EQ(help->GetValue(), 1.0);
  e.Click(250, 40);
  EXPECT_EQ(help->GetValue(), 0.0);
  EXPECT_EQ(runs, 1);
}

TEST(IGraphicsControls, ButtonRunsItsActionAndTheSplashSpringsItBack) {
  Editor e;
  // The manual clock lets AdvanceClock, not wall time, end the splash animation.
  e.g.UseManualClock();
  int runs = 0;
  auto* b = static_cast<IVButtonControl*>(e.g.AddControl(new IVButtonControl(IRECT(0, 0, 100, 40), [&](IControl* c) {
    ++runs;
    ClickSplashAction(c);
  }, "LOAD")));
  e.Click(50, 20);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(b->GetValue(), 1.0) << "pressed while the splash runs";
  EXPECT_TRUE(b->HasAnimation());
  // The first frame runs with the animation in progress; after the clock moves 1 ms past the
  // duration, the second frame ends it and releases the button.
  e.g.OnFrame();
  e.g.AdvanceClock(DEFAULT_ANIMATION_DURATION + 1);
  e.g.OnFrame();
  EXPECT_FALSE(b->HasAnimation());
  EXPECT_EQ(b->GetValue(), 0.0);
  // Without animation the button springs back on mouse up.
  b->SetActionFunction([&](IControl*) { ++runs; });
  e.Click(50, 20);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(b->GetValue(), 0.0);
}

TEST(IGraphicsControls, TextControlFitsItsTextAndRedrawsOnlyOnChange) {
  Editor e;
  e.g.RegisterFont("title", "Oxanium-Medium.ttf");
  // The last argument makes the control fit its text: the rect keeps the centre of
  // (0,510,400,600), which is (200,555), and ends narrower than 400.
  auto* t = static_cast<ITextControl*>(e.g.AddControl(new ITextControl(IRECT(0, 510, 400, 600), "TarvicOrvantis", IText(30.f, COLOR_GRAY, "title"), COLOR_TRANSPARENT, true)));
  const IRECT r = t->GetRECT();
  EXPECT_NEAR(r.MW(), 200.f, 0.01f);
  EXPECT_NEAR(r.MH(), 555.f, 0.01f);
  EXPECT_LT(r.W(), 400.f);
  EXPECT_GT(r.W(), 100.f);
  EXPECT_EQ(e.g.GetControlAt(200, 555), nullptr) << "text controls take no mouse";
  e.g.DrawAll();
  // After a draw, setting the same text leaves the control clean; only a different text marks it
  // dirty.
  t->SetText("TarvicOrvantis");
  EXPECT_FALSE(t->IsDirty());
  t->SetText("---");
  EXPECT_TRUE(t->IsDirty());
}

TEST(IGraphicsMenus, AChoiceInASubmenuReachesTheSubmenusCompletion) {
  Editor e;
  auto* caller = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(0, 0, 50, 50))));
  std::vector<std::pair<std::string, int>> calls;
  IPopupMenu root;
  root.AppendItem("Load custom preset");
  // The separator sits at index 1 and the submenu at index 2, so the path {2, 1} chooses "b"
  // inside the submenu.
  root.AppendItem("", IPopupMenu::Item::kSeparator);
  root.SetCompletion([&](IPopupMenu* m) { calls.push_back({m->GetRootTitle(), m->ChosenIndex()}); });
  auto* sub = new IPopupMenu();
  sub->AppendItem("a");
  sub->AppendItem("b");
  sub->SetRootTitle("im");
  root.AppendItem("Ilvo Marant", sub, -1);
  ASSERT_TRUE(static_cast<bool>(sub->GetCompletion())) << "an appended submenu inherits the completion";

  e.g.ScriptMenuChoice({2, 1});
  // The 7 passed here is handed back to the caller as valIdx in OnMenuChoice.
  e.g.ShowPopupMenu(caller, root, caller->GetRECT(), 7);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "im");
  EXPECT_EQ(calls[0].second, 1);
  EXPECT_EQ(caller->menuChoice, sub);
  EXPECT_EQ(caller->menuValIdx, 7);
  ASSERT_EQ(e.g.MenuLog().size(), 1u);
  // The logged root counts its separator, so it has 3 items.
  EXPECT_EQ(e.g.MenuLog()[0].menu->NItems(), 3);

  // A dismissed menu runs no completion and tells the caller with nullptr; so does a path that
  // ends on a separator.
  calls.clear();
  // Three showings end without a choice: a dismissal, a path stopping on the separator, and no
  // script at all.
  e.g.ScriptMenuDismiss();
  e.g.ShowPopupMenu(caller, root, caller->GetRECT());
  e.g.ScriptMenuChoice({1});
  e.g.ShowPopupMenu(caller, root, caller->GetRECT());
  e.g.ShowPopupMenu(caller, root, caller->GetRECT()); // nothing scripted
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(caller->menuChoice, nullptr);

  // A root item reaches the root's completion.
  e.g.ScriptMenuChoice({0});
  e.g.ShowPopupMenu(caller, root, caller->GetRECT());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "");
  EXPECT_EQ(calls[0].second, 0);
}

TEST(IGraphicsMenus, EnumValuePromptListsDisplayTextsAndSetsTheChosenValue) {
  Editor e;
  // A caption bound to the enum mode offers its display texts as a menu on click.
  auto* cap = static_cast<ICaptionControl*>(e.g.AddControl(new ICaptionControl(IRECT(0, 0, 100, 30), kMode)));
  e.g.ScriptMenuChoice({2});
  e.Click(50, 15);
  ASSERT_EQ(e.g.MenuLog().size(), 1u);
  const IPopupMenu& m = *e.g.MenuLog()[0].menu;
  ASSERT_EQ(m.NItems(), 3);
  EXPECT_STREQ(m.GetItemText(1), "Manual");
  EXPECT_TRUE(m.IsItemChecked(0));
  EXPECT_FALSE(m.IsItemChecked(2));
  EXPECT_EQ(e.dlg.GetParam(kMode)->Value(), 2.0);
  // Choice 2 sets the mode to 2.0, which on the range 0..2 is normalized 1.0 for the caption.
  EXPECT_EQ(cap->GetValue(), 1.0);
}

TEST(IGraphicsPrompts, FilePromptsAndMessageBoxesTakeScriptedAnswersAndAreRecorded) {
  Editor e;
  std::string name = "/home/u/presets/Warm.fxp", dir;
  e.g.AskForFile(name, dir, EFileAction::Open, "fxp");
  EXPECT_EQ(name, "") << "a dismissed prompt leaves the name empty";
  ASSERT_EQ(e.g.FilePromptLog().size(), 1u);
  EXPECT_EQ(e.g.FilePromptLog()[0].proposedName, "/home/u/presets/Warm.fxp");
  EXPECT_FALSE(e.g.FilePromptLog()[0].answered);

  e.g.ScriptFileAnswer("/tmp/x/Cold.fxp");
  name = "Warm.fxp";
  dir = "/home/u";
  // Passing 1 as the action is logged as Save.
  e.g.AskForFile(name, dir, 1, "fxp");
  EXPECT_EQ(name, "/tmp/x/Cold.fxp");
  // The directory is taken from the folder part of the answered path.
  EXPECT_EQ(dir, "/tmp/x");
  EXPECT_EQ(e.g.FilePromptLog()[1].action, EFileAction::Save);
  EXPECT_EQ(e.g.FilePromptLog()[1].ext, "fxp");

  EMsgBoxResult seen = kNoResult;
  // Unscripted, an OK box returns kOK and hands the same result to the callback.
  EXPECT_EQ(e.g.ShowMessage("TarvicOrvantis 1.0.1", "by us\nBuilt on Mar 30 2021", kMB_OK, [&](EMsgBoxResult r) { seen = r; }), kOK);
  EXPECT_EQ(seen, kOK);
  e.g.ScriptMessageAnswer(kYES);
  EXPECT_EQ(e.g.ShowMessage("Sure?", "", kMB_YESNO), kYES);
  EXPECT_EQ(e.g.ShowMessage("Sure?", "", kMB_YESNO), kNO) << "unscripted: the cancelling answer";
  // All three boxes are logged, answered or not.
  ASSERT_EQ(e.g.MessageLog().size(), 3u);
  EXPECT_EQ(e.g.MessageLog()[0].text, "TarvicOrvantis 1.0.1");
}

TEST(IGraphicsPrompts, TextEntryAnswersReachOnTextEnteredUnlessCancelled) {
  Editor e;
  auto* c = static_cast<ProbeControl*>(e.g.AddControl(new ProbeControl(IRECT(0, 0, 50, 50))));
  e.g.ScriptTextEntry("128");
  e.g.ShowTextEntry(c, IText(), c->GetRECT(), "120", 0);
  EXPECT_EQ(c->text, "128");
  e.g.ScriptTextEntryCancel();
  e.g.ShowTextEntry(c, IText(), c->GetRECT(), "128", 0);
  // The cancelled entry does not call OnTextEntered, so the earlier text remains.
  EXPECT_EQ(c->text, "128");
  ASSERT_EQ(e.g.TextEntryLog().size(), 2u);
  EXPECT_EQ(e.g.TextEntryLog()[1].proposed, "128");
  EXPECT_FALSE(e.g.TextEntryLog()[1].answered);
}

TEST(IGraphicsTooltips, TooltipsAppearOnlyWhenEnabled) {
  Editor e;
  // The manual clock makes the hover delay depend only on AdvanceClock.
  e.g.UseManualClock();
  auto* a = e.g.AddControl(new ProbeControl(IRECT(0, 0, 100, 100)));
  a->SetTooltip("Set the input level");
  e.g.AddControl(new ProbeControl(IRECT(200, 0, 300, 100)));
  // Tooltips start disabled, so even 1000 ms of hovering shows nothing.
  EXPECT_FALSE(e.g.TooltipsEnabled());
  EXPECT_EQ(e.g.TooltipAt(50, 50), "");
  e.g.OnMouseOver(50, 50, IMouseMod());
  e.g.AdvanceClock(1000);
  e.g.OnFrame();
  EXPECT_EQ(e.g.ShownTooltip(), "");

  e.g.SetTooltipsEnabled(true);
  EXPECT_EQ(e.g.TooltipAt(50, 50), "Set the input level");
  EXPECT_EQ(e.g.TooltipAt(250, 50), "") << "a control without tooltip";
  e.g.OnMouseOver(51, 50, IMouseMod());
  e.g.AdvanceClock(100);
  e.g.OnFrame();
  EXPECT_EQ(e.g.ShownTooltip(), "") << "not before the hover delay";
  e.g.AdvanceClock(1000);
  e.g.OnFrame();
  // After 1100 ms in total since the hover, the tip is shown.
  EXPECT_EQ(e.g.ShownTooltip(), "Set the input level");
  // Hiding the control empties its lookup at once, and the shown tip goes on the next frame.
  a->Hide(true);
  EXPECT_EQ(e.g.TooltipAt(50, 50), "");
  e.g.OnFrame();
  EXPECT_EQ(e.g.ShownTooltip(), "");
  a->Hide(false);
  e.g.SetTooltipsEnabled(false);
  EXPECT_EQ(e.g.TooltipAt(50, 50), "");
}

TEST(IGraphicsControls, CaptionDragStartsFromTheParameterAndUsesItsGearing) {
  Editor e;
  auto* cap = e.g.AddControl(new ICaptionControl(IRECT(0, 0, 100, 40), kGain));
  (void)cap;
  // The caption is 40 px high, so 40 px up at gearing 4 adds 0.25 to 0.5, which gives 5 dB.
  e.Drag(50, 20, 50, -20); // up by the caption's height: +1/4
  EXPECT_NEAR(e.dlg.GetParam(kGain)->Value(), 5.0, 1e-9);
}

TEST(IGEditorDelegate, ReopeningRestoresTheLastSizeAndScale) {
  TestDelegate dlg;
  int layouts = 0;
  int vw0 = -1, vh0 = -1;
  EXPECT_FALSE(dlg.GetViewSize(vw0, vh0)) << "no size before the first opening";
  // The factory and layout callbacks run on each opening; layouts counts how often the layout was
  // built.
  dlg.mCreateGraphics = [&dlg]() { return new IGraphics(dlg, 800, 600, 60, 1.f); };
  dlg.mBuildLayout = [&](IGraphics* g) {
    ++layouts;
    g->SetCornerResizer(new ICornerResizerControl(g->GetBounds(), 20.f), EUIResizerMode::Scale, false);
    g->SetBackgroundPanel(IPattern(COLOR_BLACK));
    g->AddControl(new IVKnobControl(IRECT(0, 0, 100, 100), kGain, "Gain"));
  };
  IGraphics* g = dlg.OpenHeadless();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(dlg.opened, 1);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(g->NControls(), 2);

  // Drag the corner handle from (790, 590) to (1190, 890) window pixels: scale 1.5.
  g->OnMouseDown(790, 590, IMouseMod::Left());
  g->OnMouseDrag(1000, 750, IMouseMod::Left());
  g->OnMouseDrag(1190, 890, IMouseMod::Left());
  g->OnMouseUp(1190, 890, IMouseMod::Left());
  EXPECT_NEAR(g->GetDrawScale(), 1.5f, 0.01f);
  EXPECT_EQ(g->Width(), 800) << "scale mode keeps the logical size";
  // In logical units the handle still starts at 800 - 20 + 1 = 781.
  EXPECT_NEAR(g->GetCornerResizer()->GetRECT().L, 781.f, 0.01f);
  dlg.CloseWindow();
  EXPECT_EQ(dlg.Editor(), nullptr);
  // Closing keeps the last scale and the 1200x900 window size, while the logical editor size stays
  // 800x600.
  EXPECT_NEAR(dlg.LastEditorScale(), 1.5f, 0.01f);
  int vw = 0, vh = 0;
  EXPECT_TRUE(dlg.GetViewSize(vw, vh));
  EXPECT_EQ(vw, 1200);
  EXPECT_EQ(vh, 900);
  EXPECT_EQ(dlg.EditorWidth(), 800);
  EXPECT_EQ(dlg.EditorHeight(), 600);

  // Reopening builds the layout again and applies the stored 1.5 scale.
  g = dlg.OpenHeadless();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(layouts, 2);
  EXPECT_NEAR(g->GetDrawScale(), 1.5f, 0.01f);
  EXPECT_EQ(g->WindowWidth(), 1200);
  // The resizer's double click returns to scale 1 and that is what the next opening shows.
  g->OnMouseDblClick(1190, 890, IMouseMod::Left());
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  dlg.CloseWindow();
  g = dlg.OpenHeadless();
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  dlg.CloseWindow();
}

TEST(IGEditorDelegate, DelegateValuesReachTheBoundControlsThenTheNotification) {
  TestDelegate dlg;
  dlg.mCreateGraphics = [&dlg]() { return new IGraphics(dlg, 800, 600, 60, 1.f); };
  dlg.mBuildLayout = [&](IGraphics* g) {
    g->AddControl(new IVKnobControl(IRECT(0, 0, 100, 100), kGain, "Gain"));
    g->AddControl(new ICaptionControl(IRECT(100, 0, 200, 100), kGain));
    // The toggle gets tag 5, which SendControlValueFromDelegate and FindControlByTag use below.
    g->AddControl(new IVToggleControl(IRECT(200, 0, 300, 100), kSwitch), 5);
  };
  // Set before opening: 5 dB is normalized 0.75, and the opening pushes it to the knob.
  dlg.GetParam(kGain)->Set(5.0);
  IGraphics* g = dlg.OpenHeadless();
  EXPECT_NEAR(g->GetControl(0)->GetValue(), 0.75, 1e-9) << "OnEditorOpen pushes every value";
  dlg.events.clear();
  // -10 dB normalizes to 0 for both controls bound to kGain, and the delegate logs one editor
  // event with source kDelegate.
  dlg.SendParameterValueFromDelegate(kGain, -10.0, false);
  EXPECT_EQ(g->GetControl(0)->GetValue(), 0.0);
  EXPECT_EQ(g->GetControl(1)->GetValue(), 0.0);
  ASSERT_EQ(dlg.events.size(), 1u);
  EXPECT_EQ(dlg.events[0].what, "editor");
  EXPECT_EQ(dlg.events[0].source, kDelegate);
  dlg.SendControlValueFromDelegate(5, 1.0);
  EXPECT_EQ(g->FindControlByTag(5)->GetValue(), 1.0);
  EXPECT_EQ(g->FindControlByTag(99), nullptr);
  // Peers follow a change made through one control.
  g->OnMouseDown(50, 80, IMouseMod::Left());
  g->OnMouseDrag(50, 0, IMouseMod::Left());
  g->OnMouseUp(50, 0, IMouseMod::Left());
  EXPECT_NEAR(g->GetControl(1)->GetValue(), g->GetControl(0)->GetValue(), 1e-3);
  dlg.CloseWindow();
  // With the editor closed there are no controls left to update.
  dlg.SendParameterValueFromDelegate(kGain, 0.0, false); // no editor: only the notification
}
