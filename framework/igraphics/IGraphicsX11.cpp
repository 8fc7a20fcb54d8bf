// The X11 window back end: an Xlib window (top-level, or a child of a host's window) that shows
// the back buffer, turns pointer and key events into IGraphics calls, and runs menus, text entry,
// message boxes and the in-window file prompt as modal overlays drawn with the Cairo core.
//
// Each window opens its own connection to the X server, used only on the user-interface thread,
// so no Xlib locking is needed and the host's own connection is never touched.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>

#include "IGraphics.h"
#include "IGraphicsPlatform.h"

// The process environment, handed to posix_spawn so that the dialog program runs with the same
// variables as this process.
extern char** environ;

namespace iplug {
namespace igraphics {

namespace {

// Installed by XErrorTrap in place of the current handler; returning 0 lets the failed request
// pass without further action.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Swallows X errors of the calls made while it lives (for calls on windows that a host may have
// destroyed under us). The handler is process-wide, so it is held only briefly.
class XErrorTrap {
public:
  // Keeps the previous handler so the destructor can put it back.
  explicit XErrorTrap(Display* d) : mDisplay(d) { mOld = XSetErrorHandler(IgnoreXErrors); }
  ~XErrorTrap() {
    // XSync makes the server answer every request sent inside the scope now, so their errors
    // arrive while the ignoring handler is still installed and not after the old one is back.
    XSync(mDisplay, False);
    XSetErrorHandler(mOld);
  }

private:
  Display* mDisplay;
  int (*mOld)(Display*, XErrorEvent*);
};

const IColor kMenuBG(255, 245, 245, 245);
const IColor kMenuFrame(255, 120, 120, 120);
const IColor kMenuHover(255, 200, 220, 255);
const IColor kMenuText(255, 20, 20, 20);
const IColor kMenuDisabled(255, 150, 150, 150);
// Height of one menu row; kMenuPad is the space above the first row and below the last, so a panel
// of n items is n * 20 + 8 high.
constexpr float kItemH = 20.f;
constexpr float kMenuPad = 4.f;

// A modal overlay drawn over the editor (logical pixels).
struct Overlay {
  // Overlays work in logical coordinates; RunModal divides event positions by the draw scale
  // before calling them.
  virtual ~Overlay() = default;
  virtual void Draw(IGraphics& g) = 0;
  virtual void OnPress(float /*x*/, float /*y*/) {}
  virtual void OnMotion(float /*x*/, float /*y*/) {}
  virtual void OnKey(KeySym /*ks*/, const std::string& /*text*/) {}
  // done ends RunModal's loop; dirty asks it to compose a new frame after the current batch of
  // events.
  bool done = false;
  bool dirty = true;
};

// ---- Popup menu ----
struct MenuOverlay : Overlay {
  // One open level of the menu: panels[0] is the root, and each later panel is the submenu of the
  // item opened in the panel before it.
  struct Panel {
    IPopupMenu* menu;
    IRECT rect;
    int hover = -1;
    // -1 while no submenu of this panel is open.
    int opened = -1; // item whose submenu is the next panel
  };
  IGraphics& g;
  std::vector<Panel> panels;
  std::vector<int> path;
  IText text = IText(14.f, kMenuText, DEFAULT_FONT, EAlign::Near, EVAlign::Middle);

  // The root opens below the caller's rectangle, or above its top edge when there is no room
  // below.
  MenuOverlay(IGraphics& gr, IPopupMenu& root, const IRECT& caller) : g(gr) {
    Open(root, caller.L, caller.B, caller.T);
  }

  void Open(IPopupMenu& m, float x, float y, float yAbove) {
    // Width is the widest item text plus 44 (the check-mark column at the left and the submenu
    // arrow at the right), at least 60.
    float w = 60.f;
    for (int i = 0; i < m.NItems(); ++i) {
      IRECT r(0, 0, 1000, 20);
      w = std::max(w, g.MeasureText(text, m.GetItemText(i), r) + 44.f);
    }
    const float h = m.NItems() * kItemH + 2 * kMenuPad;
    const float W = static_cast<float>(g.Width()), H = static_cast<float>(g.Height());
    // Flips above when the panel runs off the bottom and fits above: H = 300, y = 250, h = 108
    // gives 358 > 300, and with yAbove = 230 the panel starts at 122; the clamps then keep it
    // inside the editor even when neither side fits.
    if (y + h > H && yAbove - h >= 0.f) y = yAbove - h;
    x = std::clamp(x, 0.f, std::max(0.f, W - w));
    y = std::clamp(y, 0.f, std::max(0.f, H - h));
    panels.push_back({&m, IRECT(x, y, x + w, y + h)});
    dirty = true;
  }

  // Rows start below the top padding: row i spans T + 4 + 20i to T + 4 + 20(i + 1).
  IRECT ItemRect(const Panel& p, int i) const {
    return IRECT(p.rect.L, p.rect.T + kMenuPad + i * kItemH, p.rect.R, p.rect.T + kMenuPad + (i + 1) * kItemH);
  }

