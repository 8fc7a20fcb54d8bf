/*
 * Base behaviour of editor controls. A control keeps a list of normalised values in mVals, paired
 * by index with bound parameter indexes in mParamIdxs. A user edit sets a value and calls
 * MarkDirty(true), which sends each bound value to the editor delegate and wraps it in its own
 * begin/end gesture when no mouse gesture is running. It then updates peer controls and runs the
 * action function. Values arriving from the delegate use MarkDirty(false), which only schedules a
 * redraw. IVectorBase adds a style, the label, value and widget rectangle layout, pressable shape
 * drawing and the click splash; panel, text, caption and corner-resizer controls build on these.
 */
#include "IControl.h"

#include <cmath>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"

namespace iplug {
namespace igraphics {

// ==== IControl ======================================================================================

double DragDelta(double distance, double span, double gearing, const IMouseMod& mod) {
  // A non-positive span or gearing moves nothing and avoids dividing by zero.
  if (span <= 0.0 || gearing <= 0.0) return 0.0;
  // Ctrl or Shift makes the drag ten times finer. Example: distance 20, span 100 and gearing 2
  // give 0.1, or 0.01 with a modifier.
  const double fine = (mod.C || mod.S) ? 10.0 : 1.0;
  return distance / span / (gearing * fine);
}

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
  : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(action)) {
  // Value 0 is bound to paramIdx; -1 means unbound.
  mParamIdxs[0] = paramIdx;
}

IControl::IControl(const IRECT& bounds, IActionFunction action) : IControl(bounds, -1, std::move(action)) {}

IControl::~IControl() = default;

void IControl::SetAttached(IGraphics* pGraphics, int tag, const char* group) {
  mGraphics = pGraphics;
  mTag = tag;
  mGroup = group ? group : "";
  // A newly attached control is drawn on the next pass.
  mDirty = true;
}

// Before attachment there is no delegate, so BoundParam finds no parameter and MarkDirty sends
// nothing.
IEditorDelegate* IControl::GetDelegate() const { return mGraphics ? &mGraphics->GetDelegate() : nullptr; }

void IControl::OnMouseDown(float, float, const IMouseMod&) {}

// Resets value 0 and reports it like any user edit.
void IControl::OnMouseDblClick(float, float, const IMouseMod&) { ResetToDefault(0); }

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  // Only the change of hover state triggers a redraw.
  if (!mMouseIsOver) {
    mMouseIsOver = true;
    MarkDirty(false);
  }
}

void IControl::OnMouseOut() {
  if (mMouseIsOver) {
    mMouseIsOver = false;
    MarkDirty(false);
  }
}

void IControl::OnMenuChoice(IPopupMenu* pMenu, int valIdx) {
  // A negative chosen index means nothing was picked.
  if (!pMenu || pMenu->ChosenIndex() < 0) return;
  const IParam* p = BoundParam(valIdx);
  if (!p) return;
  // Menu items count from the parameter's minimum. Example: minimum 1 and item 2 give value 3,
  // which is then normalised.
  SetValue(p->ToNormalized(p->Min() + pMenu->ChosenIndex()), valIdx);
  MarkDirty(true, valIdx);
}

void IControl::OnParamValueEntered(const char* str, int valIdx) {
  const IParam* p = BoundParam(valIdx);
  double v = 0.0;
  // Text the parameter cannot parse leaves the value unchanged.
  if (!p || !p->StringToValue(str, &v)) return;
  SetValue(p->ToNormalized(v), valIdx);
  MarkDirty(true, valIdx);
}

void IControl::OnEndAnimation() {
  mAnimationFunc = nullptr;
  MarkDirty(false);
}

double IControl::GetValue(int valIdx) const {
  // An out-of-range index reads as 0.
  return (valIdx >= 0 && valIdx < NVals()) ? mVals[static_cast<size_t>(valIdx)] : 0.0;
}

