/*
 * Creates and fills the plug-in's editor. CreateGraphics makes an 800 x 600 context that the
 * corner handle may only resize within the header's limits. BuildLayout then installs the resizer,
 * the background and the fonts before a temporary LayoutBuilder attaches every control. The
 * builder adds controls in drawing order, so each one paints over those added before it. It also
 * stores the meters, time read-outs and tempo caption in the plug-in's members so the plug-in can
 * update them later. Buttons reach the plug-in only through lambdas that call the EditorActions
 * functions.
 */
#include "EditorLayout.h"

#include "EditorActions.h"
#include "EditorStyles.h"
#include "IControls.h"
#include "IGraphics.h"
#include "TCaptionControl.h"
#include "TRICornerResizerControl.h"
#include "TVMeter.h"
#include "TarvicOrvantis.h"

using namespace iplug;
using namespace iplug::igraphics;
using namespace editorstyles;

namespace {

// The layout divides its rows and columns in thirds and fifteenths: w + n / d pixels.
constexpr float At(float whole, float num, float den) { return whole + num / den; }

// Side of the corner handle in pixels, given to the resizer control in BuildLayout.
constexpr float kResizerSize = 20.f;
// The credit line sits this far below the title (its text size plus 6).
constexpr float kCreditOffset = 26.f;
// The about button leaves out the top of the title's box.
constexpr float kAboutTopInset = 20.f;

// Opaque dark grey painted behind every control through SetBackgroundPanel.
const IColor kBackground(255, 48, 48, 48);
// Scale marks in decibels, matching the -48 to 0 range given to each level meter.
const std::vector<double> kLevelMarks{-48, -42, -36, -30, -24, -18, -12, -6, 0};
// Marks every 5 dB over the gain-reduction meters' -20 to 0 range.
const std::vector<double> kGainReductionMarks{-20, -15, -10, -5, 0};

// Text centred both ways in its rectangle; the captions, read-outs and title lines all use it.
IText CentredText(const char* font, float size, const IColor& color) {
  return IText(size, color, font, EAlign::Center, EVAlign::Middle);
}

// Builds the controls in attachment order (drawing order, later on top).
class LayoutBuilder {
public:
  // Keeps references only, so a builder must not outlive the plug-in or the graphics context;
  // BuildLayout uses it as a temporary.
  LayoutBuilder(TarvicOrvantis& plug, IGraphics& g) : mPlug(plug), mG(g) {}

  void Build() {
    TitleArea();
    PresetButtons();
    // The panel goes in before the compressor group, so threshold, ratio and the gain-reduction
    // meters draw on top of it.
    mG.AddControl(new IVPanelControl(IRECT(84, 8, 316, 510), "", kPanelStyle));
    InputOutput();
    Compressor();
    Times();
    SidechainAndTempo();
  }

private:
  template <class T>
  T* Add(T* control, int tag = kNoTag, const char* tooltip = nullptr) {
    // The empty string is the control group; the graphics context takes ownership of the control.
    mG.AddControl(control, tag, "");
    // A null tooltip leaves the control without one.
    if (tooltip) control->SetTooltip(tooltip);
    // Returns the concrete type so callers can set more properties or keep the pointer.
    return control;
  }

  IVKnobControl* Knob(const IRECT& r, int param, const char* label, const char* tooltip) {
    // Sweeps from -135 to 135 degrees, anchored at 0, dragged vertically with gearing 4; the value
    // text is editable but drawn outside the knob.
    auto* knob = Add(new IVKnobControl(r, param, label, kKnobStyle, true, false, -135.f, 135.f, 0.f,
                                       EDirection::Vertical, 4.0, 0.f),
                     kNoTag, tooltip);
    // Pointer thickness follows the knob's width: the 80-pixel input and output knobs get 4
    // pixels, the 88-pixel compressor knobs 4.4, the 120-pixel ones 6.
    knob->SetPointerThickness(knob->GetRECT().W() / 20.f);
    return knob;
  }

  TVMeter* LevelMeter(const IRECT& r, const char* tooltip) {
    // Level meters read from -48 to 0, the same range as kLevelMarks.
    auto* meter = Add(new TVMeter(r, kLevelMeterStyle, -48.f, 0.f, true), kNoTag, tooltip);
    meter->SetMarks(kLevelMarks);
    return meter;
  }