  // The panel (deepest first) and item under a point.
  bool Find(float x, float y, int& panel, int& item) const {
    // Searched from the last panel down, since submenus are drawn later and lie over their
    // parents; a point on a panel's padding yields item -1.
    for (int k = static_cast<int>(panels.size()) - 1; k >= 0; --k) {
      const Panel& p = panels[static_cast<size_t>(k)];
      if (!p.rect.Contains(x, y)) continue;
      panel = k;
      item = -1;
      for (int i = 0; i < p.menu->NItems(); ++i) if (ItemRect(p, i).Contains(x, y)) item = i;
      return true;
    }
    return false;
  }

  void OnMotion(float x, float y) override {
    int k, i;
    if (!Find(x, y, k, i)) return;
    Panel& p = panels[static_cast<size_t>(k)];
    // Only a change of hovered row reshapes the menu, so motion within one row does nothing.
    if (p.hover == i) return;
    p.hover = i;
    // Deeper panels close: hovering a row of a parent panel drops the submenus opened from it, and
    // the hovered row may open a new one below.
    panels.resize(static_cast<size_t>(k) + 1);
    p.opened = -1;
    const IPopupMenu::Item* item = p.menu->GetItem(i);
    if (item && item->GetSubmenu() && item->GetEnabled()) {
      p.opened = i;
      const IRECT r = ItemRect(p, i);
      // Placed 2 px over the parent's right edge and shifted up by the padding so its first row
      // lines up with the hovered row; r.B is the edge it flips above, aligning its bottom with
      // that row.
      Open(*item->GetSubmenu(), p.rect.R - 2.f, r.T - kMenuPad, r.B);
    }
    dirty = true;
  }

  void OnPress(float x, float y) override {
    int k, i;
    // Dismissed with path left empty, which RunMenu returns as no choice.
    if (!Find(x, y, k, i)) { done = true; return; } // outside: dismissed
    // Runs the hover logic first so a press with no motion before it still marks the row and opens
    // a submenu row's panel.
    OnMotion(x, y);
    const IPopupMenu::Item* item = panels[static_cast<size_t>(k)].menu->GetItem(i);
    // A press on a row that IsChoosable rejects leaves the menu open.
    if (!item || !item->IsChoosable()) return;
    // The path is the opened row of each ancestor panel, then the pressed row: row 4 of a submenu
    // opened from root row 2 gives {2, 4}.
    for (int j = 0; j < k; ++j) path.push_back(panels[static_cast<size_t>(j)].opened);
    path.push_back(i);
    done = true;
  }

  void OnKey(KeySym ks, const std::string&) override {
    if (ks == XK_Escape) done = true;
  }

  void Draw(IGraphics& gr) override {
    for (const Panel& p : panels) {
      // Soft shadow offset 2 right and 3 down, drawn before the panel fill so the panel covers its
      // inner part.
      gr.DrawBlurredShape(IColor(90, 0, 0, 0), p.rect.GetTranslated(2, 3), 0.f, false, 6.f);
      gr.FillRect(kMenuBG, p.rect);
      gr.DrawRect(kMenuFrame, p.rect);
      for (int i = 0; i < p.menu->NItems(); ++i) {
        const IPopupMenu::Item* it = p.menu->GetItem(i);
        const IRECT r = ItemRect(p, i);
        if (it->GetIsSeparator()) {
          gr.DrawLine(kMenuFrame, r.L + 4, r.MH(), r.R - 4, r.MH());
          continue;
        }
        // The row whose submenu is open stays highlighted while the pointer is inside that
        // submenu.
        if ((i == p.hover || i == p.opened) && it->GetEnabled() && !it->GetIsTitle()) gr.FillRect(kMenuHover, r);
        const IColor tc = it->GetEnabled() ? kMenuText : kMenuDisabled;
        if (it->GetChecked()) {
          // The check mark is two strokes: down to the right, then up to the right.
          gr.DrawLine(tc, r.L + 5, r.MH(), r.L + 9, r.MH() + 4, nullptr, 2.f);
          gr.DrawLine(tc, r.L + 9, r.MH() + 4, r.L + 15, r.MH() - 5, nullptr, 2.f);
        }
        // Text starts 20 px in, after the check-mark column.
        gr.DrawText(text.WithFGColor(tc), it->GetText(), r.GetReducedFromLeft(20.f));
        if (it->GetSubmenu())
          gr.FillTriangle(tc, r.R - 12, r.MH() - 4, r.R - 12, r.MH() + 4, r.R - 6, r.MH());
      }
    }
  }
};

// ---- One-line text field (text entry and the in-window file prompt) ----
struct TextOverlay : Overlay {
  // style supplies font, alignment and entry colours; field is in logical coordinates, as overlays
  // are.
  IText style;
  IRECT field;
  std::string value;
  // Set only by the in-window file prompt, which then draws a framed box with this line above the
  // field.
  std::string caption;
  bool selected = true; // typing replaces the proposed text
  // Set by Enter and by a press outside the field; Escape, or a window closed meanwhile, leaves it
  // false so the caller discards value.
  bool accepted = false;

