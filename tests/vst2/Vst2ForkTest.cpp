// A host process that loads the module, keeps instances resting, and then forks workers (as batch
// renderers and Python's multiprocessing do on Linux). A child has only the thread that forked;
// its instances still get timer ticks: a latency change made on the audio thread reaches the
// host with no host call after it, the instance is released, and the child exits cleanly. The
// parent waits for each child with a deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Vst2TestHost.h"

// A child of a process with threads starts a thread of its own (the module's timer): allowed here.
// ThreadSanitizer still counts the parent's threads as running in the child, and glibc gives the
// child's new thread the parent's timer thread's id: joining it at exit is reported as a second
// thread with that id, so there the child leaves without its static destructors.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
constexpr bool kChildRunsExitHandlers = false;
#else
constexpr bool kChildRunsExitHandlers = true;
#endif

using namespace testhost;

namespace {

constexpr int kOversample = 16;
constexpr float kOversampleNone = 0.f; // latency 0, from the default 4x (latency 5)
constexpr int kFrames = 512;

std::atomic<int> gZeroLatencyReports{0};

intptr_t CountingHost(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == vst2::audioMasterIOChanged && e && __atomic_load_n(&e->initialDelay, __ATOMIC_RELAXED) == 0)
    ++gZeroLatencyReports;
  return HostCallback(e, opcode, index, value, ptr, opt);
}

// Opened, resumed, and given one block in which "Oversample" goes to "None".
std::unique_ptr<Effect> RestingInstance(vst2::EntryProc entry) {
  auto fx = std::make_unique<Effect>(entry(&CountingHost));
  if (!fx->e) return nullptr;
  fx->Start(48000.0, kFrames);
  fx->e->setParameter(fx->e, kOversample, kOversampleNone);
  std::vector<std::vector<float>> in(4, std::vector<float>(kFrames)), out(2, std::vector<float>(kFrames));
  fx->Process(in, out, kFrames);
  return fx;
}

// Waits without any call into the plug-in: only its timer can pass the news on.
bool ReportArrives(int before, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (gZeroLatencyReports.load() == before) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

enum ChildExit { kChildOk = 0, kChildNoInstance = 2, kChildNoReport = 3 };

// The child's work; exit() runs the module's static destructors, which end its timer thread.
[[noreturn]] void Child(vst2::EntryProc entry) {
  const auto start = std::chrono::steady_clock::now();
  const int before = gZeroLatencyReports.load();
  std::unique_ptr<Effect> fx = RestingInstance(entry);
  if (!fx) std::exit(kChildNoInstance);
  const bool reported = ReportArrives(before, std::chrono::seconds(2));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "child %d: latency report %s after %lld ms\n", static_cast<int>(getpid()),
               reported ? "heard" : "NOT heard", static_cast<long long>(ms.count()));
  fx.reset();
  const int code = reported ? kChildOk : kChildNoReport;
  if (!kChildRunsExitHandlers) _exit(code);
  std::exit(code);
}

// The child's exit status, or -1 when it has not ended within the deadline (it is killed).
int WaitForChild(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(Vst2Fork, ForkedChildrenTickTheirInstancesAndExitCleanly) {
  Module module(TO_VST2_PLUGIN_PATH);
  ASSERT_TRUE(module.Loaded()) << module.Error();
  // Resting instances keep the parent's timer thread busy with its lock, so that forks meet it
  // at any point of its round.
  struct Case {
    int restingInParent;
    int children;
  };
  for (const Case c : {Case{1, 3}, Case{32, 8}}) {
    SCOPED_TRACE(std::to_string(c.restingInParent) + " resting in the parent");
    std::vector<std::unique_ptr<Effect>> parentPlugs;
    for (int i = 0; i < c.restingInParent; ++i) {
      const int before = gZeroLatencyReports.load();
      parentPlugs.push_back(RestingInstance(module.Entry()));
      ASSERT_NE(parentPlugs.back(), nullptr);
      ASSERT_TRUE(ReportArrives(before, std::chrono::seconds(5))) << "the parent's own timer";
    }
    for (int i = 0; i < c.children; ++i) {
      std::fflush(nullptr);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) Child(module.Entry());
      EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(30)), kChildOk)
          << "child " << i << ": " << kChildNoReport << " is no latency report within 2 s, -1 a hang";
    }
  }
}

} // namespace
