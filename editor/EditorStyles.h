#pragma once
// The editor's ten looks: each is the framework's default IVStyle with a few fields replaced.
// Controls copy the style they are given, so these values are only read.
#include "IGraphicsStructs.h"

namespace editorstyles {
using iplug::igraphics::IColor;
// The title and credit text colour, also used by the time read-outs.
const IColor kTitleGrey(255, 127, 127, 127);
const IColor kLabelGrey(255, 200, 200, 200);
const IColor kPurple(76, 148, 0, 211);
const IColor kYellow(255, 255, 205, 67);
} // namespace editorstyles

// The invisible button over the title texts: nothing painted, no frame, no shadow.
extern const iplug::igraphics::IVStyle kAboutButtonStyle;
// "LOAD" and "SAVE": grey rounded buttons with dark "text" 20 labels.
extern const iplug::igraphics::IVStyle kPresetButtonStyle;
// "HELP": the preset button look, showing only its on/off text.
extern const iplug::igraphics::IVStyle kHelpToggleStyle;
// The translucent purple group panel behind threshold, ratio and the gain-reduction meters.
extern const iplug::igraphics::IVStyle kPanelStyle;
// The four level meters: three zones and "text" 16 scale labels.
extern const iplug::igraphics::IVStyle kLevelMeterStyle;
// The three gain-reduction meters: one grey zone.
extern const iplug::igraphics::IVStyle kGainReductionMeterStyle;
// The seven knobs: no frame, soft drop shadow.
extern const iplug::igraphics::IVStyle kKnobStyle;
// The five labelled captions: 2-pixel grey frame, soft drop shadow.
extern const iplug::igraphics::IVStyle kCaptionStyle;
// The tab switches and the parameter toggles: pink when pressed.
extern const iplug::igraphics::IVStyle kSwitchStyle;
// The big tempo read-out: purple box, no shadow.
extern const iplug::igraphics::IVStyle kTempoCaptionStyle;
