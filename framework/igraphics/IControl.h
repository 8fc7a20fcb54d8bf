#pragma once
// The control base class and the framework's basic controls (panel, text, caption, corner resizer),
// plus IVectorBase, the drawing helper every vector control mixes in.
//
// Threads: a control lives on the user-interface thread only. It is created by the layout,
// attached with IGraphics::AddControl (which owns it from then on) and deleted with its graphics
// context when the editor closes.
#include <memory>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

namespace iplug {
class IEditorDelegate;
class IParam;

namespace igraphics {

// The normalised value change of a drag that moved `distance` pixels along a control `span`
// pixels long: the whole span moves the value by 1 / gearing, and Ctrl or Shift gear ten times
// finer. Shared by every control that is dragged to change its value; 0 for an empty span or a
// gearing that is not positive.
double DragDelta(double distance, double span, double gearing, const IMouseMod& mod);

class IControl {
public:
  // A control bound to one parameter (or kNoParameter, -1) with an optional action function.
  IControl(const IRECT& bounds, int paramIdx = -1, IActionFunction action = nullptr);
  IControl(const IRECT& bounds, IActionFunction action);
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  virtual ~IControl();

  // ---- Drawing (called by IGraphics when the control is visible and a frame redraws it) ----
  virtual void Draw(IGraphics& g) = 0;

  // ---- Mouse (coordinates in logical pixels; modifiers say which button and keys) ----
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/) {}
  // Reaches the control only when double clicks are not treated as single clicks
  // (SetDblAsSingleClick(false)); the default resets the value to the parameter's default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // Mouse-over and mouse-out reach controls only while IGraphics::EnableMouseOver is on.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}

  // ---- Notifications ----
  // After AddControl: the control knows its graphics context and delegate.
  virtual void OnAttached() {}
  // The bounds changed (SetRECT / SetTargetAndDrawRECTs).
  virtual void OnBoundsChanged() {}
  // The drawing scale changed.
  virtual void OnRescale() {}
  // A popup menu that this control opened closed: pMenu is the menu holding the chosen item, or
  // nullptr when dismissed. The default sets the bound parameter to the chosen item's index and
  // calls MarkDirty(true).
  virtual void OnMenuChoice(IPopupMenu* pMenu, int valIdx);
  // Text typed into a text entry opened with IGraphics::ShowTextEntry for this control.
  virtual void OnTextEntered(const char* /*str*/, int /*valIdx*/) {}
  // A value prompt for a bound parameter (AskForValue) was answered with this text. The default
  // parses it with the parameter, sets the value and calls MarkDirty(true).
  virtual void OnParamValueEntered(const char* str, int valIdx);
  virtual void OnEndAnimation();

  // ---- Values (normalised 0..1, one per value index) ----
  int NVals() const { return static_cast<int>(mVals.size()); }
  double Value(int valIdx = 0) const { return GetValue(valIdx); }
  double GetValue(int valIdx = 0) const;
  // Stores v limited to 0..1 (a NaN is ignored). Requests no redraw.
  virtual void SetValue(double v, int valIdx = 0);
  // Plug-in to editor: takes the value and redraws when it changed; never triggers the action.
  virtual void SetValueFromDelegate(double v, int valIdx = 0);
  // Editor: sets the value and MarkDirty(true).
  void SetValueFromUserInput(double v, int valIdx = 0);
  // Sets the bound parameter's default (0 when unbound) and MarkDirty(true).
  void ResetToDefault(int valIdx = 0);
  void SetValueToDefault(int valIdx = 0) { ResetToDefault(valIdx); }
  // Which value index a point addresses (0 for single-value controls).
  virtual int ValueIndexAt(float /*x*/, float /*y*/) const { return 0; }

  // ---- Parameters ----
  int BoundParamIndex(int valIdx = 0) const;
  int GetParamIdx(int valIdx = 0) const { return BoundParamIndex(valIdx); }
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter, or nullptr when none (or when not attached).
  IParam* BoundParam(int valIdx = 0) const;
  const IParam* GetParam(int valIdx = 0) const { return BoundParam(valIdx); }
  bool IsBoundToParam(int paramIdx) const;

