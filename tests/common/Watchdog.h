#pragma once
// Turns a hang into a test failure: a test whose fault is a deadlock (a host closing a plug-in
// from inside one of its callbacks) arms a watchdog for what it does; when the deadline passes
// first, the process says what hung and exits with a failure, so that CI does not stay stuck.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testwatch {

class Watchdog {
public:
  Watchdog(std::chrono::milliseconds deadline, std::string what)
      : mWhat(std::move(what)), mThread([this, deadline] { Watch(deadline); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDone = true;
    }
    mEnded.notify_all();
    mThread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  void Watch(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mEnded.wait_for(lock, deadline, [this] { return mDone; })) return;
    std::fprintf(stderr, "watchdog: %s did not end within %lld ms: it hangs\n", mWhat.c_str(),
                 static_cast<long long>(deadline.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::string mWhat;
  std::mutex mMutex;
  std::condition_variable mEnded;
  bool mDone = false;
  std::thread mThread; // last: starts once the members it uses exist
};

} // namespace testwatch
