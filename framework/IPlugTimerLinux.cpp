// The Linux side of the 20 ms timer: one thread ticks every instance of the module in turn, so
// that resting instances cost one wake-up per interval between them, not a thread each.
//
// Lifetime: the thread starts with the first instance and then stays. While no instance is
// registered it waits on its condition variable without a timeout, so an unused module costs
// nothing. Hosts unload modules with dlclose, which runs the module's static destructors: one of
// them ends and joins the thread there (or at exit), so no code of the module runs once it is
// unmapped. Ending the thread with the last instance instead would mean a thread for every
// instance a host scans, and no join when that instance is released inside its own tick.
//
// The registry itself is never destroyed: a host may end instances from static destructors of
// its own that run after the module's, and StopTimer must still work then.
//
// Fork: a child process (a batch renderer's worker, Python's multiprocessing) has only the
// thread that forked, but a copy of the registry that names the parent's timer thread. Fork
// handlers hold the registry's lock across the fork, outside a tick, and give the child a
// registry of its own: a new lock and condition variables, no thread of the parent's, and a
// timer thread of its own for the instances it has.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "IPlugAPIBase.h"

namespace iplug {

class TimerThread {
public:
  static TimerThread& Get();

  // Does nothing once the module is being unloaded: the instance then gets no ticks.
  void Add(IPlugAPIBase& plug);
  // Waits for a tick of the instance under way on another thread; never for one on this thread.
  void Remove(IPlugAPIBase& plug);
  void Shutdown();

private:
  void StartThread();
  void Run(unsigned generation);
  void TickRound(std::unique_lock<std::mutex>& lock, unsigned generation);
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();

  std::mutex mMutex;
  std::condition_variable mWake;      // an instance came, or the thread is to end
  std::condition_variable mTickEnded; // Remove waits here for its instance's tick
  std::vector<IPlugAPIBase*> mPlugs;
  size_t mNext = 0;                   // the next instance of the round under way
  IPlugAPIBase* mTicking = nullptr;   // ticked now, with the lock released
  std::thread mThread;
  std::thread::id mThreadId;          // kept after Shutdown, for a Remove from a last tick
  bool mQuit = false;
  unsigned mGeneration = 0;           // a new one in a forked child: rounds copied there end
};

namespace {

alignas(TimerThread) unsigned char gTimerStorage[sizeof(TimerThread)];

// Ends the thread at dlclose or exit.
struct TimerThreadReaper {
  ~TimerThreadReaper() { TimerThread::Get().Shutdown(); }
} gTimerThreadReaper;

} // namespace

TimerThread& TimerThread::Get() {
  static TimerThread* const timer = [] {
    auto* t = new (gTimerStorage) TimerThread;
    // Removed with the module at dlclose (glibc keys the handlers with the module).
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    return t;
  }();
  return *timer;
}

// With the lock held.
void TimerThread::StartThread() {
  const unsigned generation = mGeneration;
  mThread = std::thread([this, generation] { Run(generation); });
  mThreadId = mThread.get_id();
}

void TimerThread::Add(IPlugAPIBase& plug) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mQuit) return;
  if (!mThread.joinable()) StartThread();
  mPlugs.push_back(&plug);
  // Set before the lock goes: the first tick may release the instance, and nothing may touch
  // it after that.
  plug.mTimerRegistered.store(true, std::memory_order_release);
  if (mPlugs.size() == 1) mWake.notify_one(); // it was waiting without a timeout
}

void TimerThread::Remove(IPlugAPIBase& plug) {
  std::unique_lock<std::mutex> lock(mMutex);
  const auto it = std::find(mPlugs.begin(), mPlugs.end(), &plug);
  if (it != mPlugs.end()) {
    const size_t at = static_cast<size_t>(it - mPlugs.begin());
    mPlugs.erase(it);
    if (at < mNext) --mNext; // the round goes on with the instance that followed it
  }
  if (std::this_thread::get_id() == mThreadId) return; // inside a tick: the caller's own, or none of its
  mTickEnded.wait(lock, [&] { return mTicking != &plug; });
}