  // ---- Redraw and the parameter round trip ----
  // Requests a redraw. With triggerAction: every bound parameter receives the control's value
  // through IEditorDelegate::SendParameterValueFromUI (stored with step rounding, host informed,
  // OnParamChange then OnEditorParamChange), other controls bound to it follow, and then the
  // action function runs.
  void MarkDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) { MarkDirty(triggerAction, valIdx); }
  bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }

  // Opens the framework's value prompt for the bound parameter over bounds: a menu of the
  // display texts for enumerated parameters, otherwise a text entry with the current value text.
  void AskForValue(const IRECT& bounds, int valIdx = 0);
  void PromptUserInput(const IRECT& bounds, int valIdx = 0) { AskForValue(bounds, valIdx); }

  // ---- Geometry ----
  const IRECT& GetRECT() const { return mRECT; }
  // The area that receives the mouse (the bounds unless set otherwise).
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; mDirty = true; OnBoundsChanged(); }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r) { mRECT = mTargetRECT = r; mDirty = true; OnBoundsChanged(); }
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  // ---- State ----
  // Hidden controls are neither drawn nor hit; hiding or showing redraws the area.
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  virtual void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  // When set (the default), a double click arrives as OnMouseDown.
  void SetDblAsSingleClick(bool v) { mDblAsSingleClick = v; }
  bool GetDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetMouseIsOver(bool v) { mMouseIsOver = v; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  void SetTooltip(const char* str) { mTooltip = str ? str : ""; }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.c_str(); }

  // The control's own text style (value texts, text entry colours).
  const IText& GetTextStyle() const { return mText; }
  void SetTextStyle(const IText& t) { mText = t; mDirty = true; }
  const IBlend& GetBlend() const { return mBlend; }
  void SetBlend(const IBlend& b) { mBlend = b; }

  void SetActionFunction(IActionFunction f) { mActionFunc = std::move(f); }
  const IActionFunction& GetActionFunction() const { return mActionFunc; }

  // ---- Animation: fn runs every frame (with the control marked dirty) until the duration ends ----
  void SetAnimation(IAnimationFunction fn, int durationMs);
  bool HasAnimation() const { return static_cast<bool>(mAnimationFunc); }
  // 0..1 of the running animation.
  double GetAnimationProgress() const;
  // Called by IGraphics once per frame.
  void Animate();

  // ---- Context ----
  IGraphics* GetUI() const { return mGraphics; }
  IEditorDelegate* GetDelegate() const;
  bool IsAttached() const { return mGraphics != nullptr; }
  // Called by IGraphics::AddControl.
  void SetAttached(IGraphics* pGraphics, int tag, const char* group);

protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  IText mText;
  IBlend mBlend;
  std::string mTooltip;
  bool mMouseIsOver = false;

private:
  IGraphics* mGraphics = nullptr;
  int mTag = -1;
  std::string mGroup;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = true;
  bool mDirty = true;
  std::vector<double> mVals{0.0};
  std::vector<int> mParamIdxs{-1};
  IActionFunction mActionFunc;
  IAnimationFunction mAnimationFunc;
  double mAnimationStartMs = 0.0;
  int mAnimationDurationMs = 0;
};

// ---- Action functions ---------------------------------------------------------------------------

// The framework's click animation: a splash grows from the last click point over the pressed
// vector control, and a pressed button springs back when it ends.
void ClickSplashAction(IControl* pCaller);
// Springs a pressed button back at once, without animation.
void DefaultClickAction(IControl* pCaller);
inline void EmptyClickAction(IControl*) {}
// The default action of IVButtonControl.
const IActionFunction SplashClickActionFunc = ClickSplashAction;

// ---- IVectorBase -----------------------------------------------------------------------------------

// Style, label/value strings and the shared drawing of the vector controls. A control class
// derives from IControl (or a subclass) and IVectorBase, calls AttachIControl(this, label) in its
// constructor and uses the Draw... helpers. Layout: label band at the top (label text size high)
// when the label is shown outside the widget and not empty, value band (value text size high) at
// the bottom when the value is shown outside the widget and the control has a parameter or a value
// text, the widget in between scaled about its centre by the style's widget fraction.
class IVectorBase {
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  void AttachIControl(IControl* pControl, const char* label);

