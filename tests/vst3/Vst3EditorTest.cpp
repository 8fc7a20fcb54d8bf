// The editor view embedded in a host window on X11, driven by the host's run loop.
#include "Vst3Fixture.h"

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success

using namespace vst3test;

namespace {

class Frame : public HostObject<IPlugFrame> {
public:
  explicit Frame(RunLoop* runLoop) : mRunLoop(runLoop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IPlugFrame)) { *obj = static_cast<IPlugFrame*>(this); return kResultOk; }
    if (mRunLoop && UidEquals(iid, iid::IRunLoop)) { *obj = mRunLoop; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult resizeView(IPlugView*, ViewRect* r) override { last = *r; ++resizes; return kResultOk; }
  ViewRect last{};
  int resizes = 0;

private:
  RunLoop* mRunLoop;
};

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

} // namespace