  void OnKey(KeySym ks, const std::string& t) override {
    if (ks == XK_Return || ks == XK_KP_Enter) { accepted = true; done = true; return; }
    if (ks == XK_Escape) { done = true; return; }
    // Backspace removes one whole UTF-8 character: continuation bytes (10xxxxxx) are popped, then
    // the lead byte, so "é" stored as C3 A9 loses both; with the text selected it clears
    // everything.
    if (ks == XK_BackSpace) {
      if (selected) value.clear();
      else {
        while (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80) value.pop_back();
        if (!value.empty()) value.pop_back();
      }
      selected = false;
      dirty = true;
      return;
    }
    // Only printable text is added: the first byte must be at least 0x20 and not DEL, so control
    // characters that keys such as Tab produce are dropped.
    if (!t.empty() && static_cast<unsigned char>(t[0]) >= 0x20 && t[0] != 0x7f) {
      if (selected) value.clear();
      selected = false;
      value += t;
      dirty = true;
    }
  }
  // A click outside the field commits, as leaving a field does.
  void OnPress(float x, float y) override {
    // A press inside the field does nothing: there is no caret positioning.
    if (!field.Contains(x, y)) { accepted = true; done = true; }
  }
  void Draw(IGraphics& g) override {
    if (!caption.empty()) {
      // The box reaches 36 px above the field for the caption row and 12 px beyond it on the other
      // sides.
      const IRECT b(field.L - 12.f, field.T - 36.f, field.R + 12.f, field.B + 12.f);
      g.DrawBlurredShape(IColor(120, 0, 0, 0), b.GetTranslated(2, 4), 4.f, false, 8.f);
      g.FillRoundRect(kMenuBG, b, 4.f);
      g.DrawText(IText(14.f, kMenuText, DEFAULT_FONT, EAlign::Near, EVAlign::Middle), caption.c_str(), IRECT(b.L + 12, b.T + 4, b.R - 12, field.T - 4));
    }
    g.FillRect(style.mTextEntryBGColor, field);
    g.DrawRect(kMenuFrame, field);
    IText t = style.WithFGColor(style.mTextEntryFGColor);
    // Angle forced to 0 so a rotated label style still edits level.
    t.mAngle = 0.f;
    const IRECT inner = field.GetPadded(-3.f);
    // While selected, the measured text area is filled with the highlight colour, showing that
    // typing will replace it.
    if (selected && !value.empty()) {
      IRECT m = inner;
      g.MeasureText(t, value.c_str(), m);
      g.FillRect(kMenuHover, m);
    }
    g.DrawText(t, value.c_str(), inner);
    IRECT m = inner;
    const float w = g.MeasureText(t, value.c_str(), m);
    // The caret sits at the end of the measured text, or, with no text, at the side the alignment
    // starts from (the middle when centred).
    const float cx = value.empty() ? (t.mAlign == EAlign::Near ? inner.L : t.mAlign == EAlign::Far ? inner.R : inner.MW()) : m.L + w;
    g.DrawLine(style.mTextEntryFGColor, cx + 1, inner.T + 2, cx + 1, inner.B - 2);
  }
};

// ---- Message box ----
struct MessageOverlay : Overlay {
  std::string text, caption;
  std::vector<std::pair<std::string, EMsgBoxResult>> buttons;
  // The answer for Escape and for a box that ends with no button pressed.
  EMsgBoxResult cancelAnswer = kCANCEL;
  EMsgBoxResult result = kNoResult;
  IRECT box;

