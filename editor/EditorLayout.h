#pragma once
// The editor's two entry points, installed by the plug-in as its graphics factory and layout.
// Both run on the user-interface thread when the host opens the editor.
class TarvicOrvantis;
namespace iplug {
class IEditorDelegate;
namespace igraphics { class IGraphics; }
} // namespace iplug

// Editor geometry in logical pixels; the corner handle scales it between half and double size.
constexpr int kEditorWidth = 800;
constexpr int kEditorHeight = 600;
constexpr int kEditorFPS = 60;
constexpr int kEditorMinWidth = 400;
constexpr int kEditorMaxWidth = 1600;
constexpr int kEditorMinHeight = 300;
constexpr int kEditorMaxHeight = 1200;

// Tags of the controls that are found again by tag (FindControlByTag).
enum ControlTag {
  kCtrlTagLoad = 0,
  kCtrlTagSave,
  kCtrlTagHelp,
  kCtrlTagAttack,
  kCtrlTagAttackMod,
  kCtrlTagRelease,
  kCtrlTagReleaseMod,
  kCtrlTagRms,
  kCtrlTagFeedback,
  kCtrlTagUnlink,
  kCtrlTagTempoMult,
  kCtrlTagOversample,
  kCtrlTagTempoMode,
  kCtrlTagSidechain,
  kNumCtrlTags
};

// The platform's graphics context (Cairo drawing; X11 window on Linux, Win32 on Windows) for a
// delegate, with the module that holds its fonts; the caller owns it.
iplug::igraphics::IGraphics* CreatePlatformGraphics(iplug::IEditorDelegate& delegate, int width, int height, int fps,
                                                    float scale);
// A new graphics context for the plug-in's editor (800 x 600, 60 fps, scale 1).
iplug::igraphics::IGraphics* CreateGraphics(TarvicOrvantis& plug);
// Fills a new graphics context with the editor's fonts, background, corner handle and 35
// controls, and points the plug-in's meter, read-out and tempo-caption members at them.
void BuildLayout(TarvicOrvantis& plug, iplug::igraphics::IGraphics* pGraphics);