void IControl::SetValue(double v, int valIdx) {
  // NaN and out-of-range indexes are ignored, and values are clamped, so 1.3 is stored as 1.
  if (valIdx < 0 || valIdx >= NVals() || std::isnan(v)) return;
  mVals[static_cast<size_t>(valIdx)] = std::clamp(v, 0.0, 1.0);
}

void IControl::SetValueFromDelegate(double v, int valIdx) {
  // The comparison uses the clamped value, so repeating the same value causes no redraw. Nothing
  // is sent back to the delegate.
  if (std::isnan(v) || GetValue(valIdx) == std::clamp(v, 0.0, 1.0)) return;
  SetValue(v, valIdx);
  MarkDirty(false);
}

void IControl::SetValueFromUserInput(double v, int valIdx) {
  SetValue(v, valIdx);
  MarkDirty(true, valIdx);
}

void IControl::ResetToDefault(int valIdx) {
  const IParam* p = BoundParam(valIdx);
  // An unbound value resets to 0.
  SetValue(p ? p->DefaultNormalized() : 0.0, valIdx);
  MarkDirty(true, valIdx);
}

int IControl::BoundParamIndex(int valIdx) const {
  return (valIdx >= 0 && valIdx < NVals()) ? mParamIdxs[static_cast<size_t>(valIdx)] : -1;
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx < 0) return;
  // Both vectors grow together to valIdx + 1, with new values at 0 and new bindings at -1. Binding
  // value 2 on a one-value control adds two slots.
  if (valIdx >= NVals()) {
    mVals.resize(static_cast<size_t>(valIdx) + 1, 0.0);
    mParamIdxs.resize(static_cast<size_t>(valIdx) + 1, -1);
  }
  mParamIdxs[static_cast<size_t>(valIdx)] = paramIdx;
}

IParam* IControl::BoundParam(int valIdx) const {
  const int idx = BoundParamIndex(valIdx);
  IEditorDelegate* d = GetDelegate();
  // A bound index past the delegate's parameter count yields null.
  if (idx < 0 || !d || idx >= d->NParams()) return nullptr;
  return d->GetParam(idx);
}

bool IControl::IsBoundToParam(int paramIdx) const {
  for (int v = 0; v < NVals(); ++v) if (BoundParamIndex(v) == paramIdx) return true;
  return false;
}

void IControl::MarkDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (!triggerAction) return;
  IEditorDelegate* d = GetDelegate();
  if (d) {
    // kNoValIdx means every value of the control.
    const int first = valIdx == kNoValIdx ? 0 : valIdx;
    const int last = valIdx == kNoValIdx ? NVals() - 1 : valIdx;
    for (int v = first; v <= last; ++v) {
      const int p = BoundParamIndex(v);
      // Unbound values are skipped, and peers are not updated for them.
      if (p < 0 || p >= d->NParams()) continue;
      // Outside a mouse gesture (menu choice, typed value) the change is a gesture of its own.
      const bool own = !mGraphics->InGesture(this);
      if (own) d->BeginInformHostOfParamChangeFromUI(p);
      d->SendParameterValueFromUI(p, GetValue(v));
      if (own) d->EndInformHostOfParamChangeFromUI(p);
      mGraphics->UpdatePeers(this, v);
    }
  }
  // The action runs after all values are sent, and it runs even when there is no delegate.
  if (mActionFunc) {
    IActionFunction f = mActionFunc; // the action may replace it
    f(this);
  }
}

void IControl::AskForValue(const IRECT& bounds, int valIdx) {
  if (mGraphics) mGraphics->PromptForParameter(this, bounds, valIdx);
}

void IControl::Hide(bool hide) {
  if (mHide == hide) return;
  mHide = hide;
  mDirty = true;
  // Hiding clears the hover state, so the highlight does not return when the control is shown
  // again.
  if (hide) mMouseIsOver = false;
}

void IControl::SetDisabled(bool disable) {
  if (mDisabled == disable) return;
  mDisabled = disable;
  mDirty = true;
}