  IRECT ButtonRect(size_t i) const {
    // Buttons are 80 wide with 10 between, centred as a row 12 above the box bottom: three buttons
    // make a row 260 wide whose first starts 130 left of the middle.
    const float bw = 80.f, gap = 10.f;
    const float total = buttons.size() * bw + (buttons.size() - 1) * gap;
    const float x = box.MW() - 0.5f * total + i * (bw + gap);
    return IRECT(x, box.B - 38.f, x + bw, box.B - 12.f);
  }
  void OnPress(float x, float y) override {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (ButtonRect(i).Contains(x, y)) { result = buttons[i].second; done = true; }
  }
  void OnKey(KeySym ks, const std::string&) override {
    // Enter picks the first button, which RunMessageBox makes OK, Yes, Retry or Abort.
    if (ks == XK_Return || ks == XK_KP_Enter) { result = buttons.front().second; done = true; }
    if (ks == XK_Escape) { result = cancelAnswer; done = true; }
  }
  void Draw(IGraphics& g) override {
    // Dims the whole editor behind the box.
    g.FillRect(IColor(100, 0, 0, 0), g.GetBounds());
    g.DrawBlurredShape(IColor(140, 0, 0, 0), box.GetTranslated(2, 4), 6.f, false, 10.f);
    g.FillRoundRect(kMenuBG, box, 6.f);
    const IText t(15.f, kMenuText, DEFAULT_FONT, EAlign::Center, EVAlign::Middle);
    float y = box.T + 14.f;
    // text is the 17 px heading; caption follows below it, one 20 px row per '\n'-separated line,
    // matching the height RunMessageBox gives the box.
    g.DrawText(t.WithSize(17.f), text.c_str(), IRECT(box.L, y, box.R, y + 24.f));
    y += 30.f;
    size_t start = 0;
    while (start <= caption.size()) {
      const size_t nl = caption.find('\n', start);
      const std::string line = caption.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      g.DrawText(t, line.c_str(), IRECT(box.L, y, box.R, y + 20.f));
      y += 20.f;
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
      const IRECT r = ButtonRect(i);
      g.FillRoundRect(kMenuHover, r, 4.f);
      g.DrawRoundRect(kMenuFrame, r, 4.f);
      g.DrawText(t, buttons[i].first.c_str(), r);
    }
  }
};

// Path of an executable named prog in $PATH, or empty.
std::string FindProgram(const char* prog) {
  // Without PATH nothing is found, and the caller falls back.
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    const size_t colon = p.find(':', start);
    const std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty PATH entries are skipped: "/usr/local/bin::/usr/bin" checks /usr/local/bin/prog, then
    // /usr/bin/prog.
    if (!dir.empty()) {
      const std::string full = dir + "/" + prog;
      // The first executable match wins.
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

} // namespace

class X11Window : public IPlatformWindow {
public:
  // d is the connection CreatePlatformWindow opened for this window alone; the destructor closes
  // it.
  X11Window(IGraphics& g, Display* d, void* pParent) : mG(g), mDisplay(d) {
    const int screen = DefaultScreen(d);
    // A host's window id arrives as a pointer-sized value; without a parent the window is
    // top-level under the root.
    mParent = pParent ? static_cast<Window>(reinterpret_cast<uintptr_t>(pParent)) : RootWindow(d, screen);
    mEmbedded = pParent != nullptr;
    XSetWindowAttributes attrs{};
    // StructureNotifyMask brings DestroyNotify, by which Dispatch learns the window went with a
    // host's; EnterWindowMask and LeaveWindowMask report the pointer crossing the edge.
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                       EnterWindowMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
    attrs.background_pixel = BlackPixel(d, screen);
    XWindowAttributes wa;
    bool ok = false;
    {
      XErrorTrap trap(d); // a stale parent id must not end the host
      mWindow = XCreateWindow(d, mParent, 0, 0, static_cast<unsigned>(g.WindowWidth()), static_cast<unsigned>(g.WindowHeight()), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attrs);
      // Fetching the attributes inside the trap also checks that creation succeeded; their visual
      // is needed for the Cairo surface below.
      ok = mWindow && XGetWindowAttributes(d, mWindow, &wa);
    }
    if (!ok) {
      // It also makes Valid false, so CreatePlatformWindow discards the object.
      mDestroyed = true; // nothing to destroy later
      return;
    }
    if (!mEmbedded) {
      mWmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
      mWmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
      // With WM_DELETE_WINDOW registered, the window manager's close button sends a ClientMessage,
      // which Dispatch turns into mClosedByUser.
      XSetWMProtocols(d, mWindow, &mWmDelete, 1);
      XStoreName(d, mWindow, "Editor");
      // Equal minimum and maximum size keep the window manager from letting the user resize the
      // window.
      SetFixedSizeHints(g.WindowWidth(), g.WindowHeight());
    }
    // Sized in window pixels; Resize keeps it in step with cairo_xlib_surface_set_size.
    mSurface = cairo_xlib_surface_create(d, mWindow, wa.visual, g.WindowWidth(), g.WindowHeight());
    XMapWindow(d, mWindow);
    XFlush(d);
  }

  ~X11Window() override {
    {
      // The host may have destroyed our window with its own already: errors here are expected.
      XErrorTrap trap(mDisplay);
      // Cairo keeps per-connection state; finish it before the connection goes.
      cairo_device_t* device = mSurface ? cairo_device_reference(cairo_surface_get_device(mSurface)) : nullptr;
      if (mSurface) cairo_surface_destroy(mSurface);
      if (device) {
        cairo_device_finish(device);
        cairo_device_destroy(device);
      }
      if (mCompose) cairo_surface_destroy(mCompose);
      // Cursors cached by CursorFor and BlankCursor, made on this connection.
      for (auto& c : mCursors) if (c.second) XFreeCursor(mDisplay, c.second);
      if (mBlankCursor) XFreeCursor(mDisplay, mBlankCursor);
      // Skipped when DestroyNotify or Close already marked the window gone.
      if (mWindow && !mDestroyed) XDestroyWindow(mDisplay, mWindow);
    }
    // Closed after the trap has ended, since its XSync needs the connection, and after everything
    // made on it.
    XCloseDisplay(mDisplay);
  }

  // Needs the Cairo surface too, which Present, Blit and Compose draw through.
  bool Valid() const { return !mDestroyed && mWindow != 0 && mSurface != nullptr; }

  uintptr_t WindowId() const override { return mWindow; }
  // Callers can poll this descriptor to wait for X events.
  int ConnectionFd() const override { return ConnectionNumber(mDisplay); }
  bool ClosedByUser() const override { return mClosedByUser || mDestroyed; }

  void ProcessEvents() override {
    // Drains everything queued, but stops as soon as the window is gone, leaving later events
    // unread.
    while (!mDestroyed && XPending(mDisplay) > 0) {
      XEvent e;
      XNextEvent(mDisplay, &e);
      Dispatch(e);
    }
    // Sends the requests made while handling, such as drawing and cursor changes.
    XFlush(mDisplay);
  }

  void WaitForEvents(int ms) override {
    // Xlib may already hold events read from the socket; poll would not see them and would sleep
    // the full time.
    if (XPending(mDisplay) > 0) return;
    pollfd pfd{ConnectionNumber(mDisplay), POLLIN, 0};
    poll(&pfd, 1, ms);
  }

  void Present(const IRECT& region) override {
    if (mDestroyed || !mSurface) return;
    // While an overlay or tooltip shows, a region copy would paint over it, so the whole composed
    // frame is sent instead.
    if (mOverlay || !mG.ShownTooltip().empty()) {
      Compose();
      return;
    }
    Blit(mG.GetBackBuffer(), region);
  }

  void Resize(int w, int h) override {
    if (mDestroyed) return;
    // The fixed size hints of a top-level window are moved first, or they would still hold the old
    // size.
    if (!mEmbedded) SetFixedSizeHints(w, h);
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    cairo_xlib_surface_set_size(mSurface, w, h);
    // The composed copy has the old size, so it is dropped before the next Compose.
    if (mCompose) { cairo_surface_destroy(mCompose); mCompose = nullptr; }
    XFlush(mDisplay);
  }

  void SetCursor(ECursor cursor, bool hidden) override {
    if (mDestroyed) return;
    // hidden shows the blank cursor whatever shape is asked for.
    Cursor c = hidden ? BlankCursor() : CursorFor(cursor);
    XDefineCursor(mDisplay, mWindow, c);
    XFlush(mDisplay);
  }

  // Also called when a tooltip goes, so the frame is composed again without it.
  void TooltipChanged() override { Compose(); }

  // The loops of RunModal and RunDialogProgram end on mDestroyed.
  void Close() override {
    // A second Close, or one after DestroyNotify, does nothing.
    if (mDestroyed) return;
    XErrorTrap trap(mDisplay); // the host may have destroyed it with its own window
    XDestroyWindow(mDisplay, mWindow);
    mDestroyed = true;
  }

  std::vector<int> RunMenu(IPopupMenu& menu, const IRECT& bounds) override {
    // path stays empty when the menu is dismissed.
    MenuOverlay o(mG, menu, bounds);
    RunModal(o);
    return o.path;
  }

  bool RunTextEntry(const IText& text, const IRECT& bounds, const std::string& proposed, std::string& out) override {
    TextOverlay o;
    o.style = text;
    o.field = bounds;
    o.value = proposed;
    RunModal(o);
    // Escape, or a loop ended by the window closing, leaves accepted false.
    if (!o.accepted) return false;
    out = o.value;
    return true;
  }

  bool RunFilePrompt(EFileAction action, const std::string& name, const std::string& dir, const std::string& ext,
                     std::string& out, std::string& outDir) override {
    if (!RunFileChooser(action, name, dir, ext, out)) return false;
    // The directory is everything before the last '/': "/home/u/a.wav" gives "/home/u"; a bare
    // name gives "".
    const auto slash = out.find_last_of('/');
    outDir = slash == std::string::npos ? std::string() : out.substr(0, slash);
    return true;
  }

  EMsgBoxResult RunMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type) override {
    MessageOverlay o;
    o.text = text;
    o.caption = caption;
    switch (type) {
      case kMB_OKCANCEL: o.buttons = {{"OK", kOK}, {"Cancel", kCANCEL}}; break;
      // Escape answers No for Yes/No, Abort for Abort/Retry/Ignore, OK for OK alone, and Cancel
      // otherwise.
      case kMB_YESNO: o.buttons = {{"Yes", kYES}, {"No", kNO}}; o.cancelAnswer = kNO; break;
      case kMB_YESNOCANCEL: o.buttons = {{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}}; break;
      case kMB_RETRYCANCEL: o.buttons = {{"Retry", kRETRY}, {"Cancel", kCANCEL}}; break;
      case kMB_ABORTRETRYIGNORE: o.buttons = {{"Abort", kABORT}, {"Retry", kRETRY}, {"Ignore", kIGNORE}}; o.cancelAnswer = kABORT; break;
      default: o.buttons = {{"OK", kOK}}; o.cancelAnswer = kOK; break;
    }
    // The box grows 20 px per caption line: one '\n' gives 2 lines and h = 140; it is 380 wide,
    // less on editors narrower than 400.
    int lines = 1;
    for (char c : caption) lines += c == '\n' ? 1 : 0;
    const float w = std::min(static_cast<float>(mG.Width()) - 20.f, 380.f), h = 100.f + 20.f * lines;
    o.box = mG.GetBounds().GetCentredInside(w, h);
    RunModal(o);
    // A box left without any answer returns cancelAnswer.
    return o.result == kNoResult ? o.cancelAnswer : o.result;
  }

private:
  // Tries a desktop dialog program first; only when none can be started does it ask in the window.
  bool RunFileChooser(EFileAction action, const std::string& name, const std::string& dir, const std::string& ext,
                      std::string& out) {
    std::string proposed = name;
    // A relative name is joined to dir: dir "/tmp" and name "a.txt" propose "/tmp/a.txt"; an
    // absolute name stays as it is.
    if (!dir.empty() && (name.empty() || name[0] != '/')) proposed = dir + "/" + name;
    int rc = -1;
    // A program that ran decides alone: rc 0 with a path is a choice, anything else (cancel,
    // window gone) is none, and the in-window field is not shown.
    if (RunDialogProgram(action, proposed, ext, out, rc)) return rc == 0 && !out.empty();
    // No desktop dialog program: ask for the path in the window.
    TextOverlay o;
    o.style = IText(14.f, kMenuText, DEFAULT_FONT, EAlign::Near, EVAlign::Middle);
    const float W = static_cast<float>(mG.Width()), H = static_cast<float>(mG.Height());
    o.field = IRECT(W * 0.1f, H * 0.5f - 12.f, W * 0.9f, H * 0.5f + 12.f);
    o.caption = std::string(action == EFileAction::Save ? "Save as" : "Open file") + (ext.empty() ? "" : " (*." + ext + ")") +
                ": type the path, Enter to accept, Escape to cancel";
    o.value = proposed;
    // Not selected, so typing extends the proposed path rather than replacing it.
    o.selected = false;
    RunModal(o);
    if (!o.accepted || o.value.empty()) return false;
    out = o.value;
    if (action == EFileAction::Save && !ext.empty()) {
      // A save adds the extension when the typed path lacks it: "take" with ext "wav" becomes
      // "take.wav".
      const std::string dotExt = "." + ext;
      if (out.size() < dotExt.size() || out.compare(out.size() - dotExt.size(), dotExt.size(), dotExt) != 0) out += dotExt;
    }
    return true;
  }

  void SetFixedSizeHints(int w, int h) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
  }

