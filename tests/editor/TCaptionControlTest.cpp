// The caption control: value menu, Alt reset, send menu and its messages, vertical drag, double
// click prompts, cursor, and how it draws its label, box and value.
#include "ControlsFixture.h"
#include "EditorStyles.h"
#include "TCaptionControl.h"

using namespace controlstest;

namespace {

const IText kValueText(22.f, IColor(255, 200, 200, 200), "text", EAlign::Center, EVAlign::Middle);

struct CaptionTest : Controls {
  TCaptionControl* Add(int param, const char* label = "Attack", const IVStyle& style = kCaptionStyle,
                       IRECT r = IRECT(100, 100, 204, 141)) {
    auto* c = new TCaptionControl(r, param, kValueText, style, label);
    g.AddControl(c);
    return c;
  }
};

TEST_F(CaptionTest, LeftClickListsTheValuesAndTheChoiceSetsTheParameter) {
  TCaptionControl* c = Add(kDivision);
  g.ScriptMenuChoice({4});
  Press(c);
  ASSERT_EQ(g.MenuLog().size(), 1u);
  const IPopupMenu& m = *g.MenuLog()[0].menu;
  ASSERT_EQ(m.NItems(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.IsItemChecked(i), i == 2) << i;
  EXPECT_STREQ(m.GetItemText(0), "1/1");
  EXPECT_STREQ(m.GetItemText(4), "1/16");
  EXPECT_EQ(g.MenuLog()[0].valIdx, 0);
  EXPECT_EQ(Param(kDivision), 4.0);
  EXPECT_EQ(c->ValueText(), "1/16 ");

  // A dismissed menu changes nothing.
  g.ScriptMenuDismiss();
  Press(c);
  EXPECT_EQ(Param(kDivision), 4.0);
  // A press on a numeric caption opens no menu.
  TCaptionControl* bpm = Add(kBpm, "", kTempoCaptionStyle, IRECT(300, 100, 400, 180));
  Press(bpm);
  EXPECT_EQ(g.MenuLog().size(), 2u);
}

TEST_F(CaptionTest, AltClickResetsToTheDefaultWithoutAMenu) {
  TCaptionControl* c = Add(kDivision);
  dlg.GetParam(kDivision)->Set(0);
  Press(c, IMouseMod::Left().WithAlt());
  EXPECT_EQ(Param(kDivision), 2.0);
  EXPECT_TRUE(g.MenuLog().empty());
}

TEST_F(CaptionTest, RightClickMenuFlipsTheSendFlagsAndTellsTheProcessor) {
  TCaptionControl* c = Add(kDivision);
  g.ScriptMenuChoice({0});
  Press(c, IMouseMod::Right());
  ASSERT_EQ(g.MenuLog().size(), 1u);
  const IPopupMenu& m = *g.MenuLog()[0].menu;
  ASSERT_EQ(m.NItems(), 2);
  EXPECT_STREQ(m.GetItemText(0), "Send to group");
  EXPECT_STREQ(m.GetItemText(1), "Send to all");
  EXPECT_TRUE(m.IsItemChecked(0));
  EXPECT_FALSE(m.IsItemChecked(1));
  EXPECT_EQ(g.MenuLog()[0].valIdx, -1);
  ASSERT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(dlg.messages[0].msgTag, 0);
  EXPECT_EQ(dlg.messages[0].ctrlTag, kDivision);
  EXPECT_EQ(dlg.messages[0].dataSize, 1);
  EXPECT_EQ(dlg.messages[0].data, std::vector<unsigned char>{0});
  EXPECT_FALSE(c->SendToGroup());

  g.ScriptMenuChoice({0});
  Press(c, IMouseMod::Right());
  EXPECT_EQ(dlg.messages.back().data, std::vector<unsigned char>{1});
  g.ScriptMenuChoice({1});
  Press(c, IMouseMod::Right());
  EXPECT_EQ(dlg.messages.back().msgTag, 1);
  EXPECT_EQ(dlg.messages.back().data, std::vector<unsigned char>{1});
  EXPECT_TRUE(c->SendToAll());
  // The send menu never changes the parameter, and the next left click is a value menu again.
  EXPECT_EQ(Param(kDivision), 2.0);
  g.ScriptMenuChoice({1});
  Press(c);
  EXPECT_EQ(Param(kDivision), 1.0);
  EXPECT_EQ(dlg.messages.size(), 3u);
}

TEST_F(CaptionTest, DraggingUpAFullHeightRaisesTheValueByAQuarter) {
  TCaptionControl* c = Add(kGain, "", kCaptionStyle, IRECT(100, 100, 200, 200));
  const struct { IMouseMod mod; double perHeight; } cases[] = {
    {IMouseMod::Left(), 0.25}, {IMouseMod::Left().WithCtrl(), 0.025}, {IMouseMod::Left().WithShift(), 0.025}};
  for (const auto& k : cases) {
    dlg.GetParam(kGain)->Set(0.0);
    g.OnMouseDown(150, 150, k.mod);
    g.OnMouseDrag(150, 50, k.mod);
    g.OnMouseUp(150, 50, k.mod);
    EXPECT_NEAR(dlg.GetParam(kGain)->NormalizedValue(), 0.5 + k.perHeight, 0.002);
  }
  // Down by far more than the range: clamped at the bottom.
  g.OnMouseDown(150, 150, IMouseMod::Left());
  for (int i = 0; i < 6; ++i) g.OnMouseDrag(150, 150 + 100.f * (i + 1), IMouseMod::Left());
  g.OnMouseUp(150, 750, IMouseMod::Left());
  EXPECT_EQ(Param(kGain), -30.0);
  (void)c;
}

TEST_F(CaptionTest, SmallDragsOnASteppedParameterDoNotAccumulate) {
  // Each event starts from the parameter's value: 391 steps, so a 1-pixel move on a
  // 100-pixel caption (1/400 of the range) rounds back to the same value every time.
  TCaptionControl* c = Add(kBpm, "", kTempoCaptionStyle, IRECT(100, 100, 200, 200));
  g.OnMouseDown(150, 150, IMouseMod::Left());
  for (int i = 1; i <= 20; ++i) g.OnMouseDrag(150, 150.f - i * 0.1f, IMouseMod::Left());
  g.OnMouseUp(150, 148, IMouseMod::Left());
  EXPECT_EQ(Param(kBpm), 120.0);
  (void)c;
}

TEST_F(CaptionTest, DoubleClickOpensTheValuePromptOrATextEntry) {
  TCaptionControl* bpm = Add(kBpm, "", kTempoCaptionStyle, IRECT(100, 100, 200, 200));
  g.ScriptTextEntry("133");
  g.OnMouseDblClick(150, 150, IMouseMod::Left());
  ASSERT_EQ(g.TextEntryLog().size(), 1u);
  EXPECT_TRUE(g.TextEntryLog()[0].paramPrompt);
  EXPECT_EQ(Param(kBpm), 133.0);

  int actions = 0;
  auto* free = new TCaptionControl(IRECT(300, 100, 400, 200), [&actions](IControl*) { ++actions; }, kValueText,
                                   kCaptionStyle, "");
  g.AddControl(free);
  free->SetCaptionText("abc");
  g.ScriptTextEntry("xyz");
  g.OnMouseDblClick(350, 150, IMouseMod::Left());
  ASSERT_EQ(g.TextEntryLog().size(), 2u);
  EXPECT_FALSE(g.TextEntryLog()[1].paramPrompt);
  EXPECT_EQ(g.TextEntryLog()[1].proposed, "abc");
  EXPECT_STREQ(free->GetText(), "xyz");
  EXPECT_EQ(actions, 1);
  (void)bpm;
}

TEST_F(CaptionTest, HoveringANumericCaptionShowsTheVerticalResizeCursor) {
  TCaptionControl* bpm = Add(kBpm, "", kTempoCaptionStyle, IRECT(100, 100, 200, 200));
  TCaptionControl* division = Add(kDivision, "Attack", kCaptionStyle, IRECT(300, 100, 400, 200));
  g.DrawAll(); // drawing a caption switches mouse-over notifications on
  ASSERT_TRUE(g.MouseOverEnabled());
  g.OnMouseOver(150, 150, IMouseMod());
  EXPECT_EQ(g.GetCursor(), ECursor::SIZENS);
  g.OnMouseOver(500, 500, IMouseMod());
  EXPECT_EQ(g.GetCursor(), ECursor::ARROW);
  g.OnMouseOver(350, 150, IMouseMod());
  EXPECT_EQ(g.GetCursor(), ECursor::ARROW);
  EXPECT_FALSE(division->GetMouseIsOver());
  (void)bpm;
}

TEST_F(CaptionTest, DrawsLabelBandBoxAndValueText) {
  // Background colour 0 of the tempo caption style is purple; no shadow in that style.
  IVStyle style = kTempoCaptionStyle;
  TCaptionControl* labelled = Add(kDivision, "Attack", style, IRECT(100, 100, 200, 200));
  TCaptionControl* single = Add(kDivision, "A", style, IRECT(300, 100, 400, 200));
  g.DrawAll();
  const float s = style.labelText.mSize;
  // The labelled caption's box starts below its label band; the one-letter label draws no band.
  EXPECT_EQ(g.GetPixel(105, static_cast<int>(100 + s / 2)).A, 0);
  const IColor boxTop = g.GetPixel(150, static_cast<int>(100 + s + 8));
  EXPECT_NEAR(boxTop.B, 211, 3);
  EXPECT_NEAR(g.GetPixel(350, 108).B, 211, 3);
  EXPECT_EQ(labelled->ValueText(), "1/4 ");

  // Disabled: background at a quarter of its alpha.
  single->SetDisabled(true);
  g.DrawAll();
  EXPECT_NEAR(g.GetPixel(350, 108).A, 19, 2);
}

TEST_F(CaptionTest, SetCaptionTextShowsOnUnboundCaptionsAndRedrawsBoundOnes) {
  TCaptionControl* bpm = Add(kBpm, "", kTempoCaptionStyle, IRECT(100, 100, 200, 200));
  g.DrawAll();
  bpm->SetCaptionText("999");
  EXPECT_TRUE(bpm->IsDirty());
  g.DrawAll();
  EXPECT_STREQ(bpm->GetText(), "120 ");
  auto* free = new TCaptionControl(IRECT(300, 100, 400, 200), nullptr, kValueText, kCaptionStyle, "");
  g.AddControl(free);
  free->SetCaptionText("999");
  g.DrawAll();
  EXPECT_STREQ(free->GetText(), "999");
}

} // namespace
