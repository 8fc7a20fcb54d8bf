// The Windows side of the framework: the module handle the graphics load resources through, and
// the 20 ms timer, a Win32 timer of the thread that creates the instance. Its ticks arrive
// through that thread's message loop, as host windows' messages do, so OnTimerTick and the
// latency reports it makes run on the host's user-interface thread.
#include <windows.h>

#include <map>
#include <utility>
#include <mutex>
#include <stdexcept>

#include "IPlugAPIBase.h"

HINSTANCE gHINSTANCE = nullptr;

namespace iplug {

namespace {

// Thread timers carry no pointer of their own: their ids lead to the instances. An id is only
// unique on its thread (two threads' first timers may share one), so the owning thread is part
// of the key. The lock is held through a tick so that an instance stopped on another thread is
// never ticked after.
using TimerKey = std::pair<DWORD, UINT_PTR>;
std::recursive_mutex& TimerLock() {
  static std::recursive_mutex m;
  return m;
}
std::map<TimerKey, IPlugAPIBase*>& Timers() {
  static std::map<TimerKey, IPlugAPIBase*> t;
  return t;
}

void CALLBACK OnWinTimer(HWND, UINT, UINT_PTR id, DWORD) {
  std::lock_guard<std::recursive_mutex> lock(TimerLock());
  auto it = Timers().find(TimerKey(GetCurrentThreadId(), id));
  if (it == Timers().end()) {
    KillTimer(nullptr, id); // stopped from another thread: end it here, on its own thread
    return;
  }
  IPlugAPIBase& plug = *it->second;
  // The host may release the plug-in from inside the tick (it tells the host about latency):
  // it is deleted when the tick is over.
  const IEditorDelegate::EditorEventScope scope(plug);
  plug.HandleUITimer();
}

} // namespace

void IPlugAPIBase::StartTimer() {
  if (!mTimerArmed || mTimerId != 0) return;
  const UINT_PTR id = SetTimer(nullptr, 0, kTimerIntervalMs, OnWinTimer);
  if (id == 0) throw std::runtime_error("no timer");
  std::lock_guard<std::recursive_mutex> lock(TimerLock());
  mTimerThreadId = GetCurrentThreadId();
  Timers()[TimerKey(mTimerThreadId, id)] = this;
  mTimerId = id;
}

void IPlugAPIBase::StopTimer() {
  if (mTimerId == 0) return;
  std::lock_guard<std::recursive_mutex> lock(TimerLock());
  Timers().erase(TimerKey(mTimerThreadId, static_cast<UINT_PTR>(mTimerId)));
  // Only the owning thread can end a thread timer; elsewhere its next message ends it.
  if (GetCurrentThreadId() == mTimerThreadId) KillTimer(nullptr, static_cast<UINT_PTR>(mTimerId));
  mTimerId = 0;
}

} // namespace iplug
