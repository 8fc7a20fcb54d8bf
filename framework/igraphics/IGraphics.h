#pragma once
// IGraphics: the editor's graphics context. It owns the controls, draws them with Cairo (text
// through FreeType) into a back buffer at the current scale, routes the mouse, runs menus,
// prompts, message boxes and tooltips, and optionally shows all of it in an X11 window.
//
// Writing a control on this layer
// -------------------------------
// Derive from IControl (or ITextControl / ICaptionControl / another framework control) and, for a
// styled control, from IVectorBase too; call AttachIControl(this, label) in the constructor.
//  - Draw(IGraphics& g) paints in logical pixels (the 800 x 600 space at every scale) with the
//    primitives below: FillRect, FillRoundRect, DrawLine, DrawText, FillTriangle, the path calls
//    (PathAddRect, PathAddRoundRect, ... then FillPath / StrokePath) and layers (BeginLayer ...
//    FinishLayer, AddLayerShadow, CompositeLayer) for blurred shadows. Drawing calls take an
//    optional const IBlend* (nullptr = full weight). Non-finite coordinates are ignored.
//  - Mouse: override OnMouseDown / OnMouseUp / OnMouseDrag(x, y, dX, dY, mod) / OnMouseDblClick
//    (only after SetDblAsSingleClick(false)) / OnMouseOver / OnMouseOut (only while
//    EnableMouseOver(true)). IMouseMod tells L, R, S (Shift), C (Ctrl), A (Alt).
//  - Values are normalised 0..1: SetValue(v, valIdx) stores, MarkDirty(false) redraws only,
//    MarkDirty(true) also sends the value to the bound parameter (stored with step rounding, host
//    informed, OnParamChange then OnEditorParamChange) and runs the action function.
//    BoundParam(valIdx) gives the IParam (or nullptr); ValueIndexAt(x, y) which value a point
//    addresses; ResetToDefault(valIdx); AskForValue(bounds, valIdx) opens the value prompt.
//  - Menus: fill an IPopupMenu and call g.ShowPopupMenu(this, menu, bounds, valIdx); it returns
//    after the choice has been handled: the holding menu's completion ran and OnMenuChoice(menu,
//    valIdx) reached the caller (menu nullptr when dismissed). Text: g.ShowTextEntry(this, text,
//    bounds, str, valIdx) answers through OnTextEntered(str, valIdx).
//  - Redraws happen on the next frame (60 per second) for dirty controls; nothing is drawn in a
//    frame in which nothing changed.
//
// Threads: every call here belongs to the user-interface thread: the thread that opened the
// editor, on which the host (or our own loop) also calls ProcessEvents() / OnIdle(). Nothing here
// is locked; the audio thread must never touch a graphics context or a control.
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

namespace iplug {
class IEditorDelegate;

namespace igraphics {

class IPlatformWindow;
class FontCache;
class BlurCache;

// An offscreen picture of part of the editor, made with BeginLayer / FinishLayer.
class ILayer {
public:
  ILayer(cairo_surface_t* surface, const IRECT& bounds, float scale) : mSurface(surface), mBounds(bounds), mScale(scale) {}
  ~ILayer();
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;
  const IRECT& Bounds() const { return mBounds; }
  cairo_surface_t* Surface() const { return mSurface; }
  // Takes ownership of s and releases the previous picture.
  void SetSurface(cairo_surface_t* s);
  float Scale() const { return mScale; }

private:
  cairo_surface_t* mSurface;
  IRECT mBounds;
  float mScale;
};
using ILayerPtr = std::unique_ptr<ILayer>;

class IGraphics {
public:
  // A context of w x h logical pixels drawn at scale, redrawn at up to fps frames per second.
  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;
  // Ends a mouse gesture in progress for the host, then goes with its controls and window.
  virtual ~IGraphics();

  IEditorDelegate& GetDelegate() const { return mDelegate; }

