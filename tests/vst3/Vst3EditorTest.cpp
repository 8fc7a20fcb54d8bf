// The editor view embedded in a host window on X11, driven by the host's run loop; a host that
// closes the view and releases the plug-in from inside a callback the editor makes (also in the
// AddressSanitizer build).
#include "CairoXlibLeak.h"
#include "Vst3Fixture.h"
#include "Vst3Frame.h"
#include "X11Press.h"

#include <functional>

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success

using namespace vst3test;

namespace {

class Vst3Editor : public Vst3Host {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "display cannot be opened";
    Vst3Host::SetUp();
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, 0);
  }
  void TearDown() override {
    Vst3Host::TearDown();
    if (display) {
      if (parent) XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
  }
  Display* display = nullptr;
  Window parent = 0;
};

TEST_F(Vst3Editor, AttachedViewRunsFromTheHostRunLoopUntilRemoved) {
  Launch();
  IPlugView* view = inst.controller->createView("editor");
  ASSERT_NE(view, nullptr) << "the build has an editor: the view must exist";
  Frame frame(&runLoop);
  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(runLoop.timers.size(), 1u);
  EXPECT_EQ(runLoop.handlers.size(), 1u) << "the X11 connection is watched";
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  for (int i = 0; i < 10; ++i) {
    runLoop.Pump();
    for (auto* h : runLoop.handlers) h->onFDIsSet(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A latency change while the editor is open reaches the host from the editor's timer.
  ASSERT_EQ(SetParam(kOversampleId, 0.25), kResultOk);
  ASSERT_TRUE(WaitFor([&] {
    runLoop.Pump();
    return inst.processor->getLatencySamples() == 4u && handler.restarts.load() > 0;
  }));
  EXPECT_EQ(handler.restartFlags.load(), kLatencyChanged);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(runLoop.timers.empty());
  EXPECT_TRUE(runLoop.handlers.empty());
  // Opened again, as hosts do when the window is shown a second time.
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultOk);
  runLoop.Pump();
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(Vst3Editor, ViewWithoutAHostRunLoopRefusesToAttach) {
  Initialize();
  IPlugView* view = inst.controller->createView("editor");
  ASSERT_NE(view, nullptr) << "the build has an editor: the view must exist";
  Frame frame(nullptr);
  view->setFrame(&frame);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultFalse);
  view->release();
}

// Counts gestures; when armed, its beginEdit runs the host's reaction once.
class ReactingHandler : public ComponentHandler {
public:
  tresult beginEdit(ParamID) override {
    ++begins;
    if (auto react = std::move(onBegin)) react();
    return kResultOk;
  }
  tresult endEdit(ParamID) override {
    ++ends;
    return kResultOk;
  }
  std::function<void()> onBegin;
  int begins = 0, ends = 0;
};

// A click in the editor begins a gesture; the host reacts by closing the view and releasing the
// whole instance, as a host deleting the track does when a control surface is touched. The run
// loop's call that handled the click ends without touching the freed view or plug-in (a use
// after free fails the AddressSanitizer build), and the host hears the gesture end.
TEST_F(Vst3Editor, HostClosingTheViewAndReleasingThePluginWhenAClickBeginsAGestureIsSafe) {
  Initialize();
  ReactingHandler reacting;
  ASSERT_EQ(inst.controller->setComponentHandler(&reacting), kResultOk);
  IPlugView* view = inst.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  Frame frame(&runLoop);
  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultOk);
  for (int i = 0; i < 10; ++i) {
    runLoop.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Window root = 0, up = 0, *children = nullptr;
  unsigned int n = 0;
  ASSERT_TRUE(XQueryTree(display, parent, &root, &up, &children, &n));
  ASSERT_EQ(n, 1u);
  const Window editor = children[0];
  XFree(children);

  bool reacted = false;
  reacting.onBegin = [&] {
    view->removed();
    view->release();
    inst.component->terminate();
    initialized = false;
    for (FUnknown* i : {static_cast<FUnknown*>(inst.controller), static_cast<FUnknown*>(inst.processor),
                        static_cast<FUnknown*>(inst.component)})
      i->release();
    inst.controller = nullptr;
    inst.processor = nullptr;
    inst.component = nullptr;
    reacted = true;
  };
  // A press on the "Feedback" switch, sent to the editor's window.
  ASSERT_TRUE(x11test::SendLeftPress(display, editor, 485, 432));
  // The run loop's timer handles the editor's events, as hosts without a descriptor watch do.
  ASSERT_TRUE(WaitFor([&] {
    runLoop.Pump();
    return reacted;
  })) << "the press did not reach the switch";
  EXPECT_TRUE(runLoop.timers.empty());
  EXPECT_TRUE(runLoop.handlers.empty());
  EXPECT_EQ(reacting.begins, 1);
  EXPECT_EQ(reacting.ends, 1) << "the host heard the gesture begin but never end";
}

} // namespace
