// The editor's layout: the 35 controls at their rectangles with their bindings, styles and
// tooltips, the plug-in's pointers, the corner handle, and what survives a reopening.
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "EditorFixture.h"
#include "EditorStyles.h"
#include "TRICornerResizerControl.h"

using namespace editortest;

namespace {

// The control classes a row may hold; IsKind maps each one to the type it is cast to.
enum Kind { kText, kButton, kToggle, kPanel, kMeter, kKnob, kCaption, kTabs };

// One expected control. row is its index in the graphics context, param is the bound parameter or
// -1, tag is the control tag or -1, and tooltip is an empty string when the control has none.
struct RowSpec {
  int row;
  Kind kind;
  int param;
  IRECT rect;  // empty: fitted to text, checked apart
  int tag;
  const char* tooltip;
};

// The preset buttons split their row into thirds, so edges such as 513 + 1/3 are written exactly
// rather than rounded.
constexpr float kThird = 1.f / 3.f;

// Rows 1 to 3 are sized from their text, and their rectangles are checked in the title test. Rows
// 16 to 18 overlap: the combined gain-reduction meter spans both channel meters.
const RowSpec kRows[] = {
  {1, kText, -1, {}, -1, ""},
  {2, kText, -1, {}, -1, ""},
  {3, kButton, -1, {}, -1, ""},
  {4, kButton, -1, {420, 539.5f, 513 + kThird, 570.5f}, kCtrlTagLoad, "Load a preset"},
  {5, kButton, -1, {553 + kThird, 539.5f, 646 + 2 * kThird, 570.5f}, kCtrlTagSave, "Save a preset"},
  {6, kToggle, -1, {686 + 2 * kThird, 539.5f, 780, 570.5f}, kCtrlTagHelp, "Enable the display of tooltips"},
  {7, kPanel, -1, {84, 8, 316, 510}, -1, ""},
  {8, kMeter, -1, {17, 16, 39, 398}, -1, "Display the input level of the left channel"},
  {9, kMeter, -1, {41, 16, 63, 398}, -1, "Display the input level of the right channel"},
  {10, kKnob, kInputGain, {0, 414, 80, 510}, -1, "Set the input level"},
  {11, kMeter, -1, {337, 16, 359, 398}, -1, "Display the output level of the left channel"},
  {12, kMeter, -1, {361, 16, 383, 398}, -1, "Display the output level of the right channel"},
  {13, kKnob, kOutputGain, {320, 414, 400, 510}, -1, "Set the output level"},
  {14, kKnob, kThreshold, {100, 20, 188, 160.67f}, -1, "Sets the threshold level of the compressor"},
  {15, kKnob, kRatio, {100, 184.67f, 188, 325.33f}, -1, "Set the compression ratio"},
  {16, kMeter, -1, {224, 32, 288, 313.33f}, -1, "Show the level of the compressor gain reduction"},
  {17, kMeter, -1, {224, 32, 255, 313.33f}, -1, "Show the level of gain reduction for the left channel"},
  {18, kMeter, -1, {257, 32, 288, 313.33f}, -1, "Show the level of gain reduction for the right channel"},
  {19, kCaption, kAttack, {92, 337.33f, 196, 378.5f}, kCtrlTagAttack, "Set the attack time division for the compressor"},
  {20, kTabs, kAttackMod, {92, 386.5f, 196, 411.67f}, kCtrlTagAttackMod,
   "Set the time modifier for the attack: T = triplet, D = dot, N = none"},
  {21, kText, -1, {216.8f, 349.68f, 295.2f, 407.32f}, -1, ""},
  {22, kCaption, kRelease, {92, 419.67f, 196, 460.83f}, kCtrlTagRelease, "Set the release time division for the compressor"},
  {23, kTabs, kReleaseMod, {92, 468.83f, 196, 494}, kCtrlTagReleaseMod,
   "Set the time modifier for the release: T = triplet, D = dot, N = none"},
  {24, kText, -1, {216.8f, 432.02f, 295.2f, 489.65f}, -1, ""},
  {25, kKnob, kKnee, {420, 172, 540, 276}, -1, "Increase or decrease the transition stepness of the compression"},
  {26, kToggle, kRms, {445.2f, 294.07f, 525.47f, 365.93f}, kCtrlTagRms, "Enable the RMS mode for the compressor detector"},
  {27, kToggle, kFeedbackCompressor, {445.2f, 396.73f, 525.47f, 468.6f}, kCtrlTagFeedback,
   "Enable the feedback mode for the compressor"},
  {28, kCaption, kSidechain, {565.6f, 196.53f, 634.4f, 258.13f}, kCtrlTagSidechain,
   "Select the source for the compressor detector between internal and external"},
  {29, kKnob, kSidechainFilterFrequency, {540, 280, 660, 384}, -1,
   "Set the frequency of the high pass filter in the compressor detector"},
  {30, kToggle, kUnlinkLR, {559.87f, 396.73f, 640.13f, 468.6f}, kCtrlTagUnlink,
   "Make the compressor behive like a dual-mono processor unlinking left and right detector"},
  {31, kCaption, kTempoMultiplier, {680.27f, 196.53f, 749.07f, 258.13f}, kCtrlTagTempoMult,
   "Multiplies the tempo internally halving or doubling attack and release time"},
  {32, kCaption, kOversample, {680.27f, 299.2f, 749.07f, 360.8f}, kCtrlTagOversample,
   "Enable internal oversampling up to 16x"},
  {33, kKnob, kDryWet, {660, 388, 780, 492}, -1, "Allows part of the original signal to be mixed with the processded one"},
  {34, kCaption, kTempo, {456, 27, 584, 123}, -1, "Show the current tempo of the song"},
  {35, kTabs, kTempoMode, {608, 45, 752, 105}, kCtrlTagTempoMode,
   "Select the tempo source: synced to DAW, manual (you can type the tempo yourself) or auto detection"},
};

bool IsKind(IControl* c, Kind k) {
  switch (k) {
    // A control that casts to both ITextControl and ICaptionControl is not counted as plain text,
    // so each row matches only one kind.
    case kText: return dynamic_cast<ITextControl*>(c) && !dynamic_cast<ICaptionControl*>(c);
    case kButton: return dynamic_cast<IVButtonControl*>(c) != nullptr;
    case kToggle: return dynamic_cast<IVToggleControl*>(c) != nullptr;
    case kPanel: return dynamic_cast<IVPanelControl*>(c) != nullptr;
    case kMeter: return dynamic_cast<TVMeter*>(c) != nullptr;
    case kKnob: return dynamic_cast<IVKnobControl*>(c) != nullptr;
    case kCaption: return dynamic_cast<TCaptionControl*>(c) != nullptr;
    case kTabs: return dynamic_cast<IVTabSwitchControl*>(c) != nullptr;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

void ExpectRect(const IRECT& got, const IRECT& want, int row) {
  // Rectangles built from divided lengths carry rounding, and the table writes them to two
  // decimals (160.67, for example), so each edge gets a 0.01 tolerance.
  EXPECT_NEAR(got.L, want.L, 0.01) << "row " << row;
  EXPECT_NEAR(got.T, want.T, 0.01) << "row " << row;
  EXPECT_NEAR(got.R, want.R, 0.01) << "row " << row;
  EXPECT_NEAR(got.B, want.B, 0.01) << "row " << row;
}

} // namespace

TEST_F(EditorTest, ThirtyFiveControlsSitAtTheirRectanglesWithTheirParametersTagsAndTooltips) {
  // Index 0 is the background panel, so row n of the table is GetControl(n).
  ASSERT_EQ(g->NControls(), 36); // the background panel and the 35 controls
  EXPECT_EQ(g->GetControl(0), g->GetBackgroundControl());
  int tooltips = 0;
  for (const RowSpec& r : kRows) {
    IControl* c = Row(r.row);
    ASSERT_NE(c, nullptr) << "row " << r.row;
    // The runtime type name in the failure message shows which class the row actually holds.
    EXPECT_TRUE(IsKind(c, r.kind)) << "row " << r.row << " is a " << typeid(*c).name();
    EXPECT_EQ(c->BoundParamIndex(), r.param) << "row " << r.row;
    EXPECT_EQ(c->GetTag(), r.tag) << "row " << r.row;
    EXPECT_STREQ(c->GetTooltip(), r.tooltip) << "row " << r.row;
    // Rows with an empty rectangle in the table are the text-fitted ones, checked in the title
    // test instead.
    if (!r.rect.Empty()) ExpectRect(c->GetRECT(), r.rect, r.row);
    // A tooltip counts when its first character is not the terminator.
    if (*r.tooltip) ++tooltips;
  }
  // Rows 4 to 6 and rows 8 to 35, less the read-outs at rows 21 and 24, carry tooltips: 3 + 28 - 2
  // = 29.
  EXPECT_EQ(tooltips, 29);
}

TEST_F(EditorTest, TitleCreditAndAboutButtonFollowTheMeasuredTitle) {
  const IRECT title = Row(1)->GetRECT();
  const IRECT credit = Row(2)->GetRECT();
  // The title is centred at x = 200 and y = 555 and is narrower than 400.
  EXPECT_NEAR(title.MW(), 200.f, 0.5f);
  EXPECT_NEAR(title.MH(), 555.f, 0.5f);
  EXPECT_LT(title.W(), 400.f);
  // The credit line sits 26 pixels lower and is centred on the same x.
  EXPECT_NEAR(credit.MH(), title.MH() + 26.f, 0.5f);
  EXPECT_NEAR(credit.MW(), 200.f, 0.5f);
  // The about button covers the title's rectangle less its top 20 pixels.
  ExpectRect(Row(3)->GetRECT(), IRECT(title.L, title.T + 20.f, title.R, title.B), 3);
  EXPECT_STREQ(static_cast<ITextControl*>(Row(1))->GetText(), "TarvicOrvantis");
  EXPECT_STREQ(static_cast<ITextControl*>(Row(2))->GetText(), "Concept by Ilvo Marant - Made in Italy");
  // The text controls take no mouse input; a click on the title reaches the about button only
  // inside the button's rectangle.
  EXPECT_EQ(g->GetControlAt(title.MW(), title.B - 2.f), Row(3));
  // T + 5 falls in the top 20 pixels of the title, above the about button.
  EXPECT_NE(g->GetControlAt(title.MW(), title.T + 5.f), Row(3));
  // Nothing that takes mouse input covers the credit line's lower edge, so no control is found
  // there.
  EXPECT_EQ(g->GetControlAt(credit.MW(), credit.B - 2.f), nullptr);
}

TEST_F(EditorTest, PluginPointersReachTheMetersReadOutsAndTempoCaption) {
  // Rows 8, 9, 11 and 12 are the level meters and rows 16 to 18 the gain-reduction meters, as in
  // kRows.
  EXPECT_EQ(plug->mInputMeterL, Row(8));
  EXPECT_EQ(plug->mInputMeterR, Row(9));
  EXPECT_EQ(plug->mOutputMeterL, Row(11));
  EXPECT_EQ(plug->mOutputMeterR, Row(12));
  EXPECT_EQ(plug->mGainReductionMeter, Row(16));
  EXPECT_EQ(plug->mGainReductionMeterL, Row(17));
  EXPECT_EQ(plug->mGainReductionMeterR, Row(18));
  EXPECT_EQ(plug->mAttackTimeText, Row(21));
  EXPECT_EQ(plug->mReleaseTimeText, Row(24));
  EXPECT_EQ(plug->mTempoCaption, Row(34));
}

TEST_F(EditorTest, MetersKnobsAndSwitchesCarryTheirSettings) {
  // Level meters span -48 to 0 dB with a mark every 6 dB, which gives 48 / 6 + 1 = 9 marks.
  for (TVMeter* m : {plug->mInputMeterL, plug->mInputMeterR, plug->mOutputMeterL, plug->mOutputMeterR}) {
    EXPECT_EQ(m->MinDb(), -48.0);
    EXPECT_EQ(m->MaxDb(), 0.0);
    EXPECT_FALSE(m->IsReversed());
    EXPECT_TRUE(m->ShowsScale());
    EXPECT_EQ(m->Marks(), (std::vector<double>{-48, -42, -36, -30, -24, -18, -12, -6, 0}));
  }
  // Gain-reduction meters span -20 to 0 dB, are drawn reversed and have a mark every 5 dB, which
  // gives 5 marks.
  for (TVMeter* m : {plug->mGainReductionMeter, plug->mGainReductionMeterL, plug->mGainReductionMeterR}) {
    EXPECT_EQ(m->MinDb(), -20.0);
    EXPECT_EQ(m->MaxDb(), 0.0);
    EXPECT_TRUE(m->IsReversed());
    EXPECT_EQ(m->Marks(), (std::vector<double>{-20, -15, -10, -5, 0}));
  }
  // The combined meter covers the two channel meters and the 2-pixel gap between them.
  EXPECT_EQ(plug->mGainReductionMeter->GetRECT().L, plug->mGainReductionMeterL->GetRECT().L);
  EXPECT_EQ(plug->mGainReductionMeter->GetRECT().R, plug->mGainReductionMeterR->GetRECT().R);
  // In kRows the left meter ends at 255 and the right one starts at 257, hence the gap of 2.
  EXPECT_EQ(plug->mGainReductionMeterR->GetRECT().L - plug->mGainReductionMeterL->GetRECT().R, 2.f);

  // Each pair is a row and the expected pointer thickness for that knob; the other knob settings
  // below are the same for every knob.
  const std::pair<int, float> knobs[] = {{10, 4.f}, {13, 4.f}, {14, 4.4f}, {15, 4.4f}, {25, 6.f}, {29, 6.f}, {33, 6.f}};
  for (auto [row, thickness] : knobs) {
    auto* k = dynamic_cast<IVKnobControl*>(Row(row));
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->GetPointerThickness(), thickness) << "row " << row;
    EXPECT_TRUE(k->IsValueEditable());
    EXPECT_EQ(k->GetAngle1(), -135.f);
    EXPECT_EQ(k->GetAngle2(), 135.f);
    EXPECT_EQ(k->GetAnchorAngle(), 0.f);
    EXPECT_EQ(k->GetGearing(), 4.0);
    EXPECT_EQ(k->GetTrackSize(), 0.f);
    EXPECT_EQ(k->GetDirection(), EDirection::Vertical);
  }
  // Rows 20 and 23 are the attack and release modifier tabs, with "N" at tab 0 and "T" at tab 2.
  for (int row : {20, 23}) {
    auto* t = dynamic_cast<IVTabSwitchControl*>(Row(row));
    ASSERT_EQ(t->NTabs(), 3);
    EXPECT_STREQ(t->GetTabText(0), "N");
    EXPECT_STREQ(t->GetTabText(2), "T");
  }
  // Row 35's tab order matches the order its tooltip gives: sync, manual, detect.
  auto* mode = dynamic_cast<IVTabSwitchControl*>(Row(35));
  ASSERT_EQ(mode->NTabs(), 3);
  EXPECT_STREQ(mode->GetTabText(0), "Sync.");
  EXPECT_STREQ(mode->GetTabText(1), "Manual");
  EXPECT_STREQ(mode->GetTabText(2), "Detect");
  auto* help = dynamic_cast<IVToggleControl*>(Row(6));
  // The help toggle's text is the same in both states.
  EXPECT_STREQ(help->GetOffText(), "HELP");
  EXPECT_STREQ(help->GetOnText(), "HELP");
  auto* rms = dynamic_cast<IVToggleControl*>(Row(26));
  EXPECT_STREQ(rms->GetOffText(), "OFF");
  EXPECT_STREQ(rms->GetOnText(), "ON");
}

TEST_F(EditorTest, CornerResizerIsAYellowTriangleInTheLowerRightCorner) {
  auto* resizer = dynamic_cast<TRICornerResizerControl*>(g->GetCornerResizer());
  ASSERT_NE(resizer, nullptr);
  // An 18-pixel square that ends one pixel inside the lower right corner of the 800 by 600 window.
  ExpectRect(resizer->GetRECT(), IRECT(781, 581, 799, 599), 0);
  EXPECT_EQ(g->GetResizerMode(), EUIResizerMode::Scale);
  EXPECT_FALSE(g->GetLayoutOnResize());
  // Same colour idle, under the mouse and while dragging: a pixel inside the lower right half
  // shows the translucent yellow over the dark background, one in the upper left half does not.
  auto check = [&](const char* state) {
    g->DrawAll();
    // The triangle's diagonal runs from (799, 581) to (781, 599), where x + y = 1380. At (796,
    // 596) the sum is 1392, inside the triangle; at (783, 583) it is 1366, outside.
    const IColor in = g->GetPixel(796, 596), out = g->GetPixel(783, 583);
    EXPECT_GT(in.R, 140) << state;
    EXPECT_GT(in.G, 110) << state;
    EXPECT_LT(in.B, 70) << state;
    EXPECT_LT(out.R, 60) << state;
  };
  check("idle");
  // The mouse is over the triangle for the second check and held down for the third; the up event
  // ends the drag after the checks.
  g->OnMouseOver(795, 595, IMouseMod());
  check("mouse over");
  g->OnMouseDown(795, 595, IMouseMod::Left());
  check("dragging");
  g->OnMouseUp(795, 595, IMouseMod::Left());
}

TEST_F(EditorTest, TooltipsShowOnlyWhileHelpIsOn) {
  IControl* threshold = Row(14);
  const float x = threshold->GetRECT().MW(), y = threshold->GetRECT().MH();
  // Each call leaves and re-enters the control, advances the manual clock by 1000 and runs a frame
  // before reading the shown tooltip, so every hover starts over with the same elapsed time.
  auto hover = [&]() {
    g->OnMouseOut();
    g->OnMouseOver(x, y, IMouseMod());
    g->AdvanceClock(1000);
    g->OnFrame();
    return g->ShownTooltip();
  };
  EXPECT_FALSE(plug->mTooltipsEnabled);
  EXPECT_FALSE(g->TooltipsEnabled());
  // A help toggle value below 0.5 means off.
  EXPECT_LT(Tagged(kCtrlTagHelp)->GetValue(), 0.5);
  EXPECT_EQ(hover(), "");
  EXPECT_EQ(g->TooltipAt(x, y), "");

  ClickControl(Tagged(kCtrlTagHelp));
  EXPECT_TRUE(plug->mTooltipsEnabled);
  EXPECT_TRUE(g->TooltipsEnabled());
  EXPECT_EQ(hover(), "Sets the threshold level of the compressor");
  // Every control with a tooltip shows it.
  for (const RowSpec& r : kRows) {
    if (!*r.tooltip) continue;
    IControl* c = Row(r.row);
    // Of the gain-reduction meters only the arrangement for "Unlink L/R" is shown.
    if (c->IsHidden()) continue;
    EXPECT_EQ(g->TooltipAt(c->GetRECT().MW(), c->GetRECT().T + 1.f), r.tooltip) << "row " << r.row;
  }

  // Unlinking shows the two channel meters. x = 240 falls in the left meter (224 to 255) and x =
  // 270 in the right one (257 to 288), both at a y of 100, inside 32 to 313.33.
  ClickControl(Tagged(kCtrlTagUnlink));
  EXPECT_EQ(g->TooltipAt(240, 100), "Show the level of gain reduction for the left channel");
  EXPECT_EQ(g->TooltipAt(270, 100), "Show the level of gain reduction for the right channel");

  ClickControl(Tagged(kCtrlTagHelp));
  EXPECT_FALSE(plug->mTooltipsEnabled);
  EXPECT_EQ(hover(), "");
}

// Reopening closes the window and opens a new headless context, so the controls are rebuilt while
// the plug-in keeps its tooltip flag.
TEST_F(EditorTest, ReopeningBuildsNewControlsAndKeepsTheTooltipSwitch) {
  ClickControl(Tagged(kCtrlTagHelp));
  ASSERT_TRUE(plug->mTooltipsEnabled);
  Reopen();
  EXPECT_EQ(g->NControls(), 36);
  EXPECT_TRUE(g->TooltipsEnabled());
  // The new help toggle is built already on, from the flag the plug-in kept.
  EXPECT_GT(Tagged(kCtrlTagHelp)->GetValue(), 0.5);
  // The pointers follow the new controls.
  EXPECT_EQ(plug->mInputMeterL, Row(8));
  EXPECT_EQ(plug->mTempoCaption, Row(34));
  EXPECT_EQ(plug->mReleaseTimeText, Row(24));
}

TEST_F(EditorTest, OpeningSendsEveryParameterValueToItsControls) {
  // The values are set while the first editor is open, and only the reopened editor's controls are
  // checked against them.
  plug->GetParam(kRatio)->Set(10.5);
  plug->GetParam(kAttack)->Set(5);
  Reopen();
  EXPECT_NEAR(Row(15)->GetValue(), plug->GetParam(kRatio)->NormalizedValue(), 1e-9);
  // A normalised value of 5 / 9 for an attack value of 5 implies a range of 0 to 9. The caption
  // shows "1/32 " with its trailing space.
  EXPECT_NEAR(Row(19)->GetValue(), 5.0 / 9.0, 1e-9);
  EXPECT_EQ(static_cast<TCaptionControl*>(Row(19))->ValueText(), "1/32 ");
}

namespace {

// Every field of a style record, compared one by one; the names of those that differ.
std::vector<std::string> DifferingFields(const IVStyle& a, const IVStyle& b) {
  // Fields are named by kind and position rather than by member name, so "number 1" is
  // frameThickness, the second of the nine numbers.
  std::vector<std::string> out;
  auto check = [&out](bool same, const std::string& name) { if (!same) out.push_back(name); };
  check(a.hideCursor == b.hideCursor, "flag 0");
  check(a.showLabel == b.showLabel, "flag 1");
  check(a.showValue == b.showValue, "flag 2");
  check(a.drawFrame == b.drawFrame, "flag 3");
  check(a.drawShadows == b.drawShadows, "flag 4");
  check(a.emboss == b.emboss, "flag 5");
  const float numbersA[] = {a.roundness, a.frameThickness, a.shadowOffset, a.shadowOffsetX, a.shadowOffsetY,
                            a.shadowBlur, a.shadowOpacity, a.widgetFrac, a.angle};
  const float numbersB[] = {b.roundness, b.frameThickness, b.shadowOffset, b.shadowOffsetX, b.shadowOffsetY,
                            b.shadowBlur, b.shadowOpacity, b.widgetFrac, b.angle};
  // The numbers are compared exactly, with no tolerance.
  for (int i = 0; i < 9; ++i) check(numbersA[i] == numbersB[i], "number " + std::to_string(i));
  // Each colour slot of the colour spec is compared by its index, up to kNumVColors.
  for (int c = 0; c < kNumVColors; ++c)
    check(a.GetColor(static_cast<EVColor>(c)) == b.GetColor(static_cast<EVColor>(c)), "colour " + std::to_string(c));
  auto text = [&check](const IText& x, const IText& y, const std::string& name) {
    // The font is converted to std::string, so names are compared by content rather than by
    // address.
    check(std::string(x.mFont) == y.mFont, name + " font");
    check(x.mSize == y.mSize, name + " size");
    check(x.mFGColor == y.mFGColor, name + " colour");
    check(x.mTextEntryBGColor == y.mTextEntryBGColor, name + " entry background");
    check(x.mTextEntryFGColor == y.mTextEntryFGColor, name + " entry foreground");
    check(x.mAngle == y.mAngle, name + " angle");
    check(x.mAlign == y.mAlign, name + " alignment");
    check(x.mVAlign == y.mVAlign, name + " vertical alignment");
  };
  text(a.labelText, b.labelText, "label text");
  text(a.valueText, b.valueText, "value text");
  return out;
}

// A text of the default record with font "text" and the given size, colour and vertical alignment.
IText TextFont(IText t, float size, const IColor& color, EVAlign valign) {
  // Only the font, size, foreground colour and vertical alignment change; every other field keeps
  // its value from the text passed in.
  t.SetFont("text");
  t.mSize = size;
  t.mFGColor = color;
  t.mVAlign = valign;
  return t;
}

} // namespace

TEST(EditorStyles, EachStyleIsTheDefaultWithExactlyItsOwnChanges) {
  // Each expected record is written out here from the default, field by field, and compared
  // with the layout's in every field.
  const IColor none(0, 0, 0, 0), black(255, 0, 0, 0), grey127(255, 127, 127, 127), grey200(255, 200, 200, 200);
  const IColor purple(76, 148, 0, 211), pink(255, 255, 178, 255), clearYellow(0, 255, 205, 67);
  // Takes its record by value and returns the changed copy: a shadow straight down by 5, a blur of
  // 10 and a black shadow colour.
  auto shadowed = [&](IVStyle s) {
    s.shadowOffsetX = 0.f;
    s.shadowOffsetY = 5.f;
    s.shadowBlur = 10.f;
    s.colorSpec.mColors[kSH] = black;
    return s;
  };

  IVStyle about;
  about.drawFrame = about.drawShadows = false;
  about.colorSpec.mColors[kFG] = about.colorSpec.mColors[kPR] = about.colorSpec.mColors[kHL] = none;

  IVStyle preset;
  preset.drawFrame = preset.drawShadows = false;
  preset.roundness = 0.2f;
  preset.colorSpec.mColors[kBG] = clearYellow;
  preset.colorSpec.mColors[kFG] = grey127;
  preset.colorSpec.mColors[kHL] = clearYellow;
  preset.labelText = TextFont(preset.labelText, 20.f, IColor(255, 32, 32, 32), EVAlign::Middle);
  preset.valueText = TextFont(preset.valueText, 20.f, IColor(255, 32, 32, 32), EVAlign::Middle);

  // Copied from preset after preset is complete, so help differs from it only in hiding the label.
  IVStyle help = preset;
  help.showLabel = false;

  IVStyle panel;
  panel.drawShadows = false;
  panel.roundness = 0.1f;
  panel.colorSpec.mColors[kFG] = purple;

  IVStyle level;
  level.colorSpec.mColors[kFG] = IColor(255, 178, 178, 255);
  level.colorSpec.mColors[kX1] = pink;
  level.colorSpec.mColors[kX2] = IColor(255, 255, 255, 255);
  level.labelText = TextFont(level.labelText, 16.f, IColor(255, 70, 70, 70), EVAlign::Middle);

  IVStyle reduction;
  reduction.colorSpec.mColors[kFG] = reduction.colorSpec.mColors[kX1] = reduction.colorSpec.mColors[kX2] = grey127;
  reduction.labelText = TextFont(reduction.labelText, 20.f, grey200, EVAlign::Middle);
  reduction.valueText = TextFont(reduction.valueText, 20.f, grey200, EVAlign::Middle);

  // The shadowed records start from a default record, get the shadow changes and then their own.
  IVStyle knob = shadowed(IVStyle());
  knob.drawFrame = false;
  knob.labelText = TextFont(knob.labelText, 20.f, grey200, EVAlign::Middle);
  knob.valueText = TextFont(knob.valueText, 20.f, grey200, EVAlign::Bottom);

  IVStyle caption = shadowed(IVStyle());
  caption.roundness = 0.2f;
  caption.frameThickness = 2.f;
  caption.colorSpec.mColors[kFR] = grey127;
  caption.labelText = TextFont(caption.labelText, 20.f, grey200, EVAlign::Middle);
  caption.valueText = TextFont(caption.valueText, 22.f, grey200, EVAlign::Middle);

  IVStyle toggle = shadowed(IVStyle());
  toggle.drawFrame = false;
  toggle.roundness = 0.2f;
  toggle.colorSpec.mColors[kPR] = pink;
  toggle.labelText = TextFont(toggle.labelText, 20.f, grey200, EVAlign::Middle);

  IVStyle tempo = shadowed(IVStyle());
  // tempo turns its shadows off yet keeps the shadow offset, blur and colour from shadowed, and
  // all of them are compared.
  tempo.showLabel = tempo.drawShadows = false;
  tempo.roundness = 0.2f;
  tempo.colorSpec.mColors[kBG] = purple;
  tempo.labelText = TextFont(tempo.labelText, 20.f, grey200, EVAlign::Middle);
  tempo.valueText = TextFont(tempo.valueText, 22.f, grey200, EVAlign::Middle);

  // actual refers to the layout's style object, while expected holds the record built above by
  // value.
  const struct { const char* name; const IVStyle& actual; IVStyle expected; } cases[] = {
      {"about button", kAboutButtonStyle, about},  {"preset buttons", kPresetButtonStyle, preset},
      {"help toggle", kHelpToggleStyle, help},      {"panel", kPanelStyle, panel},
      {"level meters", kLevelMeterStyle, level},    {"gain-reduction meters", kGainReductionMeterStyle, reduction},
      {"knobs", kKnobStyle, knob},                  {"captions", kCaptionStyle, caption},
      {"switches", kSwitchStyle, toggle},           {"tempo caption", kTempoCaptionStyle, tempo}};
  // An empty list means the records agree in every field; otherwise the names of the differing
  // fields are printed with the style's name.
  for (const auto& c : cases) EXPECT_EQ(DifferingFields(c.actual, c.expected), std::vector<std::string>{}) << c.name;
}