  // ==== Size and scale ===========================================================================
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  float GetDrawScale() const { return mScale; }
  // Pixel size of the window / back buffer.
  int WindowWidth() const;
  int WindowHeight() const;
  int FPS() const { return mFPS; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  // Logical size limits; the scale limits follow from them (min/max pixel size over logical size).
  // The default limits are half and double the initial size.
  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
  float MinScale() const;
  float MaxScale() const;
  // Sets logical size and scale (clamped to the limits), rebuilds the back buffer, resizes the
  // window and redraws everything. The resize listener hears about it.
  void Resize(int w, int h, float scale);
  void SetScale(float scale) { Resize(mWidth, mHeight, scale); }
  // Told (logical width, height, scale) after every Resize; the editor delegate records it.
  void SetResizeListener(std::function<void(int, int, float)> f) { mResizeListener = std::move(f); }

  // ==== Controls =================================================================================
  // Attaches a control (the context owns it from now on) at the end of the list: drawn after,
  // and hit before, those already there. Returns the control.
  IControl* AddControl(IControl* pControl, int tag = -1, const char* group = "");
  IControl* AttachControl(IControl* pControl, int tag = -1, const char* group = "") { return AddControl(pControl, tag, group); }
  // Puts a plain IPanelControl with the pattern over the whole editor at the front of the list
  // (replacing a previous background panel).
  void SetBackgroundPanel(const IPattern& pattern);
  // The corner handle is kept apart from the list: drawn last and hit first. With mode Scale,
  // dragging it changes the drawing scale and keeps the logical size. layoutOnResize is kept for
  // callers; the layout is never run again by this context.
  void SetCornerResizer(ICornerResizerControl* pControl, EUIResizerMode mode = EUIResizerMode::Scale,
                        bool layoutOnResize = false);
  // Mode by number: 0 scale, 1 size.
  void SetCornerResizer(ICornerResizerControl* pControl, int mode, bool layoutOnResize) {
    SetCornerResizer(pControl, mode == 1 ? EUIResizerMode::Size : EUIResizerMode::Scale, layoutOnResize);
  }
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  IControl* GetBackgroundControl() const { return mBackground; }
  // The list, background panel included (the corner resizer is not in it).
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  int GetControlIdx(const IControl* pControl) const;
  // The first control with the tag, or nullptr.
  IControl* FindControlByTag(int tag) const;
  // Every control bound to the parameter, with the value index it is bound at.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&, int valIdx)>& f);
  void ForAllControls(const std::function<void(IControl&)>& f);
  void RemoveAllControls();
  // Sends a control's new value to the other controls bound to the same parameter.
  void UpdatePeers(IControl* pCaller, int valIdx);
  // The control that a point (logical pixels) reaches: the corner resizer, then the list from the
  // end; hidden controls and controls that ignore the mouse are skipped.
  IControl* GetControlAt(float x, float y) const;

  // ==== Frames ===================================================================================
  void SetAllControlsDirty();
  // True when something needs drawing; region receives the logical area to redraw.
  bool IsDirty(IRECT& region) const;
  // Draws every visible control that meets region into the back buffer (clipped to region).
  void Draw(const IRECT& region);
  // One frame: runs animations, then draws what is dirty. Returns false (and draws nothing) when
  // nothing changed. The window back end calls it at the frame rate.
  bool OnFrame();
  // Redraws everything now.
  void DrawAll() { Draw(GetBounds()); }
  // Frames that drew something since creation.
  int FramesDrawn() const { return mFramesDrawn; }
  // The area drawn by the last frame that drew (logical pixels).
  const IRECT& LastDrawnRegion() const { return mLastDrawnRegion; }

  // Milliseconds of the context's clock (steady time, or the manual clock in tests).
  double NowMs() const;
  // Tests: freeze the clock at ms and move it only with AdvanceClock.
  void UseManualClock(double ms = 0.0) { mManualClock = true; mManualClockMs = ms; }
  void AdvanceClock(double ms) { mManualClockMs += ms; }

  // ==== Mouse (window pixels: divided by the scale here) ==========================================
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // The mouse moved to (x, y) with a button held.
  void OnMouseDrag(float x, float y, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // The mouse moved to (x, y) with no button held.
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  // The mouse left the editor.
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // Mouse-over and mouse-out notifications to controls (off until enabled).
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  IControl* GetCapturedControl() const { return mCapture; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  // Ends a drag whose button-up will never arrive (a modal prompt took it).
  void ReleaseMouseCapture();
  // Whether pControl is inside a mouse gesture (its parameter changes go to the host as one).
  bool InGesture(const IControl* pControl) const { return pControl && pControl == mCapture; }
  // Last mouse position in logical pixels (of a press, drag or move).
  float MouseX() const { return mLastX; }
  float MouseY() const { return mLastY; }

  // Returns the previous cursor.
  ECursor SetCursor(ECursor cursor);
  // By number (0 the arrow, 8 the vertical-resize arrows; see ECursor).
  ECursor SetCursor(int cursor) { return SetCursor(static_cast<ECursor>(std::clamp(cursor, 0, static_cast<int>(ECursor::HELP)))); }
  ECursor GetCursor() const { return mCursor; }
  void HideMouseCursor(bool hide = true, bool lock = true);
  bool IsCursorHidden() const { return mCursorHidden; }

  // ==== Tooltips ==================================================================================
  void SetTooltipsEnabled(bool enable);
  bool TooltipsEnabled() const { return mTooltipsEnabled; }
  // The tooltip that hovering at (x, y) (window pixels) shows: empty when tooltips are off, the
  // control there is hidden or has none.
  std::string TooltipAt(float x, float y) const;
  // The tooltip currently shown in the window (after the hover delay), or empty.
  const std::string& ShownTooltip() const { return mShownTooltip; }
  float TooltipX() const { return mTooltipX; }
  float TooltipY() const { return mTooltipY; }

  // ==== Menus, text entry, prompts, message boxes =================================================
  // Modal: see IPopupMenu. valIdx is handed back in pCaller->OnMenuChoice.
  void ShowPopupMenu(IControl* pCaller, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  void ShowPopupMenu(IControl* pCaller, IPopupMenu* pMenu, const IRECT& bounds, int valIdx = 0) {
    if (pMenu) ShowPopupMenu(pCaller, *pMenu, bounds, valIdx);
  }
  // A one-line text entry over bounds in the text style's entry colours, proposing str; the typed
  // text reaches pCaller->OnTextEntered(text, valIdx); a cancelled entry sends nothing.
  void ShowTextEntry(IControl* pCaller, const IText& text, const IRECT& bounds, const char* str = "", int valIdx = 0);
  // The value prompt behind IControl::AskForValue.
  void PromptForParameter(IControl* pCaller, const IRECT& bounds, int valIdx);
  // File prompt. fileName proposes a name and receives the chosen full path (left empty when the
  // user cancels); path proposes the directory and receives the chosen file's directory.
  void AskForFile(std::string& fileName, std::string& path, EFileAction action = EFileAction::Open, const char* ext = "");
  void AskForFile(std::string& fileName, std::string& path, int action, const char* ext) {
    AskForFile(fileName, path, action == 1 ? EFileAction::Save : EFileAction::Open, ext);
  }
  // Message box; modal. The completion (if any) receives the answer, which is also returned.
  EMsgBoxResult ShowMessage(const char* text, const char* caption, EMsgBoxType type = kMB_OK,
                            IMsgBoxCompletionHandlerFunc completion = nullptr);
  EMsgBoxResult ShowMessage(const char* text, const char* caption, int type,
                            IMsgBoxCompletionHandlerFunc completion = nullptr) {
    return ShowMessage(text, caption, static_cast<EMsgBoxType>(type), std::move(completion));
  }

  // ==== Headless back end: scripted answers and what was asked ====================================
  // Without a window, menus, text entries, file prompts and message boxes take the next scripted
  // answer of their kind; with none queued a menu is dismissed, a text entry or file prompt
  // cancelled, and a message box gets its cancelling answer (OK for an OK-only box). Every prompt
  // is recorded with its answer (only while headless, so a long-lived window keeps no history).
  // A menu choice is a path of item positions: {3, 0} opens the submenu of root item 3 and chooses
  // its item 0; an empty path dismisses.
  void ScriptMenuChoice(std::vector<int> path) { mMenuScript.push_back(std::move(path)); }
  void ScriptMenuDismiss() { mMenuScript.push_back({}); }
  void ScriptFileAnswer(const std::string& path) { mFileScript.push_back({true, path}); }
  void ScriptFileCancel() { mFileScript.push_back({false, ""}); }
  void ScriptTextEntry(const std::string& text) { mTextScript.push_back({true, text}); }
  void ScriptTextEntryCancel() { mTextScript.push_back({false, ""}); }
  void ScriptMessageAnswer(EMsgBoxResult r) { mMessageScript.push_back(r); }

  struct MenuRecord {
    IControl* caller = nullptr;
    std::shared_ptr<IPopupMenu> menu; // a copy of the menu as shown
    IRECT bounds;
    int valIdx = 0;
    std::vector<int> chosenPath; // empty: dismissed (or the path led nowhere)
  };
  struct TextEntryRecord {
    IControl* caller = nullptr;
    std::string proposed;
    IRECT bounds;
    int valIdx = 0;
    bool paramPrompt = false;
    bool answered = false;
    std::string answer;
  };
  struct FilePromptRecord {
    std::string proposedName, proposedDir, ext;
    EFileAction action = EFileAction::Open;
    bool answered = false;
    std::string answer;
  };
  struct MessageRecord {
    std::string text, caption;
    EMsgBoxType type = kMB_OK;
    EMsgBoxResult answer = kNoResult;
  };
  const std::vector<MenuRecord>& MenuLog() const { return mMenuLog; }
  const std::vector<TextEntryRecord>& TextEntryLog() const { return mTextLog; }
  const std::vector<FilePromptRecord>& FilePromptLog() const { return mFileLog; }
  const std::vector<MessageRecord>& MessageLog() const { return mMessageLog; }

  // ==== Fonts =====================================================================================
  // The module whose resources hold the embedded fonts (Windows: the module handle recorded when
  // the plug-in was loaded, see PlatformModule()); unused on Linux, where they are compiled in.
  void SetPlatformModule(void* module);
  void* GetPlatformModule() const;
  // Registers a TrueType font under fontID: fileName names one of the fonts embedded in the
  // binary ("Roboto-Regular.ttf", with or without extension, any case) or a file on disk.
  // Returns false when no such font can be loaded. Text in an unknown font id is drawn in
  // "Roboto-Regular".
  bool RegisterFont(const char* fontID, const char* fileName);
  // From TrueType bytes in memory (copied).
  bool RegisterFont(const char* fontID, const void* data, size_t size);
  bool HasFont(const char* fontID) const;

  // ==== Drawing (logical pixels) ==================================================================
  void FillRect(const IColor& color, const IRECT& r, const IBlend* pBlend = nullptr);
  void DrawRect(const IColor& color, const IRECT& r, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void FillRoundRect(const IColor& color, const IRECT& r, float cornerRadius, const IBlend* pBlend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& r, float cRTL, float cRTR, float cRBR, float cRBL, const IBlend* pBlend = nullptr);
  void DrawRoundRect(const IColor& color, const IRECT& r, float cornerRadius, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* pBlend = nullptr);
  void DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void FillEllipse(const IColor& color, const IRECT& r, const IBlend* pBlend = nullptr);
  void DrawEllipse(const IColor& color, const IRECT& r, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr);
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr, float thickness = 1.f);
  // Angles in degrees, 0 at twelve o'clock, clockwise.
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend = nullptr, float thickness = 1.f);
  void FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend = nullptr);
  void DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax, const IBlend* pBlend = nullptr, float thickness = 1.f);
  // A line through nPoints points in bounds: y = bounds.B - normY[i] * H, x = bounds.L + normX[i] * W
  // (x evenly spread when normX is nullptr). The first point sits on the left edge whatever its x;
  // points with non-finite coordinates are left out.
  void DrawPolyline(const IColor& color, const IRECT& bounds, const float* normYPoints, int nPoints,
                    const float* normXPoints = nullptr, const IBlend* pBlend = nullptr, float thickness = 1.f);
  // A line through absolute points.
  void DrawData(const IColor& color, const float* xs, const float* ys, int n, const IBlend* pBlend = nullptr, float thickness = 1.f);

  // Text in bounds, aligned per the style (horizontal: left/centre/right; vertical: top/middle/
  // bottom). An empty or null string draws nothing.
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr);
  // Text anchored at a point (aligned around it per the style).
  void DrawText(const IText& text, const char* str, float x, float y, const IBlend* pBlend = nullptr);
  // Width of the text; bounds receives the text's box placed in bounds per the alignment.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;

