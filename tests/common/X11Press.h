#pragma once
// A left-button press sent straight to a window, as the X server would deliver a click, for the
// editor tests that need a click without a pointer of their own.
#include <X11/Xlib.h>

namespace x11test {

// True when the event went out; the caller's next event handling of that window sees it.
inline bool SendLeftPress(Display* display, Window window, int x, int y) {
  XEvent e{};
  e.xbutton.type = ButtonPress;
  e.xbutton.display = display;
  e.xbutton.window = window;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  e.xbutton.same_screen = True;
  if (XSendEvent(display, window, False, ButtonPressMask, &e) == 0) return false;
  XSync(display, False);
  return true;
}

} // namespace x11test