  TVMeter* GainReductionMeter(const IRECT& r, const char* tooltip) {
    // Gain-reduction meters read from -20 to 0, matching kGainReductionMarks.
    auto* meter = Add(new TVMeter(r, kGainReductionMeterStyle, -20.f, 0.f, true), kNoTag, tooltip);
    meter->SetReversed(true);
    meter->SetMarks(kGainReductionMarks);
    return meter;
  }

  TCaptionControl* Caption(const IRECT& r, int param, const char* label, int tag, const char* tooltip) {
    // Value text in font "text", size 22, light grey; the tag lets the control be found again by
    // tag.
    return Add(new TCaptionControl(r, param, CentredText("text", 22.f, kLabelGrey), kCaptionStyle, label), tag, tooltip);
  }

  IVTabSwitchControl* Tabs(const IRECT& r, int param, std::vector<std::string> tabs, const char* label, int tag,
                           const char* tooltip) {
    // One rectangle per entry of tabs, laid out left to right in the order given.
    return Add(new IVTabSwitchControl(r, param, tabs, label, kSwitchStyle, EVShape::Rectangle, EDirection::Horizontal),
               tag, tooltip);
  }

  IVToggleControl* Switch(const IRECT& r, int param, const char* label, int tag, const char* tooltip) {
    // "OFF" and "ON" are the texts shown for the off and on states.
    return Add(new IVToggleControl(r, param, label, kSwitchStyle, "OFF", "ON"), tag, tooltip);
  }

  ITextControl* TimeText(const IRECT& r) {
    // Shows "---" until the plug-in writes through the stored pointer; false keeps the given
    // rectangle instead of fitting it to the text.
    return Add(new ITextControl(r, "---", CentredText("title", 18.f, kTitleGrey), COLOR_TRANSPARENT, false));
  }

  // Rows 1 to 3: the title and credit line fitted to their text, the about button over the title.
  void TitleArea() {
    // The rectangle is read after Add because the title's true flag fits it to the text; the
    // credit line and the about button are placed from this fitted rectangle.
    const IRECT title =
        Add(new ITextControl(IRECT(0, 510, 400, 600), "TarvicOrvantis", CentredText("title", 30.f, kTitleGrey),
                             COLOR_TRANSPARENT, true))
            ->GetRECT();
    // The credit rectangle is the title's moved 26 pixels down, top and bottom alike.
    Add(new ITextControl(title.GetVShifted(kCreditOffset), "Concept by Ilvo Marant - Made in Italy",
                         CentredText("text", 20.f, kTitleGrey), COLOR_TRANSPARENT, true));
    // The lambdas capture the plug-in itself, not the builder, which is a temporary gone once
    // BuildLayout returns.
    TarvicOrvantis& plug = mPlug;
    // Spans the title's width from 20 pixels below its top to its bottom; the two false flags keep
    // its empty label and value out of the button.
    Add(new IVButtonControl(IRECT(title.L, title.T + kAboutTopInset, title.R, title.B),
                            [&plug](IControl* c) { ShowAbout(plug, c); }, "", kAboutButtonStyle, false, false,
                            EVShape::Rectangle));
  }

  // Rows 4 to 6; the tooltip switch takes effect before "HELP" exists, which starts in the same state.
  void PresetButtons() {
    TarvicOrvantis& plug = mPlug;
    // LOAD, SAVE and HELP are each 93 1/3 pixels wide with 40-pixel gaps: 420 to 513.33, 553.33 to
    // 646.67 and 686.67 to 780.
    Add(new IVButtonControl(IRECT(420, 539.5f, At(513, 1, 3), 570.5f), [&plug](IControl* c) { ShowPresetMenu(plug, c); },
                            "LOAD", kPresetButtonStyle, true, true, EVShape::Rectangle),
        kCtrlTagLoad, "Load a preset");
    Add(new IVButtonControl(IRECT(At(553, 1, 3), 539.5f, At(646, 2, 3), 570.5f),
                            [&plug](IControl* c) { SavePresetToFile(plug, c); }, "SAVE", kPresetButtonStyle, true, true,
                            EVShape::Rectangle),
        kCtrlTagSave, "Save a preset");
    mG.SetTooltipsEnabled(plug.mTooltipsEnabled);
    // Its initial value is the stored flag, so the toggle and the tooltips agree from the start;
    // both of its states read "HELP".
    Add(new IVToggleControl(IRECT(At(686, 2, 3), 539.5f, 780, 570.5f), [&plug](IControl* c) { ToggleHelp(plug, c); },
                            "HELP", kHelpToggleStyle, "HELP", "HELP", plug.mTooltipsEnabled),
        kCtrlTagHelp, "Enable the display of tooltips");
  }