  Cursor CursorFor(ECursor c) {
    // Each shape is created once and kept until the destructor frees it.
    auto it = mCursors.find(static_cast<int>(c));
    if (it != mCursors.end()) return it->second;
    unsigned shape = XC_left_ptr;
    switch (c) {
      case ECursor::IBEAM: shape = XC_xterm; break;
      case ECursor::WAIT: case ECursor::APPSTARTING: shape = XC_watch; break;
      case ECursor::CROSS: shape = XC_crosshair; break;
      case ECursor::UPARROW: shape = XC_sb_up_arrow; break;
      case ECursor::SIZENWSE: shape = XC_bottom_right_corner; break;
      case ECursor::SIZENESW: shape = XC_bottom_left_corner; break;
      case ECursor::SIZEWE: shape = XC_sb_h_double_arrow; break;
      case ECursor::SIZENS: shape = XC_sb_v_double_arrow; break;
      case ECursor::SIZEALL: shape = XC_fleur; break;
      case ECursor::INO: shape = XC_X_cursor; break;
      case ECursor::HAND: shape = XC_hand2; break;
      case ECursor::HELP: shape = XC_question_arrow; break;
      default: break;
    }
    Cursor cur = XCreateFontCursor(mDisplay, shape);
    mCursors[static_cast<int>(c)] = cur;
    return cur;
  }