  // Paths: build with the Path... calls, then fill or stroke (which clears the path unless the
  // options preserve it).
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void PathArc(float cx, float cy, float r, float a1, float a2);
  void PathClose();
  void PathAddRect(const IRECT& r);
  void PathAddRoundRect(const IRECT& r, float cornerRadius);
  void PathAddRoundRect(const IRECT& r, float cRTL, float cRTR, float cRBR, float cRBL);
  void PathAddEllipse(const IRECT& r);
  void PathAddCircle(float cx, float cy, float r);
  void PathAddTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
  void FillPath(const IPattern& pattern, const IFillOptions& options = IFillOptions(), const IBlend* pBlend = nullptr);
  void StrokePath(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(), const IBlend* pBlend = nullptr);
  // Restricts drawing to r (within the area being redrawn) until PathClipRegion() with an empty
  // rectangle or the end of the control's Draw.
  void PathClipRegion(const IRECT& r = IRECT());

  // Blurred copy of a rectangle (with corner radius) or ellipse, painted in color: the shadow
  // helper of the vector controls.
  void DrawBlurredShape(const IColor& color, const IRECT& shape, float cornerRadius, bool ellipse, float blur, const IBlend* pBlend = nullptr);

  // Layers: everything drawn between BeginLayer and FinishLayer goes into an offscreen picture of
  // r; AddLayerShadow turns it into picture-over-shadow; CompositeLayer draws it where it belongs.
  void BeginLayer(IControl* pOwner, const IRECT& r, bool cacheable = false);
  ILayerPtr FinishLayer();
  void AddLayerShadow(ILayerPtr& layer, const IShadow& shadow);
  void CompositeLayer(ILayerPtr& layer, const IBlend* pBlend = nullptr);

