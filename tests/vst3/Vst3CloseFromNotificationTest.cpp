// A host that closes the view and then terminates and releases the component when it hears of
// a latency change (restartComponent(kLatencyChanged)) during its run loop's timer call, while
// blocks run on its audio thread with "Oversample" changing: the view removed and released, a
// pause of 0 or 30 ms, the audio stopped, processing and activation ended, terminate, and every
// interface released, all inside the callback. The host gives no run loop at initialize, so the
// view's tick carries the news. A watchdog turns a hang into a failure.
#include "CairoXlibLeak.h"
#include "Vst3Fixture.h"
#include "Vst3Frame.h"
#include "Watchdog.h"

#include <atomic>
#include <string>

#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success

using namespace vst3test;

namespace {

// Runs the host's reaction once, for a latency restart on the host's thread inside its run loop.
class ClosingHandler : public ComponentHandler {
public:
  tresult restartComponent(int32 flags) override {
    if ((flags & kLatencyChanged) && std::this_thread::get_id() == uiThread && inRunLoop.load() && react) {
      auto close = std::move(react);
      react = nullptr;
      close();
    }
    return ComponentHandler::restartComponent(flags);
  }
  std::thread::id uiThread;
  std::atomic<bool> inRunLoop{false};
  std::function<void()> react;
};

class Vst3CloseFromNotification : public Vst3FactoryTest {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (int attempt = 0; attempt < 20 && !display; ++attempt) {
      display = XOpenDisplay(nullptr);
      if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!display) GTEST_SKIP() << "display cannot be opened";
    Vst3FactoryTest::SetUp();
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, 0);
  }
  void TearDown() override {
    Vst3FactoryTest::TearDown();
    if (!display) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }

  // One host session up to the callback's closing; false when no latency restart came inside
  // the run loop in time (the host then closes as usual).
  bool OneRun(int pauseMs) {
    Instance inst = Instance::Create(factory);
    if (!inst.Valid()) return false;
    HostApplication app("Test Host"); // no run loop: the view's tick tells the host
    RunLoop runLoop;
    ClosingHandler handler;
    handler.uiThread = std::this_thread::get_id();
    inst.component->initialize(&app);
    inst.controller->setComponentHandler(&handler);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    inst.processor->setupProcessing(&setup);
    inst.component->setActive(1);
    inst.processor->setProcessing(1);
    IPlugView* view = inst.controller->createView("editor");
    Frame frame(&runLoop);
    if (!view) return false;
    view->setFrame(&frame);
    if (view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID") != kResultOk) {
      view->release();
      return false;
    }

    std::atomic<bool> stopAudio{false};
    IAudioProcessor* processor = inst.processor;
    // One block per run-loop call, processed while the host's thread is inside it, with
    // "Oversample" between "None" and "2x" (latency 0 and 4).
    std::thread audio([&] {
      Buffers<float> buffers(256);
      for (long k = 0;; ++k) {
        while (!handler.inRunLoop.load() && !stopAudio.load()) std::this_thread::yield();
        if (stopAudio.load()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // while the editor draws
        ParamChanges changes;
        changes.Add(kOversampleId, 0, k % 2 ? 0.0 : 0.25);
        ProcessData data = buffers.Data(&changes);
        processor->process(&data);
        while (handler.inRunLoop.load() && !stopAudio.load()) std::this_thread::yield();
      }
    });
    auto stop = [&] {
      stopAudio = true;
      audio.join();
      inst.processor->setProcessing(0);
      inst.component->setActive(0);
    };
    bool closed = false;
    handler.react = [&] {
      view->removed();
      view->release();
      if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      stop();
      inst.component->terminate();
      inst = Instance(); // every interface released
      closed = true;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Window root = 0, up = 0, *children = nullptr, editor = 0;
    unsigned int n = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &n) && n > 0) editor = children[0];
    if (children) XFree(children);
    while (!closed && std::chrono::steady_clock::now() < end) {
      // Past the timer's interval since the opening or the last call: each call ticks the timer.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      // The editor's whole window to draw again: the call lasts a while.
      if (editor) XClearArea(display, editor, 0, 0, 0, 0, 1);
      XSync(display, 0);
      handler.inRunLoop = true;
      runLoop.Pump();
      handler.inRunLoop = false;
    }
    if (closed) return true;
    handler.react = nullptr;
    view->removed();
    view->release();
    stop();
    inst.component->terminate();
    return false;
  }

  Display* display = nullptr;
  Window parent = 0;
};

TEST_F(Vst3CloseFromNotification, HostClosingViewAndPluginWhenItHearsOfALatencyChangeInItsRunLoopEnds) {
  struct Case {
    int pauseMs; // between closing the view and the rest
    int runs;
  };
  for (const Case c : {Case{0, 12}, Case{30, 6}}) {
    for (int i = 0; i < c.runs; ++i) {
      SCOPED_TRACE("pause " + std::to_string(c.pauseMs) + " ms, run " + std::to_string(i));
      const testwatch::Watchdog watchdog(std::chrono::seconds(30), "closing from the latency restart (pause " +
                                                                       std::to_string(c.pauseMs) + " ms, run " +
                                                                       std::to_string(i) + ")");
      EXPECT_TRUE(OneRun(c.pauseMs)) << "no latency restart reached the host inside its run loop";
    }
  }
}

} // namespace
