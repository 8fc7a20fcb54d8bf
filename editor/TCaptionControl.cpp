/*
 * Implements TCaptionControl on top of ICaptionControl's value and text handling and IVectorBase's
 * style. OnMouseDown opens either the value menu or the send menu. Both menus are built in the one
 * mMenu, and mSendMenuOpen tells OnMenuChoice which one answered. Draw lays out an optional label
 * band, a box sized by the style and the value text. It wraps all of these in a shadowed layer
 * when the style draws shadows.
 */
#include "TCaptionControl.h"

#include <algorithm>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"
#include "IPlugParameter.h"
#include "TarvicOrvantis.h"

using namespace iplug;
using namespace iplug::igraphics;

namespace {
constexpr int kCursorArrow = 0;
constexpr int kCursorVerticalResize = 8;

// Returns false for a null parameter as well as for non-enum types.
bool IsEnum(const IParam* p) { return p && p->Type() == IParam::kTypeEnum; }
} // namespace

TCaptionControl::TCaptionControl(const IRECT& bounds, int paramIdx, const IText& text, const IVStyle& style,
                                 const char* label)
  : ICaptionControl(bounds, paramIdx, text, COLOR_TRANSPARENT, true), IVectorBase(style), mStyle(style) {
  // Links the style and label to this control; with the second call, double clicks arrive as
  // OnMouseDblClick instead of as a second click.
  AttachIControl(this, label);
  SetDblAsSingleClick(false);
}

TCaptionControl::TCaptionControl(const IRECT& bounds, IActionFunction action, const IText& text, const IVStyle& style,
                                 const char* label)
  : TCaptionControl(bounds, kNoParameter, text, style, label) {
  SetActionFunction(std::move(action));
}

TCaptionControl::~TCaptionControl() = default;

void TCaptionControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (mod.L) {
    // Alt with a left click resets to the default; a plain left click opens a menu only for enum
    // parameters, and other parameters are edited by dragging.
    if (mod.A) ResetToDefault(ValueIndexAt(x, y));
    else if (IsEnum(BoundParam())) ShowEnumMenu(0);
    return;
  }
  if (mod.R) {
    // Set before the menu opens so OnMenuChoice treats the answer as a send choice, not a value.
    mSendMenuOpen = true;
    mMenu.Clear();
    mMenu.AppendItem("Send to group", mSendToGroup ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    mMenu.AppendItem("Send to all", mSendToAll ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    if (GetUI()) GetUI()->ShowPopupMenu(this, mMenu, mRECT, -1);
  }
}

void TCaptionControl::ShowEnumMenu(int valIdx) {
  // Nothing happens without a parameter or a UI.
  const IParam* p = BoundParam(valIdx);
  if (!p || !GetUI()) return;
  const int n = p->DisplayTextCount();
  // The current item is found by its text: with display texts "Off" and "On" and a value showing
  // "On", item 1 gets the check mark.
  const std::string current = p->FormatValue(p->Value(), false);
  mMenu.Clear();
  for (int i = 0; i < n; ++i) {
    const char* text = p->DisplayTextFor(i);
    mMenu.AppendItem(text, current == text ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
  }
  // Item indices equal value indices, which is what IControl::OnMenuChoice applies.
  GetUI()->ShowPopupMenu(this, mMenu, mRECT, valIdx);
}

void TCaptionControl::SendFlag(int msgTag, bool value) {
  const unsigned char data = value ? 1 : 0;
  // The processor gets the message tag, the caption's parameter index in the control-tag slot and
  // one byte: 1 for on, 0 for off.
  if (IEditorDelegate* d = GetDelegate()) d->SendMessageToProcessor(msgTag, BoundParamIndex(), 1, &data);
}

void TCaptionControl::OnMenuChoice(IPopupMenu* pMenu, int valIdx) {
  // When the send menu was open but no menu arrives, nothing is toggled; the flag is still cleared
  // below.
  if (mSendMenuOpen && pMenu) {
    switch (pMenu->ChosenIndex()) {
      case 0:
        mSendToGroup = !mSendToGroup;
        SendFlag(kMsgSendToGroup, mSendToGroup);
        break;
      case 1:
        mSendToAll = !mSendToAll;
        SendFlag(kMsgSendToAll, mSendToAll);
        break;
      default:
        break;
    }
    // Redraw only; false neither runs the action nor changes the value.
    MarkDirty(false);
  } else if (!mSendMenuOpen) {
    // A value menu: the chosen item's index is the new value (a dismissed menu changes nothing).
    IControl::OnMenuChoice(pMenu, valIdx);
  }
  // Cleared on every path, so the next menu is treated as a value menu unless a right click sets
  // it again.
  mSendMenuOpen = false;
}

void TCaptionControl::OnMouseDrag(float, float, float, float dY, const IMouseMod& mod) {
  const IParam* p = BoundParam();
  // A zero height would leave the drag scale undefined, so nothing changes.
  if (!p || mRECT.H() <= 0.f) return;
  // Every drag event starts from the parameter's own (stepped) value.
  SetValue(p->NormalizedValue(), 0);
  // Upward drags (negative dY) raise the value, scaled by the box height and the framework's
  // default gearing.
  SetValue(Value() + DragDelta(-dY, mRECT.H(), DEFAULT_GEARING, mod));
  MarkDirty(true);
}

void TCaptionControl::OnMouseDblClick(float, float, const IMouseMod&) {
  if (BoundParam()) AskForValue(mRECT, 0);
  else if (GetUI()) GetUI()->ShowTextEntry(this, mText, mRECT, mStr.c_str(), 0);
}

void TCaptionControl::OnTextEntered(const char* str, int) {
  // MarkDirty(true) runs the action function once; it is not run a second time.
  ITextControl::SetText(str);
  MarkDirty(true);
}

void TCaptionControl::OnMouseOver(float, float, const IMouseMod&) {
  const IParam* p = BoundParam();
  // Enum captions keep the arrow cursor, since they are clicked rather than dragged.
  if (!p || IsEnum(p)) return;
  mMouseIsOver = true;
  if (GetUI()) GetUI()->SetCursor(kCursorVerticalResize);
  MarkDirty(false);
}

void TCaptionControl::OnMouseOut() {
  // Only a caption that changed the cursor restores it.
  if (!mMouseIsOver) return;
  mMouseIsOver = false;
  if (GetUI()) GetUI()->SetCursor(kCursorArrow);
  MarkDirty(false);
}

// No drop-down marker: the caption's box is the whole control.
void TCaptionControl::OnBoundsChanged() {}

void TCaptionControl::SetCaptionText(const char* text) {
  // A null text is stored as an empty string.
  mStr = text ? text : "";
  MarkDirty(false);
}

std::string TCaptionControl::ValueText() const {
  const IParam* p = BoundParam();
  if (!p) return mStr;
  // A display text of "12" with the unit "ms" gives "12 ms".
  return p->FormatValue(p->Value(), false) + " " + p->UnitLabel();
}

void TCaptionControl::Draw(IGraphics& g) {
  const bool shadow = mStyle.drawShadows;
  // All drawing goes into a layer, so the shadow follows the drawn shapes.
  if (shadow) g.BeginLayer(this, mRECT, false);

  IRECT box = mRECT;
  const float labelSize = mStyle.labelText.mSize;
  // The label band's height equals the label text size: at 20, the box starts 20 pixels lower.
  if (mLabelStr.size() > 1) {
    g.DrawText(mStyle.labelText, mLabelStr.c_str(), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + labelSize));
    box.T = mRECT.T + labelSize;
  }

  g.EnableMouseOver(true);

  // Disabled captions draw at a quarter of each colour's alpha: 255 becomes 63.
  const float alpha = IsDisabled() ? 0.25f : 1.f;
  const IColor& bg = mStyle.GetColor(kBG);
  const IColor& fr = mStyle.GetColor(kFR);
  const IColor bgColor = bg.WithAlpha(static_cast<int>(bg.A * alpha));
  const IColor frColor = fr.WithAlpha(static_cast<int>(fr.A * alpha));
  // For the Attack caption, 104 by about 41 pixels less the 20-pixel band leaves a box of 104 by
  // 21.2, so the radius is 21.2 × 0.5 × 0.2 ≈ 2.1.
  const float radius = std::min(box.W(), box.H()) * 0.5f * mStyle.roundness;
  const bool rounded = mStyle.roundness > 0.f;

  if (rounded) g.FillRoundRect(bgColor, box, radius);
  else g.FillRect(bgColor, box);
  if (mStyle.drawFrame) {
    if (rounded) g.PathAddRoundRect(box, radius);
    else g.PathAddRect(box);
    g.StrokePath(frColor, mStyle.frameThickness, IStrokeOptions());
  }

  // A bound caption replaces mStr with its parameter's text on every draw.
  if (BoundParam()) mStr = ValueText();
  // The value text is inset 6 pixels from each side and sits below the label band.
  g.DrawText(mText, mStr.c_str(), IRECT(mRECT.L + 6.f, box.T, mRECT.R - 6.f, mRECT.B));

  if (shadow) {
    ILayerPtr layer = g.FinishLayer();
    // The shadow takes the kSH colour and the style's blur, offsets and opacity.
    const IShadow s(IPattern(mStyle.GetColor(kSH)), mStyle.shadowBlur, mStyle.shadowOffsetX, mStyle.shadowOffsetY,
                    mStyle.shadowOpacity, true);
    g.AddLayerShadow(layer, s);
    g.CompositeLayer(layer);
  }
}
