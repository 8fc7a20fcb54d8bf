#pragma once
// TCaptionControl: a boxed read-out of one parameter (rounded, framed and shadowed as its style
// says) with an optional label band above. It edits its parameter four ways: a left click on an
// enumerated parameter opens a menu of all its values, vertical dragging changes the value, Alt
// with a left click resets it, a double click opens the value prompt. A right click opens a menu
// with "Send to group" and "Send to all", whose changes go to the processor as messages 0 and 1.
//
// User-interface thread only, like every control.
#include <string>

#include "IControl.h"

class TCaptionControl : public iplug::igraphics::ICaptionControl, public iplug::igraphics::IVectorBase {
public:
  // Bound to a parameter: text is the value text style; a label of one character or none draws
  // no label band.
  TCaptionControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const iplug::igraphics::IText& text,
                  const iplug::igraphics::IVStyle& style, const char* label = "");
  // Unbound, with an action run when the text changes.
  TCaptionControl(const iplug::igraphics::IRECT& bounds, iplug::igraphics::IActionFunction action,
                  const iplug::igraphics::IText& text, const iplug::igraphics::IVStyle& style,
                  const char* label = "");
  ~TCaptionControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnBoundsChanged() override;
  void OnMenuChoice(iplug::igraphics::IPopupMenu* pMenu, int valIdx) override;
  void OnTextEntered(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Lists the display texts of the bound parameter in value order, the current one checked.
  virtual void ShowEnumMenu(int valIdx);

  // Stores the caption string as is and redraws; a bound caption shows its parameter's text
  // instead, so on it this only asks for a redraw.
  void SetCaptionText(const char* text);

  bool SendToGroup() const { return mSendToGroup; }
  bool SendToAll() const { return mSendToAll; }
  // The parameter's display text followed by " " and its unit, as drawn.
  std::string ValueText() const;

private:
  void SendFlag(int msgTag, bool value);

  iplug::igraphics::IPopupMenu mMenu;
  bool mSendMenuOpen = false;
  bool mSendToGroup = true;
  bool mSendToAll = false;
  // Flags, numbers, colours and label text read by Draw.
  iplug::igraphics::IVStyle mStyle;
};
