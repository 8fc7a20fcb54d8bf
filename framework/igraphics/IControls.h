#pragma once
// The framework's vector controls: panel, knob, button, toggle and tab switch. Each draws itself
// from an IVStyle (see IGraphicsStructs.h) through IVectorBase. User-interface thread only.
#include <string>
#include <vector>

#include "IControl.h"

namespace iplug {
namespace igraphics {

// A styled panel: a rounded rectangle in colour 1 with shadow and frame per the style, and its
// label above. Ignores the mouse.
class IVPanelControl : public IControl, public IVectorBase {
public:
  IVPanelControl(const IRECT& bounds, const char* label = "", const IVStyle& style = DEFAULT_STYLE);
  void Draw(IGraphics& g) override;
  void OnBoundsChanged() override { MakeRects(mRECT); }
  void OnAttached() override { MakeRects(mRECT); }
};

// A rotary knob. Layout: label band at the top, value band at the bottom (or the value inside the
// widget), the knob circle in between. The pointer runs from 0.1 to 1.0 of the radius in colour 3;
// the optional track (trackSize > 0) is an arc in colour 6 from the anchor angle to the value.
// Dragging (vertical or horizontal) moves the value by the drag distance / the control's height
// (or width) / gearing; Ctrl or Shift gear ten times finer. A double click resets to the default.
// With valueIsEditable, a click on the value text opens the value entry.
class IVKnobControl : public IControl, public IVectorBase {
public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical,
                double gearing = DEFAULT_GEARING, float trackSize = 2.f);
  IVKnobControl(const IRECT& bounds, IActionFunction action, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical,
                double gearing = DEFAULT_GEARING, float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  virtual void DrawWidget(IGraphics& g);
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnBoundsChanged() override { MakeRects(mRECT); }
  void OnAttached() override { MakeRects(mRECT); }

  void SetPointerThickness(float t) { mPointerThickness = t; MarkDirty(false); }
  float GetPointerThickness() const { return mPointerThickness; }
  void SetGearing(double g) { mGearing = g; }
  double GetGearing() const { return mGearing; }
  bool IsValueEditable() const { return mValueIsEditable; }
  float GetAngle1() const { return mAngle1; }
  float GetAngle2() const { return mAngle2; }
  float GetAnchorAngle() const { return mAnchorAngle; }
  float GetTrackSize() const { return mTrackSize; }
  EDirection GetDirection() const { return mDirection; }

protected:
  void UpdateValueStr();
  float mAngle1, mAngle2, mAnchorAngle;
  EDirection mDirection;
  double mGearing;
  float mTrackSize;
  float mPointerThickness = 1.f;
  bool mValueIsEditable;
  bool mDragging = false;
  bool mValueMouseOver = false;
  double mDragValue = 0.0;
};

// A push button: pressed (value 1) on mouse down, which runs its action function (by default the
// click splash); it springs back on mouse up or when the splash ends.
class IVButtonControl : public IControl, public IVectorBase {
public:
  IVButtonControl(const IRECT& bounds, IActionFunction action = SplashClickActionFunc, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool labelInButton = true, bool valueInButton = true,
                  EVShape shape = EVShape::Rectangle);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnEndAnimation() override;
  void OnBoundsChanged() override { MakeRects(mRECT); }
  void OnAttached() override { MakeRects(mRECT); }
};

// An on/off switch: each click flips the value (and the bound parameter) and runs the action
// function. The widget shows the off or on text (value text style) inside; pressed colour when on.
class IVToggleControl : public IControl, public IVectorBase {
public:
  IVToggleControl(const IRECT& bounds, int paramIdx = -1, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                  const char* offText = "OFF", const char* onText = "ON");
  IVToggleControl(const IRECT& bounds, IActionFunction action, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                  const char* offText = "OFF", const char* onText = "ON", bool initialState = false);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnBoundsChanged() override { MakeRects(mRECT); }
  void OnAttached() override { MakeRects(mRECT); }
  const char* GetOffText() const { return mOffText.c_str(); }
  const char* GetOnText() const { return mOnText.c_str(); }

protected:
  std::string mOffText, mOnText;
};

// A row (or column) of tabs, one per text; the selected tab is value x (n - 1), drawn pressed.
// A click selects the tab under the mouse.
class IVTabSwitchControl : public IControl, public IVectorBase {
public:
  IVTabSwitchControl(const IRECT& bounds, int paramIdx = -1, const std::vector<std::string>& options = {},
                     const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                     EVShape shape = EVShape::Rectangle, EDirection direction = EDirection::Horizontal);
  IVTabSwitchControl(const IRECT& bounds, IActionFunction action, const std::vector<std::string>& options,
                     const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                     EVShape shape = EVShape::Rectangle, EDirection direction = EDirection::Horizontal);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnBoundsChanged() override { MakeRects(mRECT); }
  void OnAttached() override;

  int NTabs() const { return static_cast<int>(mTabTexts.size()); }
  const char* GetTabText(int i) const { return (i >= 0 && i < NTabs()) ? mTabTexts[static_cast<size_t>(i)].c_str() : ""; }
  // The selected tab for the current value.
  int GetSelectedIdx() const;
  // The tab under (x, y), or -1.
  int GetTabIdxAt(float x, float y) const;
  IRECT GetTabRect(int i) const;
  EDirection GetDirection() const { return mDirection; }

protected:
  std::vector<std::string> mTabTexts;
  EDirection mDirection;
  int mMouseOverTab = -1;
};

} // namespace igraphics
} // namespace iplug
