#pragma once
// The editor delegate with a graphics editor: creates the graphics context and its layout when
// the host opens the editor, forwards plug-in values to its controls, and destroys it on close.
//
// Threads: every call here runs on the user-interface thread (the host's UI thread: VST3
// IPlugView calls, VST2 effEditOpen/effEditClose/effEditIdle). While a window is open on Linux,
// the format wrapper drives it from that thread: watch Editor()->ConnectionFd() (VST3 IRunLoop
// event handler) and call Editor()->ProcessEvents() when it is readable, and call
// Editor()->OnIdle() on a timer of 10 to 20 ms (VST3 IRunLoop timer, or VST2 effEditIdle). OnIdle
// also draws the frames. On Windows the window does this itself from its WM_TIMER in the host's
// message loop; calling OnIdle as well does no harm.
#include <functional>
#include <memory>

#include "../IPlugEditorDelegate.h"

namespace iplug {
namespace igraphics {

class IGraphics;

class IGEditorDelegate : public IEditorDelegate {
  // First, in the cache line of the delegate's start: every timer tick of a resting instance
  // reads it (Editor()), and the Linux timer prefetches that line.
  std::unique_ptr<IGraphics> mGraphics;

public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // Installed by the plug-in: creates a new graphics context / builds its controls.
  std::function<IGraphics*()> mCreateGraphics;
  std::function<void(IGraphics*)> mBuildLayout;

  // The open editor, or nullptr while it is closed.
  IGraphics* Editor() const { return mGraphics.get(); }
  bool HasEditor() const { return static_cast<bool>(mCreateGraphics); }
  // Whether an editor can be built here: true while one is open; otherwise makes one graphics
  // context through mCreateGraphics and throws it away before any window exists. False without
  // a factory, or when it returns nullptr or throws. Wrappers ask before offering an editor.
  bool CanBuildEditor();

  // Opens the editor: mCreateGraphics, mBuildLayout, the last size and scale of this instance
  // (clamped to the context's limits), the platform window (a child of pParent when given: an
  // X11 window id on Linux, an HWND on Windows; a top-level window when pParent is nullptr),
  // then OnEditorOpen. Returns the window (X11 id or HWND), or nullptr when no editor could be
  // opened (no factory, no display); then nothing stays open. An editor already open is closed
  // first.
  void* OpenWindow(void* pParent);
  // Builds the editor without a window (tests, rendering to PNG): as OpenWindow without the
  // platform window. Returns the context, or nullptr without a factory.
  IGraphics* OpenHeadless();
  // Records the size (SetEditorSize) and scale, calls OnEditorClose and destroys the context
  // with its controls and window (IGraphics::Dispose: while one of its events is being handled,
  // the window closes now and the rest goes when that event returns). Editor() is nullptr from
  // here on. Does nothing when no editor is open.
  void CloseWindow();
  // The open editor's captured gesture ends for the host.
  void EndEditorGesture() override;

  // Plug-in to editor: the controls bound to paramIdx take the value, then
  // IEditorDelegate::SendParameterValueFromDelegate (OnEditorParamChange(paramIdx, kDelegate)).
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  // The control with ctrlTag (if the editor is open) takes the normalised value.
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;

  // The editor's window size in pixels: the open editor's, else the last closing's (logical size
  // times scale). False (and 0 x 0) before the first opening.
  bool GetViewSize(int& width, int& height) const;

  // Last scale of the editor (1.0 until it has been changed); re-applied on the next opening.
  float LastEditorScale() const { return mLastScale; }
  void SetLastEditorScale(float scale) { mLastScale = scale; }

  // The editor changed its own size (corner handle): view size in window pixels. A wrapper
  // overrides this to ask the host for the new size (VST3 IPlugFrame::resizeView, VST2
  // audioMasterSizeWindow); the default accepts.
  virtual bool EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/) { return true; }

private:
  IGraphics* Open();
  void AfterOpen();

  float mLastScale = 1.0f;
};

} // namespace igraphics
} // namespace iplug
