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

// block(k) for k = 0, 1, 2 ... on an audio thread of its own while block(k) returns true. Before
// block(at) that thread waits while this one makes call(): a host's call beside a running stream,
// at a block boundary known to the test. With at = -1, no call.
template <class Block, class Call>
void BlocksWithACallBefore(int at, Block block, Call call) {
  std::atomic<int> stage{0}; // 1: the audio thread waits before block `at`; 2: the call was made
  std::thread audio([&] {
    for (int k = 0;; ++k) {
      if (k == at) {
        stage.store(1);
        while (stage.load() != 2) std::this_thread::yield();
      }
      if (!block(k)) break;
    }
    stage.store(3); // done: also when there were fewer blocks than `at`
  });
  if (at >= 0) {
    int now = 0;
    while ((now = stage.load()) != 1 && now != 3) std::this_thread::yield();
    if (now == 1) {
      call();
      stage.store(2);
    }
  }
  audio.join();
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