  // Rows 8 to 13.
  void InputOutput() {
    // Each pair of 22-pixel meters, 2 pixels apart, is centred over its 80-pixel knob column: 17
    // to 63 within 0 to 80, and 337 to 383 within 320 to 400.
    mPlug.mInputMeterL = LevelMeter(IRECT(17, 16, 39, 398), "Display the input level of the left channel");
    mPlug.mInputMeterR = LevelMeter(IRECT(41, 16, 63, 398), "Display the input level of the right channel");
    Knob(IRECT(0, 414, 80, 510), kInputGain, "Input", "Set the input level");
    mPlug.mOutputMeterL = LevelMeter(IRECT(337, 16, 359, 398), "Display the output level of the left channel");
    mPlug.mOutputMeterR = LevelMeter(IRECT(361, 16, 383, 398), "Display the output level of the right channel");
    Knob(IRECT(320, 414, 400, 510), kOutputGain, "Output", "Set the output level");
  }

  // Rows 14 to 18: the combined gain-reduction meter covers exactly the left and right ones.
  void Compressor() {
    // Threshold and Ratio have equal heights of 140 2/3 pixels (20 to 160.67 and 184.67 to
    // 325.33), 24 pixels apart.
    Knob(IRECT(100, 20, 188, At(160, 2, 3)), kThreshold, "Threshold", "Sets the threshold level of the compressor");
    Knob(IRECT(100, At(184, 2, 3), 188, At(325, 1, 3)), kRatio, "Ratio", "Set the compression ratio");
    // The combined meter is added first, so the left and right meters over it draw on top.
    mPlug.mGainReductionMeter =
        GainReductionMeter(IRECT(224, 32, 288, At(313, 1, 3)), "Show the level of the compressor gain reduction");
    mPlug.mGainReductionMeterL = GainReductionMeter(IRECT(224, 32, 255, At(313, 1, 3)),
                                                    "Show the level of gain reduction for the left channel");
    mPlug.mGainReductionMeterR = GainReductionMeter(IRECT(257, 32, 288, At(313, 1, 3)),
                                                    "Show the level of gain reduction for the right channel");
  }

  // Rows 19 to 24: attack and release with their modifiers and time read-outs.
  void Times() {
    Caption(IRECT(92, At(337, 1, 3), 196, 378.5f), kAttack, "Attack", kCtrlTagAttack,
            "Set the attack time division for the compressor");
    Tabs(IRECT(92, 386.5f, 196, At(411, 2, 3)), kAttackMod, {"N", "D", "T"}, "", kCtrlTagAttackMod,
         "Set the time modifier for the attack: T = triplet, D = dot, N = none");
    // The plug-in keeps this pointer to write the attack time into it.
    mPlug.mAttackTimeText = TimeText(IRECT(216.8f, 349.68f, 295.2f, 407.32f));
    Caption(IRECT(92, At(419, 2, 3), 196, At(460, 5, 6)), kRelease, "Release", kCtrlTagRelease,
            "Set the release time division for the compressor");
    Tabs(IRECT(92, At(468, 5, 6), 196, 494), kReleaseMod, {"N", "D", "T"}, "", kCtrlTagReleaseMod,
         "Set the time modifier for the release: T = triplet, D = dot, N = none");
    // The plug-in keeps this pointer to write the release time into it.
    mPlug.mReleaseTimeText = TimeText(IRECT(216.8f, 432.02f, 295.2f, 489.65f));
  }