  Cursor BlankCursor() {
    if (!mBlankCursor) {
      // A 1×1 bitmap of zero bits serves as both source and mask; a mask with no bits set shows
      // nothing, so the cursor is invisible.
      static const char bits[1] = {0};
      Pixmap pm = XCreateBitmapFromData(mDisplay, mWindow, bits, 1, 1);
      XColor black{};
      mBlankCursor = XCreatePixmapCursor(mDisplay, pm, pm, &black, &black, 0, 0);
      XFreePixmap(mDisplay, pm);
    }
    return mBlankCursor;
  }

  static IMouseMod ModFor(unsigned state, unsigned button) {
    IMouseMod m;
    // Button 0 (motion, wheel) reads the held buttons from state; for a press or release the
    // button itself counts, since state holds the buttons as they were before the event.
    m.L = button == Button1 || (button == 0 && (state & Button1Mask));
    m.R = button == Button3 || (button == 0 && (state & Button3Mask));
    m.S = (state & ShiftMask) != 0;
    m.C = (state & ControlMask) != 0;
    // Mod1 is taken as Alt.
    m.A = (state & Mod1Mask) != 0;
    return m;
  }

  // Only the latest position of a run of motions matters; events after it keep their order.
  void SkipToLatestMotion(XEvent& e) {
    XEvent next;
    while (XPending(mDisplay) > 0) {
      XPeekEvent(mDisplay, &next);
      // Stops at the first event of another kind or window, so only consecutive motions merge and
      // all later events keep their order.
      if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
      XNextEvent(mDisplay, &e);
    }
  }

