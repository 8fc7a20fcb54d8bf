// The editor of our .so in a host's X11 window: rectangle, opening as a child of the host's
// window, idle calls driving the timer, closing, and the timer thread taking over again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Vst2TestHost.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

using namespace testhost;

namespace {

constexpr int kOversample = 16;

// One connection for the whole binary, opened with a few retries: a virtual X server resets
// when its last client leaves and refuses connections for a moment while it does.
Display* SharedDisplay() {
  static Display* display = [] {
    Display* d = nullptr;
    for (int attempt = 0; attempt < 20 && !d; ++attempt) {
      d = XOpenDisplay(nullptr);
      if (!d) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return d;
  }();
  return display;
}

int ChildCount(Display* d, Window w) {
  XSync(d, False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return -1;
  if (children) XFree(children);
  return static_cast<int>(n);
}

// The host's own top-level window, mapped, that the editor opens inside.
struct HostWindow {
  HostWindow(Display* display, unsigned width, unsigned height)
      : d(display), w(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0)) {
    XMapWindow(d, w);
    XSync(d, False);
  }
  ~HostWindow() {
    XDestroyWindow(d, w);
    XSync(d, False);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  Display* d;
  Window w;
};

// Waits until the host has heard of a latency change, calling `idle` meanwhile.
bool WaitForIOChanged(int before, const std::function<void()>& idle) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Log().ioChanged == before && std::chrono::steady_clock::now() < deadline) {
    idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Log().ioChanged > before;
}

TEST(Vst2Editor, OpensInTheHostWindowIdlesAndCloses) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  Display* d = SharedDisplay();
  ASSERT_NE(d, nullptr);
  const HostWindow host(d, 1000, 800);
  const Window parent = host.w;

  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  Log().Reset();
  {
    Effect fx(module.Entry());
    ASSERT_TRUE(fx.Has(vst2::effFlagsHasEditor));
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(fx.Dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 800);
    EXPECT_EQ(rect->bottom - rect->top, 600);

    // An "Oversample" change goes into effect with a block; the host hears of its latency
    // from a user-interface thread afterwards.
    fx.Start(48000.0, 256);
    std::vector<std::vector<float>> in(4, std::vector<float>(256, 0.f)), out(2, std::vector<float>(256));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(fx.Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
      EXPECT_EQ(ChildCount(d, parent), 1);
      // While the editor is open the host's idle calls carry the news.
      const int before = Log().ioChanged;
      fx.e->setParameter(fx.e, kOversample, round == 0 ? 0.25f : 0.f);
      fx.Process(in, out, 256);
      EXPECT_TRUE(WaitForIOChanged(before, [&] { EXPECT_EQ(fx.Dispatch(vst2::effEditIdle), 1); }));
      EXPECT_EQ(fx.Dispatch(vst2::effEditClose), 1);
      EXPECT_EQ(ChildCount(d, parent), 0);
    }
    // Closed again: the plug-in's own timer thread ticks without idle calls.
    const int before = Log().ioChanged;
    fx.e->setParameter(fx.e, kOversample, 1.f);
    fx.Process(in, out, 256);
    EXPECT_TRUE(WaitForIOChanged(before, [] {}));
    EXPECT_EQ(fx.Dispatch(vst2::effEditIdle), 0);
    EXPECT_EQ(Log().ioChangedOnAudioThread, 0);
  }
}

// A host may close the plug-in with its editor still open.
TEST(Vst2Editor, ClosingThePluginWithTheEditorOpenIsClean) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  Display* d = SharedDisplay();
  ASSERT_NE(d, nullptr);
  const HostWindow host(d, 900, 700);
  const Window parent = host.w;
  Module module(TO_VST2_PLUGIN_PATH);
  {
    Effect fx(module.Entry());
    ASSERT_EQ(fx.Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    fx.Dispatch(vst2::effEditIdle);
  }
  EXPECT_EQ(ChildCount(d, parent), 0);
}

} // namespace