  // ==== Output ====================================================================================
  // The back buffer (ARGB32, WindowWidth x WindowHeight pixels).
  cairo_surface_t* GetBackBuffer() const { return mBackBuffer; }
  // Colour of a back-buffer pixel (window pixels), un-premultiplied.
  IColor GetPixel(int x, int y) const;
  // Draws what is pending, then writes the back buffer as PNG at the current scale.
  bool WritePNG(const char* path);

  // ==== Window (X11 on Linux, Win32 on Windows) ====================================================
  // Creates a window (a child of pParent when given: an X11 window id on Linux, an HWND on
  // Windows; else a top-level window) showing this context. Returns the window (id or HWND) as a
  // pointer, or nullptr when no window can be made. Without a window the context is headless.
  // A Win32 window draws its frames and runs the context's timers from its own WM_TIMER, so
  // on Windows the host's message loop is all it needs.
  void* OpenWindow(void* pParent);
  // False when this build has no window back end for its platform: a plug-in offers no editor.
  static bool CanOpenWindows();
  // Ends a mouse gesture in progress for the host (its button-up will not arrive) and closes the
  // window; the context goes on headless.
  void CloseWindow();
  // Ends the captured control's gesture for the host (nothing else: the window may be gone).
  // A wrapper calls it before closing the window under a lock: the host may close the editor or
  // release the plug-in when it hears the end.
  void EndCapturedGesture();
  bool HasWindow() const { return mWindow != nullptr; }
  uintptr_t WindowId() const;
  // For a host run loop (Linux): the X11 connection's file descriptor (-1 without a window, and
  // on Windows). Call ProcessEvents() when it is readable and OnIdle() on a timer (every 10..20 ms).
  int ConnectionFd() const;
  // Handles every pending window event (mouse, keys, expose, close).
  void ProcessEvents();
  // ProcessEvents, due timers, and a frame when one is due (1 / fps since the last).
  void OnIdle();
  // Our own loop for programs without a host: waits on the connection and the timers and calls
  // OnIdle until keepRunning returns false or the window is closed by the user.
  void RunEventLoop(const std::function<bool()>& keepRunning = nullptr);
  // Whether the user closed the top-level window.
  bool WindowClosedByUser() const;