  const IVStyle& GetStyle() const { return mStyle; }
  void SetStyle(const IVStyle& style);
  const IColor& GetColor(EVColor c) const { return mStyle.colorSpec.mColors[c]; }
  void SetColor(EVColor c, const IColor& color);
  void SetRoundness(float r);
  void SetShape(EVShape shape) { mShape = shape; }
  EVShape GetShape() const { return mShape; }
  void SetLabelStr(const char* s);
  const char* GetLabelStr() const { return mLabelStr.c_str(); }
  void SetValueStr(const char* s);
  const char* GetValueStr() const { return mValueStr.c_str(); }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }

  // Corner radius of a rectangle for the style's roundness.
  float GetRoundedCornerRadius(const IRECT& bounds) const;

  // Fills r with style colour 0 using the control's blend.
  void DrawBackground(IGraphics& g, const IRECT& r);
  void DrawLabel(IGraphics& g);
  void DrawValue(IGraphics& g, bool mouseOver);
  // A shape with shadow, fill (foreground, or pressed colour when pressed), hover highlight and frame.
  void DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  void DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  void DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  void DrawPressableTriangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);
  // The style's shadow of a rectangle (radius) or an ellipse: blurred at the x/y offsets when the
  // shadow blur is above 0, else a hard shadow moved by the shadow offset.
  void DrawShadow(IGraphics& g, const IRECT& shape, float cornerRadius, bool ellipse);
  // The click splash started by ClickSplashAction, clipped to r.
  void DrawSplash(IGraphics& g, const IRECT& r);
  void StartSplash(float x, float y);
  void SetSplashRadius(float r) { mSplashRadius = r; }

  // Works out label, value and widget bounds from parent; returns the widget bounds.
  IRECT MakeRects(const IRECT& parent);

protected:
  IControl* mControl = nullptr;
  IVStyle mStyle;
  EVShape mShape = EVShape::Rectangle;
  bool mLabelInWidget = false;
  bool mValueInWidget = false;
  std::string mLabelStr;
  std::string mValueStr;
  IRECT mWidgetBounds, mLabelBounds, mValueBounds;
  float mSplashX = 0.f, mSplashY = 0.f, mSplashRadius = 0.f;
};

// ---- Basic controls -------------------------------------------------------------------------------

// Fills its bounds with a pattern; ignores the mouse. The background panel is one of these.
class IPanelControl : public IControl {
public:
  IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame = false);
  void Draw(IGraphics& g) override;
  void SetPattern(const IPattern& p) { mPattern = p; MarkDirty(false); }
  const IPattern& GetPattern() const { return mPattern; }

private:
  IPattern mPattern;
  bool mDrawFrame;
};

// A text string in a text style over an optional background; takes no mouse input. With
// fitToText, attaching replaces the bounds by the measured text box centred on the given bounds.
class ITextControl : public IControl {
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& bgColor = COLOR_TRANSPARENT, bool fitToText = false);
  void Draw(IGraphics& g) override;
  void OnAttached() override;
  // Replaces the string and redraws; an unchanged string does nothing (and keeps the bounds).
  virtual void SetText(const char* str);
  const char* GetText() const { return mStr.c_str(); }
  const char* GetStr() const { return GetText(); }
  void SetBoundsBasedOnText();
  void SetBGColor(const IColor& c) { mBGColor = c; MarkDirty(false); }

protected:
  std::string mStr;
  IColor mBGColor;
  bool mFitToText;
};

// A text control that shows its parameter's display text (and unit when showParamLabel), opens a
// menu of the display texts on a click for enumerated parameters and the value entry otherwise,
// and changes the value when dragged vertically. A drop-down marker is drawn for enumerated
// parameters.
class ICaptionControl : public ITextControl {
public:
  ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = DEFAULT_TEXT,
                  const IColor& bgColor = COLOR_TRANSPARENT, bool showParamLabel = true);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnBoundsChanged() override;
  void OnAttached() override;
  void SetShowParamLabel(bool v) { mShowParamLabel = v; MarkDirty(false); }

protected:
  // The parameter's current text: display text or number, then " " and the unit when shown.
  std::string ParamText() const;
  bool mShowParamLabel;
  IRECT mTri; // drop-down marker
};

// The handle in the lower right corner that rescales (or resizes) the editor. Its bounds are the
// size x size square at the lower right corner of graphicsBounds, 1 pixel in from every side. It
// shows the diagonal-resize cursor under the mouse; a double click returns to scale 1.
class ICornerResizerControl : public IControl {
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = COLOR_TRANSLUCENT,
                        const IColor& mouseOverColor = COLOR_BLACK, const IColor& dragColor = COLOR_BLACK);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  float GetSize() const { return mSize; }

protected:
  float mSize;
  bool mDragging = false;
  float mGrabX = 0.f, mGrabY = 0.f; // pointer to window corner, in window pixels, at the press
  ECursor mPrevCursor = ECursor::ARROW;
  IColor mColor, mMouseOverColor, mDragColor;
};

} // namespace igraphics
} // namespace iplug
