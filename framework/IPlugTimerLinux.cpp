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
  void Run();
  void TickRound(std::unique_lock<std::mutex>& lock);

  std::mutex mMutex;
  std::condition_variable mWake;      // an instance came, or the thread is to end
  std::condition_variable mTickEnded; // Remove waits here for its instance's tick
  std::vector<IPlugAPIBase*> mPlugs;
  size_t mNext = 0;                   // the next instance of the round under way
  IPlugAPIBase* mTicking = nullptr;   // ticked now, with the lock released
  std::thread mThread;
  std::thread::id mThreadId;          // kept after Shutdown, for a Remove from a last tick
  bool mQuit = false;
};

namespace {

alignas(TimerThread) unsigned char gTimerStorage[sizeof(TimerThread)];

// Ends the thread at dlclose or exit.
struct TimerThreadReaper {
  ~TimerThreadReaper() { TimerThread::Get().Shutdown(); }
} gTimerThreadReaper;

} // namespace

TimerThread& TimerThread::Get() {
  static TimerThread* const timer = new (gTimerStorage) TimerThread;
  return *timer;
}

void TimerThread::Add(IPlugAPIBase& plug) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mQuit) return;
  if (!mThread.joinable()) {
    mThread = std::thread([this] { Run(); });
    mThreadId = mThread.get_id();
  }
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

void TimerThread::Run() {
  const auto interval = std::chrono::milliseconds(IPlugAPIBase::kTimerIntervalMs);
  std::unique_lock<std::mutex> lock(mMutex);
  auto next = std::chrono::steady_clock::now();
  while (!mQuit) {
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
    TickRound(lock);
  }
}

// The lock is released during each tick: a tick calls the host, which may start or stop
// instances (this one among them) from inside it.
void TimerThread::TickRound(std::unique_lock<std::mutex>& lock) {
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