  // ==== Lifetime around events ======================================================================
  // Handling an event may run a nested loop (a menu, a prompt, a file dialog, a message box) in
  // which the host's messages are handled too, and the host may close the editor from there. So
  // a window back end hands every event to the context inside an EventScope (OnIdle,
  // ProcessEvents and RunEventLoop open one themselves), and the context is ended with Dispose:
  // inside a scope its window closes at once, a prompt that is running ends, its answer is
  // dropped, and the context with its controls and window object is deleted when the outermost
  // scope ends. Nothing after a nested loop touches a context closed meanwhile beyond that. A
  // mouse gesture in progress ends for the host either way (the delegate hears EndInform...).
  class EventScope {
  public:
    explicit EventScope(IGraphics& g);
    // May delete the context (and, see IEditorDelegate::DestroyWhenIdle, the plug-in).
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

  private:
    IGraphics& mG;
    IEditorDelegate& mDelegate;
  };
  // Deletes the context now, or, while one of its events is being handled, closes its window now
  // and deletes it when the outermost event scope ends.
  static void Dispose(std::unique_ptr<IGraphics> g);

  // Timers run by OnIdle (user-interface thread). Returns an id for StopTimer.
  int StartTimer(int intervalMs, std::function<void()> f);
  void StopTimer(int id);

