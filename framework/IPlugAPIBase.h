#pragma once
// The API base every format wrapper derives from: the plug-in's identity and presets
// (IPluginBase), host identification, the parameter paths between host, plug-in and editor,
// and the 20 ms user-interface timer.
//
// Threads:
// - The timer calls OnTimerTick every 20 ms. On Linux: while the editor is closed, on the one
//   timer thread that the framework keeps for all instances of the module (it ticks them in
//   turn, IPlugTimerLinux.cpp), and from the host's user-interface loop (HandleUITimer, called
//   by the wrapper) while it is open. On Windows: always on the thread that started it (the
//   host's thread that created the instance), through that thread's message loop, like every
//   window message. OnTimerTick and the editor's share of a tick never overlap each other nor
//   an editor opening or closing (the editor lock).
// - No host call is made while the editor lock is held: a host may answer one (a latency
//   report, a gesture's end) by closing the editor and the plug-in, and the timer thread's next
//   tick of the instance must not wait for that lock. The timer thread itself only tries the
//   lock, and skips the instance for one interval when a host thread holds it.
// - SetParameterValueFromHost runs on the host's calling thread.
// - The editor paths run on the user-interface thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "IPluginBase.h"

namespace iplug {

// Hosts the framework tells apart by name. Only the values plug-ins compare with are fixed.
enum EHost {
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostAbletonLive = 6,
  kHostCubase = 8,
  kHostNuendo = 9,
  kHostBitwig = 15,
  kHostLogic = 21,
  kHostArdour = 24,
  kHostWaveLabElements = 30,
  kHostWaveLab = 31,
  kHostCarla = 40,
  kHostQTractor = 41,
};

// The host identifier for a host's product name (case-insensitive).
EHost LookUpHost(const char* hostName);

class IPlugAPIBase : public IPluginBase {
public:
  static constexpr int kTimerIntervalMs = 20;

  IPlugAPIBase(const Config& config, const InstanceInfo& info);
  ~IPlugAPIBase() override;

  // ---- Overridden by the plug-in -----------------------------------------------------------
  virtual void OnTimerTick() {}

  // ---- Host ------------------------------------------------------------------------------------
  int HostId() const { return mHost; }
  void SetHost(const char* hostName, int version);

  // What a host's "open"/"initialize" makes the wrapper do: every parameter through
  // OnParamChange once (source kReset), so the signal path follows the parameters.
  void InitialiseParams();

  // A host set a parameter (normalised): clamp and store it, OnParamChange on the calling
  // thread (source kHost), and queue it for the editor's next timer tick.
  void SetParameterValueFromHost(int paramIdx, double normalizedValue, int sampleOffset = -1);

  // ---- Wrapper hooks: how a format informs its host ------------------------------------------
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}
  // Tells the host that the latency changed (called by DeliverPendingLatency, never on the
  // audio thread). False when it cannot be told yet (no host interface): the news stays pending.
  virtual bool InformHostOfLatencyChange() { return true; }
  // Whether the timer ticks pass pending latency news on; a format whose host offers a loop of
  // its own for that (VST3 on Linux) says no.
  virtual bool TimerDeliversLatency() { return true; }

  // ---- Latency news for the host ------------------------------------------------------------
  // A format's SetLatency (any thread, the audio thread too) queues the news; the host hears it
  // from DeliverPendingLatency: the next timer tick, or earlier where the format may call its
  // host (outside the audio thread, and outside host calls the news could re-enter). Called
  // while this thread holds an editor lock (from OnTimerTick, say), it leaves the news pending
  // for the tick to send once the lock is released. News the host could not take yet (no host
  // interface) stays pending too.
  void QueueLatencyReport() { mLatencyReportPending.store(true, std::memory_order_release); }
  void DeliverPendingLatency();

  // ---- Editor paths ----------------------------------------------------------------------------
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }

  // Opens / closes the editor for a wrapper (UI thread). While it is open and
  // EditorDrivesTimer() is true the wrapper must call HandleUITimer from the host's
  // user-interface loop every 20 ms. No window (nullptr) means nothing is left open.
  // A gesture the editor has under way ends for the host first, outside the editor lock: the
  // host may close the editor or release the plug-in in there, so the wrapper holds an
  // EditorEventScope across the call and touches nothing of its own after it that the release
  // would have freed.
  void* OpenEditor(void* pParent);
  void CloseEditor();

  // One timer tick: pending latency news reaches the host, then, under the editor lock, host
  // parameter changes reach the editor and OnTimerTick runs; news queued in there goes out once
  // the lock is released. With no editor and no news it does next to nothing. The host may
  // release the plug-in when it hears the news: the caller holds an EditorEventScope.
  void HandleUITimer();

  // The timer ticks once the plug-in object is complete and stops before it is destroyed: the
  // format entry calls StartTimer right after creating the instance and StopTimer right before
  // deleting it, so that no tick reaches a half-built or half-destroyed object. Without
  // InstanceInfo::mManualTimer the constructor arms it; StartTimer is then the moment it begins
  // to tick. On Linux both may come from any thread, the timer's own too: StopTimer waits for
  // a tick of this instance under way on another thread, and returns at once when called from
  // inside the instance's own tick (a host releasing the plug-in there), so the object must
  // then go through DestroyWhenIdle, which deletes it when the tick is over.
  void StartTimer();
  void StopTimer();
#if defined(_WIN32)
  bool TimerThreadRunning() const { return mTimerId != 0; }
  // The message-loop timer ticks on the UI thread whether the editor is open or not.
  static constexpr bool EditorDrivesTimer() { return false; }
#else
  // Whether the module's timer thread ticks this instance (between StartTimer and StopTimer).
  bool TimerThreadRunning() const { return mTimerRegistered.load(std::memory_order_acquire); }
  static constexpr bool EditorDrivesTimer() { return true; }
#endif

private:
#if !defined(_WIN32)
  friend class TimerThread; // IPlugTimerLinux.cpp: registers instances, skips those an open editor ticks
  // The module timer thread's tick: as HandleUITimer, but it never waits for the editor lock
  // (a host thread may hold it while it waits for this very tick) and leaves an instance alone
  // whose open editor drives its ticks.
  void TickFromTimerThread();
#endif
  // The editor lock, with this thread marked as holding one (DeliverPendingLatency waits).
  class UILock;
  // Under the editor lock: host parameter changes to the editor, then OnTimerTick.
  void TickEditor();
  // Pending news to the host where the timer carries it.
  void DeliverTimerLatency() {
    if (mLatencyReportPending.load(std::memory_order_acquire) && TimerDeliversLatency()) DeliverPendingLatency();
  }
  // Editor locks this thread holds, of any instance: no latency news leaves meanwhile.
  static inline thread_local int tUILocksHeld = 0;

  EHost mHost = kHostUninit;

  std::unique_ptr<std::atomic<bool>[]> mParamChangedByHost;

  std::recursive_mutex mUIMutex; // orders timer ticks against editor opening and closing
  // Beside the mutex: an idle tick reads only these and the delegate's first bytes, so 128
  // resting instances cost two cache lines each per tick.
  std::atomic<bool> mLatencyReportPending{false};
  bool mTimerArmed = false;
  std::atomic<bool> mEditorDrivesTimer{false};
#if defined(_WIN32)
  uintptr_t mTimerId = 0;          // the Win32 timer of the creating thread (IPlugTimerWin.cpp)
  unsigned long mTimerThreadId = 0; // that thread: timer ids are unique only per thread
#else
  std::atomic<bool> mTimerRegistered{false};
#endif
};

} // namespace iplug