  // Rows 25 to 35.
  void SidechainAndTempo() {
    Knob(IRECT(420, 172, 540, 276), kKnee, "Knee", "Increase or decrease the transition stepness of the compression");
    Switch(IRECT(445.2f, At(294, 1, 15), At(525, 7, 15), At(365, 14, 15)), kRms, "RMS", kCtrlTagRms,
           "Enable the RMS mode for the compressor detector");
    Switch(IRECT(445.2f, At(396, 11, 15), At(525, 7, 15), 468.6f), kFeedbackCompressor, "Feedback", kCtrlTagFeedback,
           "Enable the feedback mode for the compressor");
    // The sidechain caption, filter knob and unlink switch share the centre line x = 600: 565.6 to
    // 634.4, 540 to 660 and 559.87 to 640.13.
    Caption(IRECT(565.6f, At(196, 8, 15), 634.4f, At(258, 2, 15)), kSidechain, "Sidechain", kCtrlTagSidechain,
            "Select the source for the compressor detector between internal and external");
    Knob(IRECT(540, 280, 660, 384), kSidechainFilterFrequency, "S.C. Filter",
         "Set the frequency of the high pass filter in the compressor detector");
    Switch(IRECT(At(559, 13, 15), At(396, 11, 15), At(640, 2, 15), 468.6f), kUnlinkLR, "Unlink L/R", kCtrlTagUnlink,
           "Make the compressor behive like a dual-mono processor unlinking left and right detector");
    // The tempo multiplier and oversample captions share the column from 680.27 to 749.07.
    Caption(IRECT(At(680, 4, 15), At(196, 8, 15), At(749, 1, 15), At(258, 2, 15)), kTempoMultiplier, "Tempo Mult.",
            kCtrlTagTempoMult, "Multiplies the tempo internally halving or doubling attack and release time");
    Caption(IRECT(At(680, 4, 15), 299.2f, At(749, 1, 15), 360.8f), kOversample, "Oversample", kCtrlTagOversample,
            "Enable internal oversampling up to 16x");
    Knob(IRECT(660, 388, 780, 492), kDryWet, "Dry/Wet",
         "Allows part of the original signal to be mixed with the processded one");
    // Bound to the tempo parameter with no label band; the plug-in keeps the pointer to refresh
    // it.
    mPlug.mTempoCaption = Add(new TCaptionControl(IRECT(456, 27, 584, 123), kTempo,
                                                  CentredText("title", 42.f, IColor(255, 240, 240, 240)),
                                                  kTempoCaptionStyle, ""),
                              kNoTag, "Show the current tempo of the song");
    Tabs(IRECT(608, 45, 752, 105), kTempoMode, {"Sync.", "Manual", "Detect"}, "Tempo Mode", kCtrlTagTempoMode,
         "Select the tempo source: synced to DAW, manual (you can type the tempo yourself) or auto detection");
  }

  TarvicOrvantis& mPlug;
  IGraphics& mG;
};

} // namespace

IGraphics* CreatePlatformGraphics(IEditorDelegate& delegate, int width, int height, int fps, float scale) {
  auto* g = new IGraphics(delegate, width, height, fps, scale);
  // Where the fonts come from on Windows: the resources of the module loaded by the host.
  g->SetPlatformModule(iplug::igraphics::PlatformModule());
  // The corner handle can resize the editor only within these bounds.
  g->SetSizeConstraints(kEditorMinWidth, kEditorMaxWidth, kEditorMinHeight, kEditorMaxHeight);
  return g;
}

IGraphics* CreateGraphics(TarvicOrvantis& plug) {
  // The plug-in serves as the editor delegate, at the default size and frame rate and at scale 1.
  return CreatePlatformGraphics(plug, kEditorWidth, kEditorHeight, kEditorFPS, 1.f);
}

void BuildLayout(TarvicOrvantis& plug, IGraphics* pGraphics) {
  // Without a context nothing is built, and the plug-in's control pointers keep whatever they
  // held.
  if (!pGraphics) return;
  IGraphics& g = *pGraphics;
  // The handle covers the whole editor bounds and has a 20-pixel side.
  g.SetCornerResizer(new TRICornerResizerControl(g.GetBounds(), kResizerSize), 0, false);
  g.SetBackgroundPanel(IPattern(kBackground));
  // A font that cannot be loaded falls back to the default one; the layout goes on either way.
  g.RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
  // The names "text" and "title" are the ones the styles and CentredText ask for; they are
  // registered before the builder runs, so the fitted title lines are measured in these fonts.
  g.RegisterFont("text", "TitilliumWeb-Regular.ttf");
  g.RegisterFont("title", "Oxanium-Medium.ttf");
  // The builder lives only for this call; the controls stay with the graphics context.
  LayoutBuilder(plug, g).Build();
}