  // Used by the window back end to paint its in-window menus, prompts and tooltips through the
  // drawing calls above onto another Cairo context (window pixels, scaled here).
  void DrawOnto(cairo_t* cr, const std::function<void()>& f);
  // The back buffer copied into `compose` (made again when the size changed) with `overlay`
  // drawn on top through DrawOnto: what a window back end puts on screen in one copy.
  void ComposeFrame(cairo_surface_t*& compose, const std::function<void()>& overlay);
  // The shown tooltip beside the pointer, kept inside the editor; call inside DrawOnto.
  void DrawShownTooltip();

private:
  friend class IPlatformWindow;
  friend class X11Window;
  friend class WinWindow;

  void CreateBackBuffer();
  void ApplyColor(const IColor& c, const IBlend* pBlend);
  void ApplyPattern(const IPattern& p, const IBlend* pBlend);
  void ApplyBlendOperator(const IBlend* pBlend);
  bool SetFontFor(const IText& text) const;
  void UpdateHover(float x, float y, const IMouseMod& mod);
  void BeginGesture(IControl* c);
  void EndGesture(IControl* c);
  void DeliverMenuChoice(IControl* pCaller, IPopupMenu* pChosen, int valIdx);
  // Shows the entry (or takes the next scripted answer when headless), logs it and hands the answer to the caller.
  void RunTextEntry(TextEntryRecord rec, const IText& style);
  // After a prompt in the window: whether its answer counts. Not when the context was disposed
  // meanwhile (then nothing more is touched) or its window went away; otherwise, and when only
  // the window went, the mouse gesture that opened the prompt ends.
  bool AfterPrompt();
  void ServiceTimers();
  void UpdateTooltip();

  IEditorDelegate& mDelegate;
  int mWidth, mHeight, mFPS;
  float mScale;
  int mMinW, mMaxW, mMinH, mMaxH;
  std::function<void(int, int, float)> mResizeListener;

  std::vector<std::unique_ptr<IControl>> mControls;
  IControl* mBackground = nullptr;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;
  bool mFullRedraw = true;
  int mFramesDrawn = 0;
  IRECT mLastDrawnRegion;

  bool mManualClock = false;
  double mManualClockMs = 0.0;
  std::chrono::steady_clock::time_point mClockStart = std::chrono::steady_clock::now();

  IControl* mCapture = nullptr;
  IControl* mMouseOver = nullptr;
  float mLastX = 0.f, mLastY = 0.f;
  bool mEnableMouseOver = false;
  ECursor mCursor = ECursor::ARROW;
  bool mCursorHidden = false;

  bool mTooltipsEnabled = false;
  IControl* mTooltipControl = nullptr;
  double mHoverStartMs = 0.0;
  std::string mShownTooltip;
  float mTooltipX = 0.f, mTooltipY = 0.f;

  struct TextAnswer { bool answered; std::string text; };
  std::deque<std::vector<int>> mMenuScript;
  std::deque<TextAnswer> mFileScript;
  std::deque<TextAnswer> mTextScript;
  std::deque<EMsgBoxResult> mMessageScript;
  std::vector<MenuRecord> mMenuLog;
  std::vector<TextEntryRecord> mTextLog;
  std::vector<FilePromptRecord> mFileLog;
  std::vector<MessageRecord> mMessageLog;

  std::unique_ptr<FontCache> mFonts;
  std::unique_ptr<BlurCache> mBlurCache;

  cairo_surface_t* mBackBuffer = nullptr;
  cairo_t* mCr = nullptr;           // current drawing target (back buffer, layer or overlay)
  std::vector<cairo_t*> mCrStack;   // targets suspended by BeginLayer / DrawOnto
  std::vector<IRECT> mLayerBounds;
  int mClipDepth = 0;
  std::vector<int> mLayerClipDepth; // clip depth of the target each open layer suspended

  std::unique_ptr<IPlatformWindow> mWindow;
  int mEventDepth = 0;    // event scopes open on this context
  bool mDisposed = false; // ended inside an event scope: deleted when the outermost one ends
  double mLastFrameMs = -1e9;
  struct Timer { int id; int intervalMs; double nextMs; std::function<void()> f; };
  std::vector<Timer> mTimers;
  int mNextTimerId = 1;
};

// The module handle recorded when the plug-in module was loaded (Windows), for
// IGraphics::SetPlatformModule; nullptr on Linux.
void* PlatformModule();

} // namespace igraphics
} // namespace iplug