void IControl::SetAnimation(IAnimationFunction fn, int durationMs) {
  mAnimationFunc = std::move(fn);
  // The start time comes from the graphics clock, or 0 when the control is not attached.
  mAnimationStartMs = mGraphics ? mGraphics->NowMs() : 0.0;
  // The duration is at least 1 ms, so the progress division never divides by zero.
  mAnimationDurationMs = std::max(1, durationMs);
  mDirty = true;
}

double IControl::GetAnimationProgress() const {
  if (!mAnimationFunc || !mGraphics) return 0.0;
  // Example: start 1000, now 1150 and duration 200 give progress 0.75.
  return std::clamp((mGraphics->NowMs() - mAnimationStartMs) / mAnimationDurationMs, 0.0, 1.0);
}

void IControl::Animate() {
  if (!mAnimationFunc) return;
  mDirty = true;
  // Progress is read before the callback, so the last tick still calls it at progress 1 before
  // OnEndAnimation clears the animation.
  const double progress = GetAnimationProgress();
  // The copy keeps the function alive if it replaces the control's animation while it runs.
  IAnimationFunction f = mAnimationFunc;
  f(this);
  if (progress >= 1.0) OnEndAnimation();
}

// ==== Action functions ==============================================================================

namespace {
constexpr float kMaxSplashRadius = 50.f; // the splash circle's radius when its animation ends
} // namespace

void ClickSplashAction(IControl* pCaller) {
  if (!pCaller) return;
  if (auto* vb = dynamic_cast<IVectorBase*>(pCaller)) {
    IGraphics* g = pCaller->GetUI();
    // The splash is centred on the mouse, or on the control's centre when there is no graphics.
    vb->StartSplash(g ? g->MouseX() : pCaller->GetRECT().MW(), g ? g->MouseY() : pCaller->GetRECT().MH());
  }
  // The radius grows linearly to kMaxSplashRadius; at progress 0.5 it is 25. DrawSplash shows it
  // only while the animation runs.
  pCaller->SetAnimation([](IControl* c) {
    if (auto* v = dynamic_cast<IVectorBase*>(c))
      v->SetSplashRadius(static_cast<float>(c->GetAnimationProgress()) * kMaxSplashRadius);
  }, DEFAULT_ANIMATION_DURATION);
}

void DefaultClickAction(IControl* pCaller) {
  if (!pCaller) return;
  pCaller->SetValue(0.0);
  // Only a redraw: the zeroed value is not sent to any parameter.
  pCaller->MarkDirty(false);
}

// ==== IVectorBase ===================================================================================

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
  : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget) {}

void IVectorBase::AttachIControl(IControl* pControl, const char* label) {
  mControl = pControl;
  mLabelStr = label ? label : "";
}

void IVectorBase::SetStyle(const IVStyle& style) {
  mStyle = style;
  // A new style can change the text sizes, so the rectangles are laid out again.
  if (mControl) { MakeRects(mControl->GetRECT()); mControl->MarkDirty(false); }
}

void IVectorBase::SetColor(EVColor c, const IColor& color) {
  mStyle.colorSpec.mColors[c] = color;
  if (mControl) mControl->MarkDirty(false);
}

void IVectorBase::SetRoundness(float r) {
  mStyle.roundness = std::clamp(r, 0.f, 1.f);
  if (mControl) mControl->MarkDirty(false);
}

void IVectorBase::SetLabelStr(const char* s) {
  mLabelStr = s ? s : "";
  if (mControl) { MakeRects(mControl->GetRECT()); mControl->MarkDirty(false); }
}

void IVectorBase::SetValueStr(const char* s) {
  const std::string v = s ? s : "";
  // An unchanged string causes no redraw.
  if (v == mValueStr) return;
  mValueStr = v;
  if (mControl) mControl->MarkDirty(false);
}

float IVectorBase::GetRoundedCornerRadius(const IRECT& bounds) const {
  // Example: bounds 40 by 20 with roundness 0.5 give a radius of 20 * 0.5 * 0.5 = 5.
  return std::min(bounds.W(), bounds.H()) * 0.5f * std::clamp(mStyle.roundness, 0.f, 1.f);
}

