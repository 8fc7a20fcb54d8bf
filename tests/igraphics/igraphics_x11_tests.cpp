// The X11 back end under a virtual X server: real pointer and key events sent with xdotool reach
// the controls, menus and text entry drawn in the window work, the window shows exactly what the
// headless back end renders, and an embedded window survives its host's teardown order.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "IControls.h"
#include "TestDelegate.h"
#include "TestTempFiles.h"

// Xlib last: it defines macros (Bool, Status) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace gfxtest;

namespace {

// Returns true only when DISPLAY is set and non-empty; SetUp skips every test otherwise.
bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// command -v exits with status 0 only when xdotool is found on PATH. All output is discarded.
bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Runs the editor's loop for up to ms, or until done() holds.
bool Pump(IGraphics& g, int ms, const std::function<bool()>& done = nullptr) {
  // done is checked after each OnIdle. After the deadline, one more OnIdle and a final check let
  // an event that arrives late still count. Without done, Pump always returns true.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    g.OnIdle();
    if (done && done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g.OnIdle();
  return done ? done() : true;
}

// xdotool's --window option takes the window id as a decimal string.
std::string Win(IGraphics& g) { return std::to_string(g.WindowId()); }

// Returns the raw std::system status; the tests treat 0 as success.
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// The xdotool coordinates below aim inside these rectangles: (100,150) for the knob, (250,100) for
// the toggle and (400,60) for the button.
const IRECT kKnobRect(40, 40, 160, 200);
const IRECT kToggleRect(200, 40, 300, 120);
const IRECT kButtonRect(340, 40, 460, 80);

void Layout(IGraphics* g, TestDelegate& dlg, std::vector<std::pair<std::string, int>>* choices) {
  g->RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
  g->RegisterFont("text", "TitilliumWeb-Regular.ttf");
  g->SetBackgroundPanel(IPattern(IColor(255, 48, 48, 48)));
  const IVStyle style = DEFAULT_STYLE.WithShadowOffsets(0, 5).WithShadowBlur(10).WithColor(kSH, COLOR_BLACK)
                          .WithLabelText(IText(20.f, COLOR_MID_GRAY, "text", EAlign::Center, EVAlign::Middle));
  // The knob is the first control added after the background, so GetControl(1) in the tooltip test
  // refers to it.
  auto* knob = new IVKnobControl(kKnobRect, kGain, "Gain", style, true, false, -135.f, 135.f, 0.f, EDirection::Vertical, 4.0, 0.f);
  g->AddControl(knob);
  knob->SetPointerThickness(6.f);
  g->AddControl(new IVToggleControl(kToggleRect, kSwitch, "RMS", style, "OFF", "ON"));
  g->AddControl(new IVButtonControl(kButtonRect, [g, choices](IControl* c) {
    ClickSplashAction(c);
    IPopupMenu menu;
    // The completion records the root title and the chosen index. The menu test expects ("sub", 1)
    // after choosing "b" inside the submenu.
    menu.SetCompletion([choices](IPopupMenu* m) { if (choices) choices->push_back({m->GetRootTitle(), m->ChosenIndex()}); });
    menu.AppendItem("First");
    auto* sub = new IPopupMenu("sub");
    sub->AppendItem("a");
    sub->AppendItem("b");
    menu.AppendItem("More", sub);
    g->ShowPopupMenu(c, menu, c->GetRECT(), -1);
  }, "LOAD", style));
  g->SetCornerResizer(new ICornerResizerControl(g->GetBounds(), 20.f), EUIResizerMode::Scale, false);
  (void)dlg;
}

} // namespace

class IGraphicsX11 : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool missing";
    // The factories capture this, so the editor is built from them only when a test calls
    // OpenWindow. TearDown closes whatever window is open.
    dlg.mCreateGraphics = [this]() { return new IGraphics(dlg, 800, 600, 60, 1.f); };
    dlg.mBuildLayout = [this](IGraphics* g) { Layout(g, dlg, &choices); };
  }
  void TearDown() override { dlg.CloseWindow(); }
  TestDelegate dlg;
  std::vector<std::pair<std::string, int>> choices;
};

