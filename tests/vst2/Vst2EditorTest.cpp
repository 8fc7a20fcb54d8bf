// The editor of our .so in a host's X11 window: rectangle, opening as a child of the host's
// window, idle calls driving the timer, closing, the timer thread taking over again, and a host
// that closes the editor and the plug-in from inside a callback the editor makes (also in the
// AddressSanitizer build).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "CairoXlibLeak.h"
#include "Vst2TestHost.h"
#include "X11Press.h"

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

// The children of a window; the first one's id in *first when asked.
int ChildCount(Display* d, Window w, Window* first = nullptr) {
  XSync(d, False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return -1;
  if (first) *first = n > 0 ? children[0] : 0;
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

// A host that, when the plug-in begins a gesture (a click in its editor), closes the editor and
// the plug-in from inside that callback, as a host deleting the track does when a control
// surface is touched. It counts the gesture's begin and end.
struct ClosingHost {
  static inline std::atomic<int> begins{0}, ends{0};
  static inline bool armed = false, closed = false;
  static intptr_t Callback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == vst2::audioMasterEndEdit) ++ends;
    if (opcode != vst2::audioMasterBeginEdit) return HostCallback(e, opcode, index, value, ptr, opt);
    ++begins;
    if (armed && !closed) {
      closed = true;
      e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0.f);
      e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
    }
    return 1;
  }
};

// The click's handling and the idle call it came with end without touching the freed plug-in
// (a use after free fails the AddressSanitizer build), and the host hears the gesture end.
TEST(Vst2Editor, HostClosingEditorAndPluginWhenAClickBeginsAGestureIsSafe) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  Display* d = SharedDisplay();
  ASSERT_NE(d, nullptr);
  const HostWindow host(d, 800, 600);
  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  Effect fx(module.Entry()(&ClosingHost::Callback));
  ASSERT_NE(fx.e, nullptr);
  ASSERT_EQ(fx.Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(host.w)), 1);
  Window editor = 0;
  ASSERT_EQ(ChildCount(d, host.w, &editor), 1);
  for (int i = 0; i < 10; ++i) {
    fx.Dispatch(vst2::effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ClosingHost::armed = true;
  // A press on the "Feedback" switch, sent to the editor's window.
  ASSERT_TRUE(x11test::SendLeftPress(d, editor, 485, 432));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ClosingHost::closed && std::chrono::steady_clock::now() < end) {
    fx.Dispatch(vst2::effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ClosingHost::closed) << "the press did not reach the switch";
  fx.e = nullptr; // closed by the host's callback
  EXPECT_EQ(ClosingHost::begins.load(), 1);
  EXPECT_EQ(ClosingHost::ends.load(), 1) << "the host heard the gesture begin but never end";
  EXPECT_EQ(ChildCount(d, host.w), 0);
}

} // namespace
