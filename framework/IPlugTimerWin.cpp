// The Windows side of the framework: the module handle the graphics load resources through, and
// the 20 ms timer, a Win32 timer of the thread that creates the instance. Its ticks arrive
// through that thread's message loop, as host windows' messages do, so OnTimerTick and the
// latency reports it makes run on the host's user-interface thread.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "IPlugAPIBase.h"

HINSTANCE gHINSTANCE = nullptr;

namespace iplug {

namespace {

// Thread timers carry no pointer of their own: their ids lead to the instances. An id is only
// unique on its thread (two threads' first timers may share one), so the owning thread is part
// of the key. The lock is never held while an instance ticks (a tick calls the host, which may
// start or stop instances on this or another thread); the ticks under way are listed instead,
// so that StopTimer on another thread waits for a tick of its instance to end.
using TimerKey = std::pair<DWORD, UINT_PTR>;
struct TimerRegistry {
  std::mutex lock;
  std::condition_variable tickEnded;
  std::map<TimerKey, IPlugAPIBase*> timers;
  // Each tick under way: the instance and its thread. A nested message loop inside a tick (a
  // host's modal dialog) may tick the same instance again on that thread.
  std::vector<std::pair<const IPlugAPIBase*, DWORD>> ticking;
};

TimerRegistry& Registry() {
  static TimerRegistry r;
  return r;
}

void CALLBACK OnWinTimer(HWND, UINT, UINT_PTR id, DWORD) {
  TimerRegistry& r = Registry();
  const DWORD thread = GetCurrentThreadId();
  IPlugAPIBase* plug = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    const auto it = r.timers.find(TimerKey(thread, id));
    if (it == r.timers.end()) {
      KillTimer(nullptr, id); // stopped from another thread: end it here, on its own thread
      return;
    }
    plug = it->second;
    r.ticking.emplace_back(plug, thread);
  }
  {
    // The host may release the plug-in from inside the tick (it tells the host about latency):
    // it is deleted when the tick is over.
    const IEditorDelegate::EditorEventScope scope(*plug);
    plug->HandleUITimer();
  }
  // Only the address from here on: the instance may be gone.
  std::lock_guard<std::mutex> lock(r.lock);
  r.ticking.erase(std::find(r.ticking.begin(), r.ticking.end(), std::pair<const IPlugAPIBase*, DWORD>(plug, thread)));
  r.tickEnded.notify_all();
}

} // namespace

void IPlugAPIBase::StartTimer() {
  if (!mTimerArmed || mTimerId != 0) return;
  const UINT_PTR id = SetTimer(nullptr, 0, kTimerIntervalMs, OnWinTimer);
  if (id == 0) throw std::runtime_error("no timer");
  TimerRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.lock);
  mTimerThreadId = GetCurrentThreadId();
  r.timers[TimerKey(mTimerThreadId, id)] = this;
  mTimerId = id;
}

// A tick of this instance on another thread ends before this returns; one on this thread is
// the caller's own (a host releasing the plug-in inside it), and the object outlives it.
void IPlugAPIBase::StopTimer() {
  if (mTimerId == 0) return;
  TimerRegistry& r = Registry();
  const DWORD thread = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(r.lock);
  r.timers.erase(TimerKey(mTimerThreadId, static_cast<UINT_PTR>(mTimerId)));
  // Only the owning thread can end a thread timer; elsewhere its next message ends it.
  if (thread == mTimerThreadId) KillTimer(nullptr, static_cast<UINT_PTR>(mTimerId));
  mTimerId = 0;
  r.tickEnded.wait(lock, [&] {
    return std::none_of(r.ticking.begin(), r.ticking.end(),
                        [&](const auto& tick) { return tick.first == this && tick.second != thread; });
  });
}

} // namespace iplug