  // Handles events outside overlays, and the kinds that RunModal and RunDialogProgram pass on.
  void Dispatch(XEvent& e) {
    switch (e.type) {
      case Expose:
        // count tells how many Expose events of the series follow; presenting on the last paints
        // once for all of them.
        if (e.xexpose.count == 0) Present(mG.GetBounds());
        break;
      case ButtonPress: {
        const unsigned b = e.xbutton.button;
        const float x = static_cast<float>(e.xbutton.x), y = static_cast<float>(e.xbutton.y);
        // Buttons 4 and 5 are the wheel: one step up or down per press.
        if (b == Button4 || b == Button5) {
          mG.OnMouseWheel(x, y, ModFor(e.xbutton.state, 0), b == Button4 ? 1.f : -1.f);
          break;
        }
        // Middle and other buttons are ignored.
        if (b != Button1 && b != Button3) break;
        // A double click is the same button again within 400 ms and under 5 px away: presses at
        // (10,10) t=1000 and (12,11) t=1300 make one, and a third at t=1500 is a plain press
        // because mLastButton is then 0.
        const bool dbl = b == mLastButton && e.xbutton.time - mLastPressTime < 400 &&
                         std::abs(x - mLastPressX) < 5.f && std::abs(y - mLastPressY) < 5.f;
        mLastButton = dbl ? 0 : b; // a third click starts a new pair
        mLastPressTime = e.xbutton.time;
        mLastPressX = x;
        mLastPressY = y;
        if (dbl) mG.OnMouseDblClick(x, y, ModFor(e.xbutton.state, b));
        else mG.OnMouseDown(x, y, ModFor(e.xbutton.state, b));
        break;
      }
      case ButtonRelease:
        if (e.xbutton.button == Button1 || e.xbutton.button == Button3)
          mG.OnMouseUp(static_cast<float>(e.xbutton.x), static_cast<float>(e.xbutton.y), ModFor(e.xbutton.state, e.xbutton.button));
        break;
      case MotionNotify: {
        SkipToLatestMotion(e);
        const float x = static_cast<float>(e.xmotion.x), y = static_cast<float>(e.xmotion.y);
        // A held left or right button turns motion into a drag.
        if (e.xmotion.state & (Button1Mask | Button3Mask)) mG.OnMouseDrag(x, y, ModFor(e.xmotion.state, 0));
        else mG.OnMouseOver(x, y, ModFor(e.xmotion.state, 0));
        break;
      }
      case LeaveNotify:
        // While a button is held the drag goes on outside the window, so leaving is not a
        // mouse-out.
        if (!(e.xcrossing.state & (Button1Mask | Button3Mask))) mG.OnMouseOut();
        break;
      case ClientMessage:
        // Only the window manager's close request: the window stays until its owner acts on
        // ClosedByUser.
        if (static_cast<Atom>(e.xclient.message_type) == mWmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == mWmDelete)
          mClosedByUser = true;
        break;
      case DestroyNotify:
        // The window went, for example with a host's; this ends every loop that checks mDestroyed.
        if (e.xdestroywindow.window == mWindow) mDestroyed = true;
        break;
      default: break;
    }
  }

  // src is read in device pixels from (0,0); region is logical and scaled by the draw scale, so at
  // scale 2 the span 10..20 becomes 20..40.
  void Blit(cairo_surface_t* src, const IRECT& region) {
    cairo_surface_flush(src);
    cairo_t* cr = cairo_create(mSurface);
    const float s = mG.GetDrawScale();
    const IRECT d = region.GetScaled(s).GetPixelAligned();
    // SOURCE replaces the window's pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_rectangle(cr, d.L, d.T, d.W(), d.H());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mSurface);
    // Sends the copy to the server now rather than at the next event read.
    XFlush(mDisplay);
  }

  // The back buffer with the overlay and tooltip on top, then to the window in one copy.
  void Compose() {
    if (mDestroyed || !mSurface) return;
    // The overlay is drawn in place of any tooltip; mCompose is the surface ComposeFrame draws
    // into, kept between calls.
    mG.ComposeFrame(mCompose, [&]() {
      if (mOverlay) mOverlay->Draw(mG);
      else if (!mG.ShownTooltip().empty()) mG.DrawShownTooltip();
    });
    Blit(mCompose, mG.GetBounds());
  }

  // Runs its own event loop until the overlay is done or the window closes or goes; the caller's
  // loop does not run meanwhile.
  void RunModal(Overlay& o) {
    // Set first so that Present and TooltipChanged compose the overlay too while it runs.
    mOverlay = &o;
    {
      XErrorTrap trap(mDisplay); // focus fails harmlessly on an unmapped window
      // Keyboard focus to this window so that key presses reach the overlay.
      XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    }
    Compose();
    const float s = mG.GetDrawScale();
    while (!o.done && !mDestroyed && !mClosedByUser) {
      pollfd pfd{ConnectionNumber(mDisplay), POLLIN, 0};
      // Waits at most one frame interval, 1000 / 60 = 16 ms at 60 fps, so timers and animations
      // keep their pace when no events come.
      if (XPending(mDisplay) == 0) poll(&pfd, 1, 1000 / std::max(1, mG.FPS()));
      // Events after the one that finished the overlay stay queued for ProcessEvents.
      while (!o.done && XPending(mDisplay) > 0) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        switch (e.type) {
          case Expose: o.dirty = true; break;
          case ButtonPress:
            // Positions arrive in device pixels; dividing by the draw scale gives the overlay's
            // logical ones. Wheel and middle buttons are not passed on.
            if (e.xbutton.button == Button1 || e.xbutton.button == Button3) o.OnPress(e.xbutton.x / s, e.xbutton.y / s);
            break;
          case MotionNotify:
            SkipToLatestMotion(e);
            o.OnMotion(e.xmotion.x / s, e.xmotion.y / s);
            break;
          case KeyPress: {
            char buf[32] = {};
            KeySym ks = 0;
            const int n = XLookupString(&e.xkey, buf, sizeof buf - 1, &ks, nullptr);
            std::string text(buf, static_cast<size_t>(std::max(0, n)));
            // XLookupString gives Latin-1; the texts here are UTF-8.
            if (text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x80) {
              const unsigned char c = static_cast<unsigned char>(text[0]);
              // For example byte 0xE9 becomes C3 A9: 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 &
              // 0x3F) = 0xA9.
              text = std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            }
            o.OnKey(ks, text);
            break;
          }
          default: Dispatch(e); break; // close, destroy
        }
      }
      // Timers and frames are served here because the caller's loop is blocked in this one.
      mG.ServiceTimers();
      mG.OnFrame(); // animations keep running under the overlay
      if (o.dirty && !o.done) {
        o.dirty = false;
        Compose();
      }
    }
    mOverlay = nullptr;
    // Marks everything under the overlay for redraw, then composes the frame without it, since
    // mOverlay is already null.
    mG.SetAllControlsDirty();
    mG.OnFrame();
    Compose();
  }