TEST_F(IGraphicsX11, PointerEventsChangeControlValuesAndTheWindowMatchesTheHeadlessPicture) {
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  IGraphics& g = *dlg.Editor();
  ASSERT_TRUE(g.HasWindow());
  // A non-negative descriptor means the editor holds a live connection to the X server.
  ASSERT_GE(g.ConnectionFd(), 0);
  Pump(g, 300);

  // Drag the knob up by half its height: +1/8 at gearing 4.
  const double before = dlg.GetParam(kGain)->NormalizedValue();
  const std::string w = Win(g);
  // The drag goes from y=150 to y=70, 80 pixels or half of the knob's 160-pixel height. At gearing
  // 4, that is 0.5/4=0.125 of the range.
  ASSERT_EQ(Sh("xdotool mousemove --window " + w + " 100 150 mousedown 1 sleep 0.1 mousemove --window " + w +
               " 100 110 sleep 0.1 mousemove --window " + w + " 100 70 sleep 0.1 mouseup 1"), 0);
  // The wait ends only when the knob has released its capture, so the value has settled before the
  // exact check.
  Pump(g, 2000, [&] { return g.GetCapturedControl() == nullptr && dlg.GetParam(kGain)->NormalizedValue() > before + 0.1; });
  EXPECT_NEAR(dlg.GetParam(kGain)->NormalizedValue(), before + 0.125, 0.02);

  // Click the toggle.
  ASSERT_EQ(Sh("xdotool mousemove --window " + Win(g) + " 250 100 click 1"), 0);
  ASSERT_TRUE(Pump(g, 2000, [&] { return dlg.GetParam(kSwitch)->Value() >= 0.5; }));

  // Move the pointer away and let every animation end, then compare with a headless editor in the
  // same state.
  Sh("xdotool mousemove --window " + Win(g) + " 700 500");
  Pump(g, 400);
  // Marking every control dirty forces a full repaint, so the window's pixels reflect the final
  // state rather than leftovers from animations.
  g.SetAllControlsDirty();
  Pump(g, 100);

  TestDelegate twin;
  // The twin gets the same parameter values before it opens, so its layout is built in the same
  // state as the window.
  twin.GetParam(kGain)->Set(dlg.GetParam(kGain)->Value());
  twin.GetParam(kSwitch)->Set(dlg.GetParam(kSwitch)->Value());
  twin.mCreateGraphics = [&twin]() { return new IGraphics(twin, 800, 600, 60, 1.f); };
  twin.mBuildLayout = [&twin](IGraphics* hg) { Layout(hg, twin, nullptr); };
  IGraphics* headless = twin.OpenHeadless();
  const std::string png = testfiles::TempPath("igraphics_x11_twin.png").string();
  ASSERT_TRUE(headless->WritePNG(png.c_str()));
  cairo_surface_t* ref = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(ref), CAIRO_STATUS_SUCCESS);
  std::remove(png.c_str());

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XImage* img = XGetImage(d, static_cast<Window>(g.WindowId()), 0, 0, 800, 600, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  const unsigned char* data = cairo_image_surface_get_data(ref);
  const int stride = cairo_image_surface_get_stride(ref);
  long bad = 0;
  int worst = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const unsigned long px = XGetPixel(img, x, y);
      // The reference is cairo ARGB32 read as a native word. Both pixels are compared on the same
      // bit positions: 16-23 for red, 8-15 for green and 0-7 for blue.
      const uint32_t rp = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const int dr = std::abs(static_cast<int>((px >> 16) & 0xff) - static_cast<int>((rp >> 16) & 0xff));
      const int dg = std::abs(static_cast<int>((px >> 8) & 0xff) - static_cast<int>((rp >> 8) & 0xff));
      const int db = std::abs(static_cast<int>(px & 0xff) - static_cast<int>(rp & 0xff));
      const int m = std::max(dr, std::max(dg, db));
      worst = std::max(worst, m);
      // A pixel counts as bad when any channel differs by more than 3.
      if (m > 3) ++bad;
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  cairo_surface_destroy(ref);
  // The limit is 480 pixels, 0.1 percent of the window.
  EXPECT_LT(bad, 800 * 600 / 1000) << "worst channel difference " << worst;
  twin.CloseWindow();
}

