/*
 * Implements the vector controls (panel, knob, button, toggle, tab switch). Each one pairs
 * IControl, which holds the normalised value and receives the mouse, with IVectorBase, which
 * handles layout and drawing. Every constructor calls AttachIControl so the label, widget and
 * value bands can be worked out. Each Draw paints the background, label, widget and value through
 * the shared helpers. Mouse handlers change the value with SetValue and then call MarkDirty(true),
 * which passes the value to the bound parameter and runs the action; changes that only affect the
 * look, such as hover or press state, use MarkDirty(false).
 */
#include "IControls.h"

#include <cmath>

#include "IGraphics.h"
#include "IPlugParameter.h"

namespace iplug {
namespace igraphics {

// ==== IVPanelControl ================================================================================

IVPanelControl::IVPanelControl(const IRECT& bounds, const char* label, const IVStyle& style)
  : IControl(bounds), IVectorBase(style) {
  // The panel only draws, so it is marked to ignore the mouse, as IPanelControl is.
  AttachIControl(this, label);
  SetIgnoreMouse(true);
}

void IVPanelControl::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  DrawPressableShape(g, EVShape::Rectangle, mWidgetBounds, false, false, IsDisabled());
  DrawLabel(g);
}

// ==== IVKnobControl =================================================================================

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
  : IControl(bounds, paramIdx), IVectorBase(style, false, valueInWidget), mAngle1(a1), mAngle2(a2),
    mAnchorAngle(aAnchor), mDirection(direction), mGearing(gearing), mTrackSize(trackSize),
    mValueIsEditable(valueIsEditable) {
  AttachIControl(this, label);
  // Double clicks must reach OnMouseDblClick, whose default resets the value to the parameter's
  // default, instead of arriving as a second OnMouseDown.
  SetDblAsSingleClick(false);
  mShape = EVShape::Ellipse;
  mText = style.valueText; // the value entry opens in the value text's style and colours
}

// Delegates with paramIdx -1, so the knob is unbound and reports changes only through its action
// function.
IVKnobControl::IVKnobControl(const IRECT& bounds, IActionFunction action, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
  : IVKnobControl(bounds, -1, label, style, valueIsEditable, valueInWidget, a1, a2, aAnchor, direction, gearing, trackSize) {
  SetActionFunction(std::move(action));
}

// Rebuilt from the bound parameter's formatted value, with a space and the unit added when the
// unit is not empty; an unbound knob gets an empty string.
void IVKnobControl::UpdateValueStr() {
  const IParam* p = BoundParam();
  if (!p) { mValueStr.clear(); return; }
  std::string s = p->FormatValue(GetValue(), true);
  if (*p->UnitLabel()) s += std::string(" ") + p->UnitLabel();
  mValueStr = s;
}

void IVKnobControl::Draw(IGraphics& g) {
  // Refreshed on every frame so the text follows values set through SetValueFromDelegate without
  // any extra hook.
  UpdateValueStr();
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawWidget(g);
  // The value text is highlighted only when it can be edited and the mouse is over the value band.
  DrawValue(g, mValueMouseOver && mValueIsEditable);
}

void IVKnobControl::DrawWidget(IGraphics& g) {
  const IRECT& w = mWidgetBounds;
  // The track thickness plus a 2 px gap is reserved around the knob. Example: a 60x80 widget with
  // track 2 gives trackSpace 4 and r = 30 - 4 = 26, and the arc is drawn at radius 28. When r is
  // not positive, nothing is drawn.
  const float trackSpace = mTrackSize > 0.f ? mTrackSize + 2.f : 0.f;
  float r = 0.5f * std::min(w.W(), w.H()) - trackSpace;
  if (r <= 0.f) return;
  const float cx = w.MW(), cy = w.MH();
  const IRECT knob(cx - r, cy - r, cx + r, cy + r);
  // The angle is linear in the value: with a1 -135 and a2 135, a value of 0.25 gives -67.5.
  const float angle = mAngle1 + static_cast<float>(GetValue()) * (mAngle2 - mAngle1);
  const IBlend blend(EBlend::Default, IsDisabled() ? 0.4f : 1.f);
  if (mStyle.drawShadows) DrawShadow(g, knob, 0.f, true);
  g.FillEllipse(GetColor(mDragging ? kPR : kFG), knob, &blend);
  // The hover highlight is skipped while the mouse is over the value band, because that band has
  // its own highlight.
  if (mMouseIsOver && !mValueMouseOver) g.FillEllipse(GetColor(kHL), knob, &blend);
  if (mStyle.drawFrame) g.DrawEllipse(GetColor(kFR), knob, &blend, mStyle.frameThickness);
  if (mTrackSize > 0.f) {
    // The arc runs from the anchor to the pointer on whichever side the pointer lies; ordering the
    // two angles keeps start below end, and equal angles draw no arc.
    const float a1 = std::min(mAnchorAngle, angle), a2 = std::max(mAnchorAngle, angle);
    if (a2 > a1) g.DrawArc(GetColor(kX1), cx, cy, r + 1.f + 0.5f * mTrackSize, a1, a2, &blend, mTrackSize);
  }
  // The pointer runs from 10% of the radius out to the edge.
  g.DrawRadialLine(GetColor(kFR), cx, cy, angle, 0.1f * r, r, &blend, mPointerThickness);
}

void IVKnobControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // A click on an editable, shown value opens the value prompt instead of starting a drag.
  if (mValueIsEditable && mStyle.showValue && mValueBounds.Contains(x, y)) {
    AskForValue(mValueBounds, 0);
    return;
  }
  if (!mod.L && !mod.R) return;
  mDragging = true;
  // The drag accumulates into this copy, taken at the press and clamped on each step.
  mDragValue = GetValue();
  // The cursor is hidden only if the style asks for it; OnMouseUp shows it again with the same
  // check.
  if (mStyle.hideCursor && GetUI()) GetUI()->HideMouseCursor(true);
  MarkDirty(false);
}

void IVKnobControl::OnMouseUp(float, float, const IMouseMod&) {
  if (!mDragging) return;
  mDragging = false;
  if (mStyle.hideCursor && GetUI()) GetUI()->HideMouseCursor(false);
  MarkDirty(false);
}

void IVKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  if (!mDragging) return;
  // Vertical drags use -dY because screen y grows downward, so dragging up raises the value.
  // Example: height 100 and gearing 4 make a 100 px drag move the value by 0.25, or by 0.025 with
  // Ctrl or Shift held.
  const double span = mDirection == EDirection::Vertical ? mRECT.H() : mRECT.W();
  if (span <= 0.0 || mGearing <= 0.0) return;
  const double distance = mDirection == EDirection::Vertical ? -dY : dX;
  mDragValue = std::clamp(mDragValue + DragDelta(distance, span, mGearing, mod), 0.0, 1.0);
  SetValue(mDragValue);
  MarkDirty(true);
}

void IVKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  // Each wheel unit moves the value by 0.01, or by 0.001 with Ctrl or Shift held; SetValue keeps
  // the result within 0..1.
  const double step = (mod.C || mod.S) ? 0.001 : 0.01;
  SetValue(GetValue() + d * step);
  MarkDirty(true);
}

void IVKnobControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const bool overValue = mValueBounds.Contains(x, y);
  // A redraw is requested only when the mouse crosses into or out of the value band.
  if (overValue != mValueMouseOver) { mValueMouseOver = overValue; MarkDirty(false); }
  IControl::OnMouseOver(x, y, mod);
}

void IVKnobControl::OnMouseOut() {
  // Cleared here so the value highlight does not stay on after the mouse leaves.
  mValueMouseOver = false;
  IControl::OnMouseOut();
}

// ==== IVButtonControl ===============================================================================

IVButtonControl::IVButtonControl(const IRECT& bounds, IActionFunction action, const char* label, const IVStyle& style,
                                 bool labelInButton, bool valueInButton, EVShape shape)
  : IControl(bounds, std::move(action)), IVectorBase(style, labelInButton, valueInButton) {
  AttachIControl(this, label);
  mShape = shape;
}

void IVButtonControl::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  // The button draws as pressed while its value is above 0.5.
  DrawPressableShape(g, mShape, mWidgetBounds, GetValue() > 0.5, mMouseIsOver, IsDisabled());
  DrawLabel(g);
  DrawValue(g, false);
}

void IVButtonControl::OnMouseDown(float, float, const IMouseMod& mod) {
  // Only the left button presses the button. MarkDirty(true) runs the action, and the default
  // splash action starts an animation that OnMouseUp then waits for.
  if (!mod.L) return;
  SetValue(1.0);
  MarkDirty(true);
}

void IVButtonControl::OnMouseUp(float, float, const IMouseMod&) {
  if (HasAnimation()) return; // the splash springs the button back when it ends
  SetValue(0.0);
  MarkDirty(false);
}

void IVButtonControl::OnEndAnimation() {
  // Springs the button back when the splash animation ends.
  SetValue(0.0);
  IControl::OnEndAnimation();
}

// ==== IVToggleControl ===============================================================================

IVToggleControl::IVToggleControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 const char* offText, const char* onText)
  : IControl(bounds, paramIdx), IVectorBase(style, false, true), mOffText(offText ? offText : ""), mOnText(onText ? onText : "") {
  AttachIControl(this, label);
}

