/*
 * Defines the editor's ten shared looks once, when the program's globals are initialised. Each
 * Make function starts from a default IVStyle and replaces only the fields it names, often through
 * EditorText and WithSoftShadow. The constants below are what the layout passes to each control.
 */
#include "EditorStyles.h"

using namespace iplug::igraphics;
using namespace editorstyles;

namespace {

// Label or value text of the editor: font "text", centred, in the given size, colour and
// vertical alignment; the text-entry colours stay the framework's.
IText EditorText(const IText& base, float size, const IColor& color, EVAlign valign) {
  // Replaces font, size, colour and vertical alignment; the horizontal alignment and every other
  // field keep the base's values.
  return base.WithFont("text").WithSize(size).WithFGColor(color).WithVAlign(valign);
}

// Shadow numbers shared by the knob, caption, switch and tempo caption looks.
IVStyle WithSoftShadow(const IVStyle& s) { return s.WithShadowOffsets(0.f, 5.f).WithShadowBlur(10.f); }

IVStyle MakeAboutButtonStyle() {
  // Every colour the button could show when idle, pressed or hovered is transparent, so it takes
  // clicks yet draws nothing.
  return IVStyle()
      .WithDrawFrame(false)
      .WithDrawShadows(false)
      .WithColor(kFG, COLOR_TRANSPARENT)
      .WithColor(kPR, COLOR_TRANSPARENT)
      .WithColor(kHL, COLOR_TRANSPARENT);
}

IVStyle MakePresetButtonStyle() {
  const IVStyle d;
  const IColor dark(255, 32, 32, 32);
  // Background and hover colours are the yellow at alpha 0, fully transparent, which leaves the
  // grey foreground as the button face.
  return d.WithDrawFrame(false)
      .WithDrawShadows(false)
      .WithCornerRoundness(0.2f)
      .WithColor(kBG, kYellow.WithAlpha(0))
      .WithColor(kFG, kTitleGrey)
      .WithColor(kHL, kYellow.WithAlpha(0))
      .WithLabelText(EditorText(d.labelText, 20.f, dark, EVAlign::Middle))
      .WithValueText(EditorText(d.valueText, 20.f, dark, EVAlign::Middle));
}

IVStyle MakePanelStyle() {
  // The alpha of 76 in kPurple makes the panel translucent over the background.
  return IVStyle().WithDrawShadows(false).WithCornerRoundness(0.1f).WithColor(kFG, kPurple);
}

IVStyle MakeLevelMeterStyle() {
  const IVStyle d;
  // kFG, kX1 and kX2 set the meter's three zone colours.
  return d.WithColor(kFG, IColor(255, 178, 178, 255))
      .WithColor(kX1, IColor(255, 255, 178, 255))
      .WithColor(kX2, IColor(255, 255, 255, 255))
      .WithLabelText(EditorText(d.labelText, 16.f, IColor(255, 70, 70, 70), EVAlign::Middle));
}

IVStyle MakeGainReductionMeterStyle() {
  const IVStyle d;
  return d.WithColor(kFG, kTitleGrey)
      .WithColor(kX1, kTitleGrey)
      .WithColor(kX2, kTitleGrey)
      .WithLabelText(EditorText(d.labelText, 20.f, kLabelGrey, EVAlign::Middle))
      .WithValueText(EditorText(d.valueText, 20.f, kLabelGrey, EVAlign::Middle));
}

IVStyle MakeKnobStyle() {
  const IVStyle d;
  // Only the label is centred vertically; the value text keeps the default vertical alignment.
  return WithSoftShadow(d.WithDrawFrame(false))
      .WithColor(kSH, COLOR_BLACK)
      .WithLabelText(EditorText(d.labelText, 20.f, kLabelGrey, EVAlign::Middle))
      .WithValueText(EditorText(d.valueText, 20.f, kLabelGrey, d.valueText.mVAlign));
}

IVStyle MakeCaptionStyle() {
  const IVStyle d;
  // Corners at roundness 0.2 and a 2-pixel frame, which TCaptionControl::Draw strokes in the kFR
  // grey.
  return WithSoftShadow(d.WithCornerRoundness(0.2f).WithFrameThickness(2.f))
      .WithColor(kFR, kTitleGrey)
      .WithColor(kSH, COLOR_BLACK)
      .WithLabelText(EditorText(d.labelText, 20.f, kLabelGrey, EVAlign::Middle))
      .WithValueText(EditorText(d.valueText, 22.f, kLabelGrey, EVAlign::Middle));
}

IVStyle MakeSwitchStyle() {
  const IVStyle d;
  // kPR is the colour shown while pressed or on.
  return WithSoftShadow(d.WithDrawFrame(false).WithCornerRoundness(0.2f))
      .WithColor(kPR, IColor(255, 255, 178, 255))
      .WithColor(kSH, COLOR_BLACK)
      .WithLabelText(EditorText(d.labelText, 20.f, kLabelGrey, EVAlign::Middle));
}

IVStyle MakeTempoCaptionStyle() {
  const IVStyle d;
  // Label hidden and shadows off, so TCaptionControl::Draw paints just the purple box and the
  // value text.
  return WithSoftShadow(d.WithShowLabel(false).WithDrawShadows(false).WithCornerRoundness(0.2f))
      .WithColor(kBG, kPurple)
      .WithColor(kSH, COLOR_BLACK)
      .WithLabelText(EditorText(d.labelText, 20.f, kLabelGrey, EVAlign::Middle))
      .WithValueText(EditorText(d.valueText, 22.f, kLabelGrey, EVAlign::Middle));
}

} // namespace

const IVStyle kAboutButtonStyle = MakeAboutButtonStyle();
const IVStyle kPresetButtonStyle = MakePresetButtonStyle();
// The preset button look with its label hidden, so only the toggle's state text appears.
const IVStyle kHelpToggleStyle = MakePresetButtonStyle().WithShowLabel(false);
const IVStyle kPanelStyle = MakePanelStyle();
const IVStyle kLevelMeterStyle = MakeLevelMeterStyle();
const IVStyle kGainReductionMeterStyle = MakeGainReductionMeterStyle();
const IVStyle kKnobStyle = MakeKnobStyle();
const IVStyle kCaptionStyle = MakeCaptionStyle();
const IVStyle kSwitchStyle = MakeSwitchStyle();
const IVStyle kTempoCaptionStyle = MakeTempoCaptionStyle();