IRECT IVectorBase::MakeRects(const IRECT& parent) {
  IRECT widget = parent;
  mLabelBounds = IRECT();
  mValueBounds = IRECT();
  // Bands are cut from the parent: the label from the top and the value from the bottom, each as
  // tall as its text size. Example: height 100 with both at 14 leaves a 72-tall widget before
  // widgetFrac scales it about the centre.
  if (mStyle.showLabel && !mLabelStr.empty() && !mLabelInWidget) {
    mLabelBounds = parent.GetFromTop(mStyle.labelText.mSize);
    widget = widget.GetReducedFromTop(mStyle.labelText.mSize);
  }
  // A value band only for controls that have a value text (a parameter's or one set explicitly).
  const bool hasValue = !mValueStr.empty() || (mControl && mControl->BoundParamIndex() >= 0);
  if (mStyle.showValue && !mValueInWidget && hasValue) {
    mValueBounds = parent.GetFromBottom(mStyle.valueText.mSize);
    widget = widget.GetReducedFromBottom(mStyle.valueText.mSize);
  }
  mWidgetBounds = widget.GetScaledAboutCentre(mStyle.widgetFrac);
  // A label or value drawn inside the widget shares the widget's rectangle.
  if (mLabelInWidget) mLabelBounds = mWidgetBounds;
  if (mValueInWidget) mValueBounds = mWidgetBounds;
  return mWidgetBounds;
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& r) {
  g.FillRect(GetColor(kBG), r, mControl ? &mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawLabel(IGraphics& g) {
  if (mStyle.showLabel && !mLabelStr.empty())
    g.DrawText(mStyle.labelText, mLabelStr.c_str(), mLabelBounds, mControl ? &mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawValue(IGraphics& g, bool mouseOver) {
  if (!mStyle.showValue || mValueStr.empty()) return;
  // On mouse-over the highlight is drawn behind the value text.
  if (mouseOver) g.FillRect(GetColor(kHL), mValueBounds);
  g.DrawText(mStyle.valueText, mValueStr.c_str(), mValueBounds, mControl ? &mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawShadow(IGraphics& g, const IRECT& shape, float cornerRadius, bool ellipse) {
  // The shadow colour's alpha is scaled by the opacity; alpha 255 at 0.5 becomes 127 after
  // truncation.
  const IColor sh = GetColor(kSH).WithAlpha(static_cast<int>(GetColor(kSH).A * std::clamp(mStyle.shadowOpacity, 0.f, 1.f)));
  // A blurred shadow uses separate X and Y offsets; a hard shadow uses shadowOffset on both axes.
  if (mStyle.shadowBlur > 0.f) {
    g.DrawBlurredShape(sh, shape.GetTranslated(mStyle.shadowOffsetX, mStyle.shadowOffsetY), cornerRadius, ellipse, mStyle.shadowBlur);
    return;
  }
  const IRECT r = shape.GetTranslated(mStyle.shadowOffset, mStyle.shadowOffset);
  if (ellipse) g.FillEllipse(sh, r);
  else g.FillRoundRect(sh, r, cornerRadius);
}

void IVectorBase::DrawPressableShape(IGraphics& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled) {
  switch (shape) {
    case EVShape::Ellipse: DrawPressableEllipse(g, bounds, pressed, mouseOver, disabled); break;
    case EVShape::Triangle: DrawPressableTriangle(g, bounds, pressed, mouseOver, disabled); break;
    case EVShape::EndsRounded:
    case EVShape::AllRounded: {
      // Rounded shapes draw as a rectangle with roundness forced to 1, and the style's value is
      // restored afterwards.
      const float saved = mStyle.roundness;
      mStyle.roundness = 1.f;
      DrawPressableRectangle(g, bounds, pressed, mouseOver, disabled);
      mStyle.roundness = saved;
      break;
    }
    default: DrawPressableRectangle(g, bounds, pressed, mouseOver, disabled); break;
  }
}

namespace {
// Disabled shapes are drawn at 40% opacity.
IBlend DisabledBlend(bool disabled) { return IBlend(EBlend::Default, disabled ? 0.4f : 1.f); }
}

void IVectorBase::DrawPressableRectangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled) {
  const bool hardShadow = mStyle.drawShadows && mStyle.shadowBlur <= 0.f;
  const float so = hardShadow ? mStyle.shadowOffset : 0.f;
  // With a hard shadow the handle gives up the offset on its right and bottom, so a pressed handle
  // shifted by the offset stays inside the bounds. Example: bounds 100 by 40 with offset 3 give a
  // 97 by 37 handle.
  IRECT handle = bounds.GetPadded(0.f, 0.f, -so, -so);
  const float cr = GetRoundedCornerRadius(handle);
  // No shadow while pressed: the shifted handle sits where the shadow would be.
  if (mStyle.drawShadows && !pressed) DrawShadow(g, handle, cr, false);
  if (pressed) handle = handle.GetTranslated(so, so);
  const IBlend blend = DisabledBlend(disabled);
  g.FillRoundRect(GetColor(pressed ? kPR : kFG), handle, cr, &blend);
  if (mouseOver) g.FillRoundRect(GetColor(kHL), handle, cr, &blend);
  if (mStyle.emboss) {
    const IRECT inner = handle.GetPadded(-1.f);
    g.DrawRoundRect(GetColor(pressed ? kSH : kPR), inner, cr, &blend, 1.f);
  }
  // The splash lies over the fill and highlight and under the frame.
  DrawSplash(g, handle);
  if (mStyle.drawFrame) g.DrawRoundRect(GetColor(kFR), handle, cr, &blend, mStyle.frameThickness);
}

void IVectorBase::DrawPressableEllipse(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled) {
  const bool hardShadow = mStyle.drawShadows && mStyle.shadowBlur <= 0.f;
  const float so = hardShadow ? mStyle.shadowOffset : 0.f;
  IRECT handle = bounds.GetPadded(0.f, 0.f, -so, -so);
  if (mStyle.drawShadows && !pressed) DrawShadow(g, handle, 0.f, true);
  if (pressed) handle = handle.GetTranslated(so, so);
  const IBlend blend = DisabledBlend(disabled);
  g.FillEllipse(GetColor(pressed ? kPR : kFG), handle, &blend);
  if (mouseOver) g.FillEllipse(GetColor(kHL), handle, &blend);
  DrawSplash(g, handle);
  if (mStyle.drawFrame) g.DrawEllipse(GetColor(kFR), handle, &blend, mStyle.frameThickness);
}

void IVectorBase::DrawPressableTriangle(IGraphics& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled) {
  // The angle is in degrees. Subtracting 90 puts the first vertex straight above the centre at
  // angle 0, and the other two follow 120 degrees apart on a circle of half the shorter side.
  const double a = (mStyle.angle - 90.0) * 3.14159265358979323846 / 180.0;
  const float cx = bounds.MW(), cy = bounds.MH(), r = 0.5f * std::min(bounds.W(), bounds.H());
  float x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    const double ai = a + i * 2.0 * 3.14159265358979323846 / 3.0;
    x[i] = cx + r * static_cast<float>(std::cos(ai));
    y[i] = cy + r * static_cast<float>(std::sin(ai));
  }
  const IBlend blend = DisabledBlend(disabled);
  if (mStyle.drawShadows && !pressed) {
    // The triangle's shadow uses shadowOffset whatever the blur setting.
    const float so = mStyle.shadowOffset;
    g.FillTriangle(GetColor(kSH), x[0] + so, y[0] + so, x[1] + so, y[1] + so, x[2] + so, y[2] + so, &blend);
  }
  g.FillTriangle(GetColor(pressed ? kPR : kFG), x[0], y[0], x[1], y[1], x[2], y[2], &blend);
  if (mouseOver) g.FillTriangle(GetColor(kHL), x[0], y[0], x[1], y[1], x[2], y[2], &blend);
  if (mStyle.drawFrame) g.DrawTriangle(GetColor(kFR), x[0], y[0], x[1], y[1], x[2], y[2], &blend, mStyle.frameThickness);
}

void IVectorBase::StartSplash(float x, float y) {
  mSplashX = x;
  mSplashY = y;
  mSplashRadius = 0.f;
}

void IVectorBase::DrawSplash(IGraphics& g, const IRECT& r) {
  // The splash is drawn only while an animation runs and the radius is positive. It is clipped to
  // the shape, and the clip is reset afterwards.
  if (!mControl || !mControl->HasAnimation() || mSplashRadius <= 0.f) return;
  g.PathClipRegion(r);
  g.FillCircle(GetColor(kHL), mSplashX, mSplashY, mSplashRadius);
  g.PathClipRegion();
}

// ==== IPanelControl =================================================================================

IPanelControl::IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame)
  : IControl(bounds), mPattern(pattern), mDrawFrame(drawFrame) {
  SetIgnoreMouse(true);
}

void IPanelControl::Draw(IGraphics& g) {
  g.PathClear();
  g.PathAddRect(mRECT);
  g.FillPath(mPattern);
  if (mDrawFrame) g.DrawRect(COLOR_BLACK, mRECT);
}

// ==== ITextControl ==================================================================================

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& bgColor, bool fitToText)
  : IControl(bounds), mStr(str ? str : ""), mBGColor(bgColor), mFitToText(fitToText) {
  mText = text;
  SetIgnoreMouse(true);
}

void ITextControl::OnAttached() {
  // Fitting needs the graphics for measuring, so it waits until attachment.
  if (mFitToText) SetBoundsBasedOnText();
}

void ITextControl::SetBoundsBasedOnText() {
  if (!GetUI()) return;
  IRECT r = mRECT;
  GetUI()->MeasureText(mText.WithAlign(EAlign::Center).WithVAlign(EVAlign::Middle), mStr.c_str(), r);
  // The measured rectangle becomes both the target and the draw bounds.
  SetTargetAndDrawRECTs(r);
}

void ITextControl::SetText(const char* str) {
  const std::string s = str ? str : "";
  if (s == mStr) return;
  mStr = s;
  if (mFitToText) SetBoundsBasedOnText();
  MarkDirty(false);
}

void ITextControl::Draw(IGraphics& g) {
  // A fully transparent background colour skips the fill.
  if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT, &mBlend);
  g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

// ==== ICaptionControl ===============================================================================

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IColor& bgColor, bool showParamLabel)
  : ITextControl(bounds, "", text, bgColor), mShowParamLabel(showParamLabel) {
  SetParamIdx(paramIdx);
  // Unlike its base, a caption takes mouse input, and it treats a double click as a single one.
  SetIgnoreMouse(false);
  SetDblAsSingleClick(true);
}

void ICaptionControl::OnAttached() {
  ITextControl::OnAttached();
  OnBoundsChanged();
}

void ICaptionControl::OnBoundsChanged() {
  // The enum marker is 40% of the height, at most 10, inset 4 from the right. Example: height 20
  // gives an 8-wide triangle from R-12 to R-4, centred vertically.
  const float s = std::min(mRECT.H() * 0.4f, 10.f);
  mTri = IRECT(mRECT.R - s - 4.f, mRECT.MH() - 0.5f * s, mRECT.R - 4.f, mRECT.MH() + 0.5f * s);
}

std::string ICaptionControl::ParamText() const {
  const IParam* p = BoundParam();
  // An unbound caption shows its own string.
  if (!p) return mStr;
  std::string s = p->FormatValue();
  // The unit is appended, after a space, only when it is not empty.
  if (mShowParamLabel && *p->UnitLabel()) s += std::string(" ") + p->UnitLabel();
  return s;
}

void ICaptionControl::Draw(IGraphics& g) {
  // The text is refreshed from the parameter on every draw.
  if (BoundParam()) mStr = ParamText();
  ITextControl::Draw(g);
  const IParam* p = BoundParam();
  if (p && p->Type() == IParam::kTypeEnum)
    g.FillTriangle(mText.mFGColor, mTri.L, mTri.T, mTri.R, mTri.T, mTri.MW(), mTri.B, &mBlend);
}

void ICaptionControl::OnMouseDown(float, float, const IMouseMod& mod) {
  const IParam* p = BoundParam();
  if (!p) return;
  // A left click prompts for a value only for enum and bool parameters; other types change by
  // dragging.
  if (mod.L && (p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool)) AskForValue(mRECT, 0);
}

void ICaptionControl::OnMouseDrag(float, float, float, float dY, const IMouseMod& mod) {
  const IParam* p = BoundParam();
  if (!p || mRECT.H() <= 0.f) return;
  // Dragging up increases the value, starting from the parameter's current value; a drag the
  // height of the control moves it by 1 / DEFAULT_GEARING before clamping.
  SetValue(p->NormalizedValue() + DragDelta(-dY, mRECT.H(), DEFAULT_GEARING, mod));
  MarkDirty(true);
}

// ==== ICornerResizerControl =========================================================================

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
  : IControl(IRECT(graphicsBounds.R - size + 1.f, graphicsBounds.B - size + 1.f, graphicsBounds.R - 1.f, graphicsBounds.B - 1.f)),
    mSize(size), mColor(color), mMouseOverColor(mouseOverColor), mDragColor(dragColor) {
  // Double clicks reach OnMouseDblClick, which resets the scale.
  SetDblAsSingleClick(false);
}

void ICornerResizerControl::Draw(IGraphics& g) {
  // The drag colour takes precedence over hover, and hover over the normal colour.
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.FillTriangle(c, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  if (IGraphics* g = GetUI()) {
    // The grab offset is the distance from the pointer's window pixel to the window's right and
    // bottom edges, so the edge follows the pointer without jumping. Example: window 800 and x 390
    // at scale 2 give 20.
    mGrabX = g->WindowWidth() - x * g->GetDrawScale();
    mGrabY = g->WindowHeight() - y * g->GetDrawScale();
  }
  mDragging = true;
  MarkDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  mDragging = false;
  MarkDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* g = GetUI();
  if (!g) return;
  // x and y are logical at the current scale, so x * scale is the pointer's window pixel.
  const float s = g->GetDrawScale();
  const float px = x * s + mGrabX, py = y * s + mGrabY;
  if (g->GetResizerMode() == EUIResizerMode::Scale) {
    // In scale mode the larger of the two ratios to the logical size wins; a non-finite or
    // non-positive result is ignored. Example: width 400 and px 600 give 1.5.
    const float scale = std::max(px / static_cast<float>(g->Width()), py / static_cast<float>(g->Height()));
    if (std::isfinite(scale) && scale > 0.f) g->Resize(g->Width(), g->Height(), scale);
  } else {
    // Otherwise the logical size changes and the scale stays.
    g->Resize(static_cast<int>(px / s), static_cast<int>(py / s), s);
  }
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {
  // Keeps the logical size and returns to scale 1.
  if (IGraphics* g = GetUI()) g->Resize(g->Width(), g->Height(), 1.f);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  // The cursor is swapped only on entry, and the previous one is kept for OnMouseOut to restore.
  if (!mMouseIsOver && GetUI()) mPrevCursor = GetUI()->SetCursor(ECursor::SIZENWSE);
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut() {
  if (mMouseIsOver && GetUI()) GetUI()->SetCursor(mPrevCursor);
  IControl::OnMouseOut();
}

void ICornerResizerControl::OnRescale() {
  if (IGraphics* g = GetUI()) {
    const IRECT b = g->GetBounds();
    // After a rescale the resizer is placed again at the bottom-right corner of the new bounds.
    SetTargetAndDrawRECTs(IRECT(b.R - mSize + 1.f, b.B - mSize + 1.f, b.R - 1.f, b.B - 1.f));
  }
}

} // namespace igraphics
} // namespace iplug