IVToggleControl::IVToggleControl(const IRECT& bounds, IActionFunction action, const char* label, const IVStyle& style,
                                 const char* offText, const char* onText, bool initialState)
  : IControl(bounds, std::move(action)), IVectorBase(style, false, true), mOffText(offText ? offText : ""), mOnText(onText ? onText : "") {
  AttachIControl(this, label);
  // The initial state is stored without MarkDirty, so the action does not run during construction.
  SetValue(initialState ? 1.0 : 0.0);
}

void IVToggleControl::Draw(IGraphics& g) {
  const bool on = GetValue() > 0.5;
  // The on or off text is chosen on each draw so that DrawValue shows the current state.
  mValueStr = on ? mOnText : mOffText;
  DrawBackground(g, mRECT);
  DrawLabel(g);
  DrawPressableShape(g, mShape, mWidgetBounds, on, mMouseIsOver, IsDisabled());
  DrawValue(g, false);
}

void IVToggleControl::OnMouseDown(float, float, const IMouseMod& mod) {
  if (!mod.L) return;
  // Flips around 0.5: a value of 0.7 becomes 0, and 0.2 becomes 1.
  SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
  MarkDirty(true);
}

// ==== IVTabSwitchControl ============================================================================

IVTabSwitchControl::IVTabSwitchControl(const IRECT& bounds, int paramIdx, const std::vector<std::string>& options,
                                       const char* label, const IVStyle& style, EVShape shape, EDirection direction)
  : IControl(bounds, paramIdx), IVectorBase(style, false, true), mTabTexts(options), mDirection(direction) {
  AttachIControl(this, label);
  mShape = shape;
}

IVTabSwitchControl::IVTabSwitchControl(const IRECT& bounds, IActionFunction action, const std::vector<std::string>& options,
                                       const char* label, const IVStyle& style, EVShape shape, EDirection direction)
  : IVTabSwitchControl(bounds, -1, options, label, style, shape, direction) {
  SetActionFunction(std::move(action));
}

void IVTabSwitchControl::OnAttached() {
  // Without texts, one tab per value of the bound parameter, named by its display texts.
  if (mTabTexts.empty()) {
    if (const IParam* p = BoundParam()) {
      // Runs NSteps + 1 times, and only when NSteps is positive. Example: Min 0 and NSteps 2 give
      // three tabs, named by FormatValue(0), FormatValue(1) and FormatValue(2).
      for (int i = 0; i <= p->NSteps() && p->NSteps() > 0; ++i) mTabTexts.push_back(p->FormatValue(p->Min() + i));
    }
  }
  // The bands are laid out again once the tab texts and the bound parameter are known.
  MakeRects(mRECT);
}

int IVTabSwitchControl::GetSelectedIdx() const {
  const int n = NTabs();
  if (n <= 1) return 0;
  // Rounds value * (n - 1) to the nearest tab: with 4 tabs, a value of 0.5 gives lround(1.5) = 2.
  return std::clamp(static_cast<int>(std::lround(GetValue() * (n - 1))), 0, n - 1);
}

IRECT IVTabSwitchControl::GetTabRect(int i) const {
  // At least one sub-rectangle is used so the split never divides by zero tabs.
  const int n = std::max(1, NTabs());
  return mDirection == EDirection::Horizontal ? mWidgetBounds.SubRectHorizontal(n, i) : mWidgetBounds.SubRectVertical(n, i);
}

int IVTabSwitchControl::GetTabIdxAt(float x, float y) const {
  // Returns -1 for points outside every tab, such as the label band.
  for (int i = 0; i < NTabs(); ++i) if (GetTabRect(i).Contains(x, y)) return i;
  return -1;
}

void IVTabSwitchControl::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  DrawLabel(g);
  const int sel = GetSelectedIdx();
  for (int i = 0; i < NTabs(); ++i) {
    const IRECT r = GetTabRect(i);
    DrawPressableShape(g, mShape, r, i == sel, i == mMouseOverTab, IsDisabled());
    if (mStyle.showValue) g.DrawText(mStyle.valueText, GetTabText(i), r, &mBlend);
  }
}

void IVTabSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (!mod.L) return;
  const int i = GetTabIdxAt(x, y);
  if (i < 0) return;
  const int n = NTabs();
  // The inverse of GetSelectedIdx: tab 2 of 4 gives 2/3, which rounds back to 2.
  SetValue(n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
  MarkDirty(true);
}

void IVTabSwitchControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const int i = GetTabIdxAt(x, y);
  // A redraw is requested only when the hovered tab changes.
  if (i != mMouseOverTab) { mMouseOverTab = i; MarkDirty(false); }
  IControl::OnMouseOver(x, y, mod);
}

void IVTabSwitchControl::OnMouseOut() {
  // -1 matches no tab, which clears the hover highlight.
  mMouseOverTab = -1;
  IControl::OnMouseOut();
}

} // namespace igraphics
} // namespace iplug
