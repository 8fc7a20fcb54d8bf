// Resting instances of our VST2 module, editor closed: after a latency change made on the audio
// thread, the host makes no further call, and the plug-in's timer alone must pass the news on,
// for every instance, while instances come and go on two host threads (on Linux all of them
// share one timer thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HostMessages.h"
#include "TestTempFiles.h"
#include "Vst2TestHost.h"
#include "Watchdog.h"
#if !defined(_WIN32)
#include "ProcessThreads.h"
#endif

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

using namespace testhost;

namespace {

constexpr int kOversample = 16;
constexpr float kOversampleNone = 0.f; // latency 0, from the default 4x (latency 5)

// The latency reports each instance made once its latency was 0: those of the change in the block.
std::mutex gReportsMutex;
std::map<vst2::AEffect*, int> gLatencyReports;

intptr_t CountingHost(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == vst2::audioMasterIOChanged && e && __atomic_load_n(&e->initialDelay, __ATOMIC_RELAXED) == 0) {
    std::lock_guard<std::mutex> lock(gReportsMutex);
    ++gLatencyReports[e];
  }
  return HostCallback(e, opcode, index, value, ptr, opt);
}

int LatencyReports(vst2::AEffect* e) {
  std::lock_guard<std::mutex> lock(gReportsMutex);
  return gLatencyReports[e];
}

int Latency(const Effect& fx) { return __atomic_load_n(&fx.e->initialDelay, __ATOMIC_RELAXED); }

// An instance opened, resumed and given a block in which its latency changes.
struct Resting {
  explicit Resting(vst2::EntryProc entry) : fx(entry(&CountingHost)) {
    if (!fx.e) return;
    fx.Start(48000.0, kFrames);
    fx.e->setParameter(fx.e, kOversample, kOversampleNone);
    reportsBefore = LatencyReports(fx.e);
    fx.Process(in, out, kFrames);
  }
  bool Reported() { return LatencyReports(fx.e) > reportsBefore; }

  static constexpr int kFrames = 512;
  Effect fx;
  std::vector<std::vector<float>> in{4, std::vector<float>(kFrames)};
  std::vector<std::vector<float>> out{2, std::vector<float>(kFrames)};
  int reportsBefore = 0;
};

using tohost::WaitFor;

TEST(Vst2IdleTimer, EveryRestingInstanceReportsItsLatencyChangeWhileOthersComeAndGo) {
  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  Log().Reset();
  constexpr int kThreads = 2, kRounds = 2, kInstances = 16;
  std::atomic<int> missing{0}, wrongLatency{0}, notCreated{0};
  auto host = [&] {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<std::unique_ptr<Resting>> plugs;
      for (int i = 0; i < kInstances; ++i) {
        plugs.push_back(std::make_unique<Resting>(module.Entry()));
        if (!plugs.back()->fx.e) {
          ++notCreated;
          plugs.pop_back();
        }
      }
      for (auto& p : plugs) {
        if (!WaitFor([&] { return p->Reported(); })) ++missing;
        if (Latency(p->fx) != 0) ++wrongLatency;
      }
      while (!plugs.empty()) plugs.pop_back(); // closed in reverse order of creation
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(host);
  for (auto& t : threads) t.join();
  EXPECT_EQ(notCreated.load(), 0);
  EXPECT_EQ(missing.load(), 0) << "instances whose latency change never reached the host";
  EXPECT_EQ(wrongLatency.load(), 0);
  EXPECT_EQ(Log().ioChangedOnAudioThread.load(), 0);
}

// A host that, hearing of one instance's latency change from its timer tick, has another of its
// threads close another instance and waits for that, then closes the reporting instance itself,
// all inside the callback. The timer holds no lock across a tick that a closing on another
// thread needs (on Windows the tick runs in the creating thread's message loop, elsewhere on the
// module's timer thread), and the instance released inside its own tick goes when the tick ends.
struct TickClosingHost {
  static inline std::atomic<vst2::AEffect*> reporter{nullptr};
  static inline std::atomic<bool> audioStopped{false}, closeOther{false}, otherClosed{false}, closed{false};
  static intptr_t Callback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == vst2::audioMasterIOChanged && e && e == reporter.load() &&
        __atomic_load_n(&e->initialDelay, __ATOMIC_RELAXED) == 0) {
      reporter = nullptr;
      while (!audioStopped.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      closeOther = true;
      while (!otherClosed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      e->dispatcher(e, vst2::effMainsChanged, 0, 0, nullptr, 0.f);
      e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
      closed = true;
    }
    return HostCallback(e, opcode, index, value, ptr, opt);
  }
};

TEST(Vst2IdleTimer, HostClosingInstancesOnTwoThreadsFromATimerTicksLatencyReportEnds) {
  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  const testwatch::Watchdog watchdog(std::chrono::seconds(30), "closing instances from a timer tick's latency report");
  std::thread other([&] {
    auto fx = std::make_unique<Effect>(module.Entry()); // its timer ticks on this thread on Windows
    fx->Start(48000.0, Resting::kFrames);
    while (!TickClosingHost::closeOther.load()) tohost::SleepPumping(2);
    fx.reset();
    TickClosingHost::otherClosed = true;
  });
  Effect fx(module.Entry()(&TickClosingHost::Callback));
  ASSERT_NE(fx.e, nullptr);
  fx.Start(48000.0, Resting::kFrames);
  TickClosingHost::reporter = fx.e;
  fx.e->setParameter(fx.e, kOversample, kOversampleNone);
  std::vector<std::vector<float>> in(4, std::vector<float>(Resting::kFrames)), out(2, std::vector<float>(Resting::kFrames));
  fx.Process(in, out, Resting::kFrames); // the news waits for the timer
  TickClosingHost::audioStopped = true;
  const bool closed = WaitFor([] { return TickClosingHost::closed.load(); }, 10000);
  TickClosingHost::reporter = nullptr;
  if (closed) fx.e = nullptr; // closed by the host's callback
  TickClosingHost::closeOther = true;
  other.join();
  EXPECT_TRUE(closed) << "the latency change never reached the host";
}

#if !defined(_WIN32)
using processthreads::ThreadsOfThisProcess;

// Hosts dlclose a module once its instances are gone: its timer thread must end with it, or it
// would run unmapped code. A copy of the module is loaded apart from the one the other tests
// keep, with its own timer thread.
TEST(Vst2IdleTimer, UnloadingTheModuleEndsItsTimerThread) {
  const std::filesystem::path copy = testfiles::TempPath("unload-vst2.so");
  std::filesystem::copy_file(TO_VST2_PLUGIN_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  const int before = ThreadsOfThisProcess();
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<vst2::EntryProc>(dlsym(library, "VSTPluginMain"));
  ASSERT_NE(entry, nullptr);
  {
    Resting plug(entry);
    ASSERT_NE(plug.fx.e, nullptr);
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1) << "the module's timer thread";
  }
  dlclose(library);
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  std::filesystem::remove(copy);
}
#endif

} // namespace
