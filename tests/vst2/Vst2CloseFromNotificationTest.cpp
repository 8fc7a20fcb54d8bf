// A host that closes the editor and then the plug-in when it hears of a latency change during an
// editor idle call (effEditIdle), while blocks run on its audio thread with "Oversample"
// changing, one during each idle call: effEditClose, a pause of 0 or 30 ms, the audio stopped, effMainsChanged(0),
// effClose, all inside the callback. The plug-in holds no lock of its own across the report,
// so the module's timer thread, which takes the instance over once the editor is closed, never
// waits for the host's thread while effClose waits for that thread's tick. A watchdog turns a
// hang into a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CairoXlibLeak.h"
#include "Vst2TestHost.h"
#include "Watchdog.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

using namespace testhost;

namespace {

constexpr int kOversample = 16;
constexpr int kFrames = 256;

// One run of the host: the plug-in, its audio thread, and where the host's thread is.
struct HostRun {
  vst2::AEffect* e = nullptr;
  std::thread::id uiThread;
  std::atomic<bool> inIdle{false};
  std::atomic<bool> stopAudio{false};
  std::thread audio;
  int pauseMs = 0;
  bool closed = false; // by the callback (host thread only)
};

std::atomic<HostRun*> gRun{nullptr};

// One block per idle call, processed while the host's thread is inside that call, with
// "Oversample" between "None" and "2x" (latency 0 and 4): the news of the change comes in the
// middle of the call, after what the call sends first and before the plug-in's timer tick in it.
void PlayAudio(HostRun& run) {
  std::vector<std::vector<float>> in(4, std::vector<float>(kFrames)), out(2, std::vector<float>(kFrames));
  std::vector<float*> ip, op;
  for (auto& c : in) ip.push_back(c.data());
  for (auto& c : out) op.push_back(c.data());
  for (long k = 0;; ++k) {
    while (!run.inIdle.load() && !run.stopAudio.load()) std::this_thread::yield();
    if (run.stopAudio.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200)); // past the news the call sends first
    run.e->setParameter(run.e, kOversample, k % 2 ? 0.f : 0.25f);
    InAudioCall() = true;
    run.e->processReplacing(run.e, ip.data(), op.data(), kFrames);
    InAudioCall() = false;
    while (run.inIdle.load() && !run.stopAudio.load()) std::this_thread::yield();
  }
}

void CloseFromCallback(HostRun& run) {
  vst2::AEffect* e = run.e;
  e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0.f);
  if (run.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(run.pauseMs));
  run.stopAudio = true;
  run.audio.join();
  e->dispatcher(e, vst2::effStopProcess, 0, 0, nullptr, 0.f);
  e->dispatcher(e, vst2::effMainsChanged, 0, 0, nullptr, 0.f);
  e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
  run.closed = true;
}

intptr_t ClosingHost(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  HostRun* run = gRun.load();
  // Only the first report that comes inside an idle call, on the host's own thread.
  if (opcode == vst2::audioMasterIOChanged && run && std::this_thread::get_id() == run->uiThread &&
      run->inIdle.load() && !run->closed && run->audio.joinable())
    CloseFromCallback(*run);
  return HostCallback(e, opcode, index, value, ptr, opt);
}

class Vst2CloseFromNotification : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A virtual X server refuses connections for a moment while it resets.
    for (int attempt = 0; attempt < 20 && !display; ++attempt) {
      display = XOpenDisplay(nullptr);
      if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(display, nullptr);
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
  }
  void TearDown() override {
    if (!display) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }

  // Opens, starts and shows the plug-in, plays audio beside it and idles the editor until the
  // callback has closed everything. False when no report came during an idle call in time (the
  // host then closes as usual).
  bool OneRun(Module& module, int pauseMs) {
    HostRun run;
    run.pauseMs = pauseMs;
    run.uiThread = std::this_thread::get_id();
    Effect fx(module.Entry()(&ClosingHost));
    if (!fx.e) return false;
    run.e = fx.e;
    fx.Start(48000.0, kFrames);
    if (fx.Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) != 1) return false;
    Window root = 0, up = 0, *children = nullptr, editor = 0;
    unsigned int n = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &n) && n > 0) editor = children[0];
    if (children) XFree(children);
    gRun = &run;
    run.audio = std::thread([&run] { PlayAudio(run); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!run.closed && std::chrono::steady_clock::now() < end) {
      // Past the timer's interval since the opening or the last call: each call ticks the timer.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      // The editor's whole window to draw again: the idle call lasts a while.
      if (editor) XClearArea(display, editor, 0, 0, 0, 0, True);
      XSync(display, False);
      run.inIdle = true;
      run.e->dispatcher(run.e, vst2::effEditIdle, 0, 0, nullptr, 0.f);
      run.inIdle = false;
    }
    gRun = nullptr;
    if (run.closed) {
      fx.e = nullptr; // closed by the host's callback
      return true;
    }
    run.stopAudio = true;
    run.audio.join();
    fx.Dispatch(vst2::effEditClose);
    return false;
  }

  Display* display = nullptr;
  Window parent = 0;
};

TEST_F(Vst2CloseFromNotification, HostClosingEditorAndPluginWhenItHearsOfALatencyChangeDuringAnIdleCallEnds) {
  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  struct Case {
    int pauseMs; // between effEditClose and the rest
    int runs;
  };
  for (const Case c : {Case{0, 12}, Case{30, 6}}) {
    for (int i = 0; i < c.runs; ++i) {
      SCOPED_TRACE("pause " + std::to_string(c.pauseMs) + " ms, run " + std::to_string(i));
      const testwatch::Watchdog watchdog(std::chrono::seconds(30), "closing from the latency report (pause " +
                                                                       std::to_string(c.pauseMs) + " ms, run " +
                                                                       std::to_string(i) + ")");
      EXPECT_TRUE(OneRun(module, c.pauseMs)) << "no latency report reached the host during an idle call";
    }
  }
}

} // namespace