void TimerThread::Shutdown() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mQuit = true;
    thread = std::move(mThread);
  }
  mWake.notify_all();
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach(); // the process exits from inside a tick
  else
    thread.join();
  std::lock_guard<std::mutex> lock(mMutex);
  if (mPlugs.empty()) std::vector<IPlugAPIBase*>().swap(mPlugs); // its memory goes before the module
}

// A tick cut off by the fork would leave the child what it held; one on this thread (a fork
// from inside a tick) goes on in the child, which has no other.
void TimerThread::BeforeFork() {
  TimerThread& timer = Get();
  std::unique_lock<std::mutex> lock(timer.mMutex);
  if (std::this_thread::get_id() != timer.mThreadId)
    timer.mTickEnded.wait(lock, [&] { return timer.mTicking == nullptr; });
  lock.release(); // held across the fork
}

void TimerThread::AfterForkInParent() { Get().mMutex.unlock(); }

// Only the forking thread lives on here. The lock and the condition variables are made anew in
// place: a glibc condition variable copied with the parent's waiters counted may block. The
// parent's thread object is forgotten, neither joined nor detached: no such thread exists here.
void TimerThread::AfterForkInChild() {
  TimerThread& timer = Get();
  new (&timer.mMutex) std::mutex;
  new (&timer.mWake) std::condition_variable;
  new (&timer.mTickEnded) std::condition_variable;
  new (&timer.mThread) std::thread;
  timer.mThreadId = std::thread::id();
  timer.mTicking = nullptr;
  ++timer.mGeneration;
  if (timer.mPlugs.empty() || timer.mQuit) return; // the next Add starts the thread
  try {
    timer.StartThread();
  } catch (...) {
    // No thread to be had now: the next Add tries again.
  }
}

void TimerThread::Run(unsigned generation) {
  const auto interval = std::chrono::milliseconds(IPlugAPIBase::kTimerIntervalMs);
  std::unique_lock<std::mutex> lock(mMutex);
  auto next = std::chrono::steady_clock::now();
  while (!mQuit && mGeneration == generation) {
    if (mPlugs.empty()) {
      mWake.wait(lock, [this] { return mQuit || !mPlugs.empty(); });
      next = std::chrono::steady_clock::now();
      continue;
    }
    next += interval;
    // Behind after a stall (a long tick, a starved thread, a suspended machine): resume the
    // pace from now instead of firing every missed tick back to back.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + interval;
    if (mWake.wait_until(lock, next, [this] { return mQuit; })) break;
    TickRound(lock, generation);
  }
}

// The lock is released during each tick: a tick calls the host, which may start or stop
// instances (this one among them) from inside it.
void TimerThread::TickRound(std::unique_lock<std::mutex>& lock, unsigned generation) {
  // The two cache lines a resting instance's tick reads, asked for all at once: their misses
  // overlap instead of following one another through the round.
  for (IPlugAPIBase* plug : mPlugs) {
    __builtin_prefetch(static_cast<IEditorDelegate*>(plug));
    __builtin_prefetch(&plug->mEditorDrivesTimer);
  }
  for (mNext = 0; mNext < mPlugs.size() && !mQuit;) {
    IPlugAPIBase* plug = mPlugs[mNext++];
    if (plug->mEditorDrivesTimer.load(std::memory_order_acquire)) continue;
    mTicking = plug;
    lock.unlock();
    {
      // Released by the host inside the tick, the plug-in is deleted when the tick is over.
      const IEditorDelegate::EditorEventScope scope(*plug);
      plug->TickFromTimerThread();
    }
    lock.lock();
    if (mGeneration != generation) return; // forked inside the tick: the child's own thread ticks
    mTicking = nullptr;
    mTickEnded.notify_all();
  }
}

void IPlugAPIBase::StartTimer() {
  if (!mTimerArmed || mTimerRegistered.load(std::memory_order_relaxed)) return;
  TimerThread::Get().Add(*this);
}

// Even when already stopped, Remove waits for a tick of this instance under way: the destructor
// must not outrun one.
void IPlugAPIBase::StopTimer() {
  if (!mTimerArmed) return;
  mTimerRegistered.store(false, std::memory_order_release);
  TimerThread::Get().Remove(*this);
}

} // namespace iplug