TEST_F(IGraphicsX11, MenuAndValueEntryAreDrawnAndAnsweredInTheWindow) {
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  IGraphics& g = *dlg.Editor();
  Pump(g, 200);
  // Press the button, then (while the modal menu runs) hover "More" and choose "b".
  const std::string w = Win(g);
  // itemY0 = 80+4+10 = 94, so "More" is aimed at (370,114). The moves of 60 to the right and 20
  // down land on the submenu's second item, index 1.
  const float itemY0 = kButtonRect.B + 4.f + 10.f;
  const std::string more = std::to_string(static_cast<int>(kButtonRect.L + 30)) + " " + std::to_string(static_cast<int>(itemY0 + 20));
  // The trailing & returns control at once, so Pump can run the editor's loop while the menu waits
  // for the pointer.
  Sh("(xdotool mousemove --window " + w + " 400 60 click 1; sleep 0.8; xdotool mousemove --window " + w + " " + more +
      "; sleep 0.3; xdotool mousemove_relative 60 0; sleep 0.3; xdotool mousemove_relative 0 20 click 1) >/dev/null 2>&1 &");
  ASSERT_TRUE(Pump(g, 5000, [&] { return !choices.empty(); }));
  EXPECT_EQ(choices[0].first, "sub");
  EXPECT_EQ(choices[0].second, 1);

  // Click the knob's value text, type a value, Enter.
  Sh("(xdotool mousemove --window " + w + " 100 192 click 1; sleep 0.8; xdotool type 7.5; xdotool key Return) >/dev/null 2>&1 &");
  // The typed text "7.5" must give the exact value 7.5, not an approximate one.
  ASSERT_TRUE(Pump(g, 5000, [&] { return dlg.GetParam(kGain)->Value() == 7.5; }));
}

TEST_F(IGraphicsX11, EmbeddedWindowIsAChildOfTheHostWindowAndSurvivesTheHostClosingFirst) {
  Display* host = XOpenDisplay(nullptr);
  ASSERT_NE(host, nullptr);
  const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 900, 700, 0, 0, 0);
  XMapWindow(host, parent);
  XSync(host, False);
  void* view = dlg.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
  ASSERT_NE(view, nullptr);
  Window root = 0, par = 0, *children = nullptr;
  unsigned n = 0;
  // The view handle is the editor's X window; its parent must be the host's window.
  XQueryTree(host, static_cast<Window>(reinterpret_cast<uintptr_t>(view)), &root, &par, &children, &n);
  if (children) XFree(children);
  EXPECT_EQ(par, parent);
  Pump(*dlg.Editor(), 100);
  // The host destroys its window before closing the editor.
  XDestroyWindow(host, parent);
  XSync(host, False);
  // Pumping after the destroy lets the editor process the host's teardown before CloseWindow runs.
  Pump(*dlg.Editor(), 100);
  dlg.CloseWindow();
  EXPECT_EQ(dlg.Editor(), nullptr);
  XCloseDisplay(host);
  // A stale parent id gives no editor rather than an error.
  EXPECT_EQ(dlg.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), nullptr);
  EXPECT_EQ(dlg.Editor(), nullptr);
}

TEST_F(IGraphicsX11, RescalingResizesTheWindowAndHoveringShowsTheTooltip) {
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  IGraphics& g = *dlg.Editor();
  g.GetControl(1)->SetTooltip("Set the input level");
  g.SetTooltipsEnabled(true);
  Pump(g, 100);
  g.Resize(800, 600, 0.5f);
  Pump(g, 200);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(d, static_cast<Window>(g.WindowId()), &wa));
  // At scale 0.5, the 800x600 logical size gives a 400x300 window.
  EXPECT_EQ(wa.width, 400);
  EXPECT_EQ(wa.height, 300);
  XCloseDisplay(d);
  // The knob sits at logical (40..160, 40..200): window (20..80, 20..100) at half scale.
  Sh("xdotool mousemove --window " + Win(g) + " 50 60");
  ASSERT_TRUE(Pump(g, 3000, [&] { return g.ShownTooltip() == "Set the input level"; }));
  // (390,290) maps to logical (780,580), away from the knob, so the tooltip must clear.
  Sh("xdotool mousemove --window " + Win(g) + " 390 290");
  ASSERT_TRUE(Pump(g, 2000, [&] { return g.ShownTooltip().empty(); }));
}