  // Asks a dialog program to end (and makes it, after a second), then reaps it.
  static void EndProgram(pid_t pid) {
    // SIGTERM first, then waitpid is polled for about a second: 100 tries 10 ms apart.
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      // Non-zero means the program was reaped, or that there is nothing to wait for.
      if (waitpid(pid, nullptr, WNOHANG) != 0) return;
      usleep(10000);
    }
    // Forced end, then a blocking wait so no finished child is left unreaped.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // zenity or kdialog, started directly (no shell); false when neither exists.
  bool RunDialogProgram(EFileAction action, const std::string& proposed, const std::string& ext, std::string& out, int& rc) {
    std::vector<std::string> args;
    const std::string zenity = FindProgram("zenity");
    // kdialog is looked up only when zenity is missing, so zenity is preferred.
    const std::string kdialog = zenity.empty() ? FindProgram("kdialog") : "";
    if (!zenity.empty()) {
      args = {zenity, "--file-selection"};
      if (action == EFileAction::Save) { args.push_back("--save"); args.push_back("--confirm-overwrite"); }
      if (!proposed.empty()) args.push_back("--filename=" + proposed);
      if (!ext.empty()) args.push_back("--file-filter=*." + ext);
    } else if (!kdialog.empty()) {
      // kdialog takes the start path as a plain argument; "." stands for the current directory
      // when none is proposed.
      args = {kdialog, action == EFileAction::Save ? "--getsavefilename" : "--getopenfilename",
              proposed.empty() ? "." : proposed};
      if (!ext.empty()) args.push_back("*." + ext);
    } else {
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The program prints the chosen path on its standard output, which becomes the pipe's write
    // end; the child closes its copy of the read end.
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its copy of the write end, so read returns 0 once the program exits,
    // ending the loop below.
    close(fds[1]);
    if (err != 0) { close(fds[0]); return false; }
    std::string result;
    char buf[1024];
    bool windowGone = false;
    for (;;) {
      // Keep the editor painted while the dialog is up; its input waits.
      pollfd pfd[2] = {{fds[0], POLLIN, 0}, {ConnectionNumber(mDisplay), POLLIN, 0}};
      // Waits up to 50 ms for output or X events, so the editor keeps animating about 20 times a
      // second.
      poll(pfd, 2, 50);
      while (XPending(mDisplay) > 0) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        // Only exposure, destruction and close requests are handled; input meant for the editor is
        // read and dropped while the dialog is up.
        if (e.type == Expose || e.type == DestroyNotify || e.type == ClientMessage) Dispatch(e);
      }
      // The window went (with its host's, or closed): the dialog has nobody to answer.
      if (ClosedByUser()) {
        windowGone = true;
        break;
      }
      mG.OnFrame();
      if (pfd[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        // Output may come in pieces; reading goes on until end of file or an error.
        if (n > 0) { result.append(buf, static_cast<size_t>(n)); continue; }
        break;
      }
    }
    close(fds[0]);
    if (windowGone) {
      // rc -1 with true: the caller counts it as no choice and shows no in-window field.
      EndProgram(pid);
      rc = -1;
      return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status, or -1 when the program did not exit normally; RunFileChooser takes only 0
    // as a choice.
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    out = result;
    return true;
  }

  IGraphics& mG;
  Display* mDisplay;
  Window mParent = 0;
  Window mWindow = 0;
  bool mEmbedded = false;
  bool mClosedByUser = false;
  bool mDestroyed = false;
  Atom mWmProtocols = 0, mWmDelete = 0;
  cairo_surface_t* mSurface = nullptr;
  cairo_surface_t* mCompose = nullptr;
  std::map<int, Cursor> mCursors;
  Cursor mBlankCursor = 0;
  Overlay* mOverlay = nullptr;
  unsigned mLastButton = 0;
  Time mLastPressTime = 0;
  float mLastPressX = 0.f, mLastPressY = 0.f;
};

// No module handle on this platform; callers get null.
void* PlatformModule() { return nullptr; }

bool PlatformHasWindows() { return true; }

std::unique_ptr<IPlatformWindow> CreatePlatformWindow(IGraphics& g, void* pParent) {
  // Each window opens a connection of its own; its destructor closes it, also when construction
  // fails and w is discarded below.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  auto w = std::make_unique<X11Window>(g, d, pParent);
  if (!w->Valid()) return nullptr;
  return w;
}

} // namespace igraphics
} // namespace iplug
