#pragma once
// A host's two threads in a test: blocks processed on an audio thread of their own while the test's
// thread makes the user-interface calls beside them.
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace hostthreads {

// Runs render() on a thread of its own while this thread makes call() over and over (at least
// once) until the render is over; returns what render() returned.
template <class Render, class Call>
auto RenderBeside(Render render, Call call) -> decltype(render()) {
  std::atomic<bool> done{false};
  decltype(render()) result;
  std::thread audio([&] {
    result = render();
    done.store(true);
  });
  do {
    call();
    std::this_thread::yield();
  } while (!done.load());
  audio.join();
  return result;
}

// block(k) for k = 0, 1, 2 ... on a thread of its own, as fast as it returns, until destroyed.
class RunningBlocks {
public:
  explicit RunningBlocks(std::function<void(long)> block) : mBlock(std::move(block)), mThread([this] { Run(); }) {}
  ~RunningBlocks() {
    mStop.store(true);
    mThread.join();
  }
  RunningBlocks(const RunningBlocks&) = delete;
  RunningBlocks& operator=(const RunningBlocks&) = delete;

  // Returns once n more blocks have been processed after the call.
  void WaitBlocks(long n) const {
    const long until = mDone.load() + n;
    while (mDone.load() < until) std::this_thread::yield();
  }

private:
  void Run() {
    for (long k = 0; !mStop.load(); ++k) {
      mBlock(k);
      mDone.fetch_add(1);
    }
  }

  std::function<void(long)> mBlock;
  std::atomic<bool> mStop{false};
  std::atomic<long> mDone{0};
  std::thread mThread; // last: starts once the members it uses exist
};

} // namespace hostthreads
