/*
 * Implements host identification, the parameter paths, and the timer-tick and editor open/close
 * steps of the API base. Host parameter changes are stored at once and flagged per parameter.
 * TickEditor forwards flagged values to the editor and then calls OnTimerTick; it runs under the
 * editor lock from HandleUITimer or, off Windows, from TickFromTimerThread. Latency news leaves
 * through DeliverPendingLatency only when the current thread holds no editor lock, so each tick
 * tries it both before and after its locked part.
 */
#include "IPlugAPIBase.h"

#include <algorithm>
#include <cctype>

namespace iplug {

// Matches substrings of the lower-cased name in a fixed order, and the first match wins; a null or
// empty name gives kHostUnknown. Example: "WaveLab Elements" becomes "wavelab elements", which
// also contains "wavelab", so the longer name is tested first.
EHost LookUpHost(const char* hostName) {
  std::string name(hostName ? hostName : "");
  // Passing each byte as unsigned char keeps tolower defined for bytes above 127.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
  if (name.empty()) return kHostUnknown;
  if (has("reaper")) return kHostReaper;
  if (has("live")) return kHostAbletonLive;
  if (has("cubase")) return kHostCubase;
  if (has("nuendo")) return kHostNuendo;
  if (has("bitwig")) return kHostBitwig;
  if (has("logic")) return kHostLogic;
  if (has("ardour")) return kHostArdour;
  if (has("wavelab elements")) return kHostWaveLabElements;
  if (has("wavelab")) return kHostWaveLab;
  if (has("carla")) return kHostCarla;
  if (has("qtractor")) return kHostQTractor;
  return kHostUnknown;
}

IPlugAPIBase::IPlugAPIBase(const Config& config, const InstanceInfo& info)
    : IPluginBase(config.nParams, config.nPresets),
      mParamChangedByHost(new std::atomic<bool>[static_cast<size_t>(std::max(config.nParams, 1))]) {
  SetConfig(config);
  for (int i = 0; i < config.nParams; ++i) mParamChangedByHost[static_cast<size_t>(i)] = false;
  // A manual timer leaves the instance unarmed, so the framework never ticks it.
  mTimerArmed = !info.mManualTimer;
}

IPlugAPIBase::~IPlugAPIBase() { StopTimer(); }

void IPlugAPIBase::SetHost(const char* hostName, int /*version*/) {
  mHost = LookUpHost(hostName);
}

void IPlugAPIBase::InitialiseParams() {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, kReset, -1);
}

// Out-of-range indices are ignored. The flag is set last, with release ordering, so the tick that
// clears it sees the stored value. Several host changes before one tick reach the editor once,
// with the latest value.
void IPlugAPIBase::SetParameterValueFromHost(int paramIdx, double normalizedValue, int sampleOffset) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  IParam* p = GetParam(paramIdx);
  p->Set(p->ValueFromNormalized(normalizedValue));
  OnParamChange(paramIdx, kHost, sampleOffset);
  mParamChangedByHost[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  IParam* p = GetParam(paramIdx);
  p->SetNormalized(normalizedValue);
  // The host receives the value read back after SetNormalized, not the raw argument.
  InformHostOfParamChange(paramIdx, p->NormalizedValue());
  OnParamChange(paramIdx, kUI, -1);
  OnEditorParamChange(paramIdx, kUI);
}

// The blocking form always owns the lock, while the try form owns it only when try_lock succeeds.
// Only an owned lock counts in tUILocksHeld and is unlocked.
class IPlugAPIBase::UILock {
public:
  explicit UILock(IPlugAPIBase& plug) : mPlug(plug), mLocked(true) {
    plug.mUIMutex.lock();
    ++tUILocksHeld;
  }
  UILock(IPlugAPIBase& plug, std::try_to_lock_t) : mPlug(plug), mLocked(plug.mUIMutex.try_lock()) {
    if (mLocked) ++tUILocksHeld;
  }
  ~UILock() {
    if (!mLocked) return;
    --tUILocksHeld;
    mPlug.mUIMutex.unlock();
  }
  UILock(const UILock&) = delete;
  UILock& operator=(const UILock&) = delete;
  bool Locked() const { return mLocked; }

private:
  IPlugAPIBase& mPlug;
  const bool mLocked;
};

void* IPlugAPIBase::OpenEditor(void* pParent) {
  EndEditorGesture(); // of an editor still open, which the opening replaces
  const UILock lock(*this);
  // Set while the lock is held, so a timer-thread tick, which reads it under the same lock, either
  // runs before the opening or sees that the editor now drives the ticks.
  mEditorDrivesTimer.store(EditorDrivesTimer(), std::memory_order_release);
  void* view = OpenWindow(pParent);
  // No window came up: nothing is left open, and the timer thread goes on ticking.
  if (!view) {
    CloseWindow();
    mEditorDrivesTimer.store(false, std::memory_order_release);
  }
  return view;
}

void IPlugAPIBase::CloseEditor() {
  EndEditorGesture();
  const UILock lock(*this);
  CloseWindow();
  mEditorDrivesTimer.store(false, std::memory_order_release);
}

void IPlugAPIBase::DeliverPendingLatency() {
  // The cheap load skips the idle case; a thread inside any editor lock leaves the news for its
  // tick to send after unlocking.
  if (!mLatencyReportPending.load(std::memory_order_acquire) || tUILocksHeld > 0) return;
  // The exchange lets only one of two racing threads report the same news.
  if (!mLatencyReportPending.exchange(false, std::memory_order_acq_rel)) return;
  // A host that cannot be told yet gets the news put back for the next try.
  if (!InformHostOfLatencyChange()) mLatencyReportPending.store(true, std::memory_order_release);
}

void IPlugAPIBase::TickEditor() {
  if (Editor()) {
    // exchange clears each flag as it reads it, so a change arriving mid-loop is sent either now
    // or on the next tick.
    for (int i = 0; i < NParams(); ++i)
      if (mParamChangedByHost[static_cast<size_t>(i)].exchange(false, std::memory_order_acq_rel))
        SendParameterValueFromDelegate(i, GetParam(i)->NormalizedValue(), true);
  }
  OnTimerTick();
}

// Asked about latency only when there is news: a wrapper's answer may take a lock of its own.
void IPlugAPIBase::HandleUITimer() {
  DeliverTimerLatency();
  {
    const UILock lock(*this);
    TickEditor();
  }
  // This second call sends news that OnTimerTick queued while the lock kept DeliverPendingLatency
  // from acting.
  DeliverTimerLatency();
}

#if !defined(_WIN32)
void IPlugAPIBase::TickFromTimerThread() {
  DeliverTimerLatency();
  {
    const UILock lock(*this, std::try_to_lock);
    // Held by a host thread (an editor opening, closing or ticking): the next interval will do.
    // The editor may have opened since the timer thread looked: its ticks come from the host.
    if (!lock.Locked() || mEditorDrivesTimer.load(std::memory_order_relaxed)) return;
    TickEditor();
  }
  DeliverTimerLatency();
}
#endif

} // namespace iplug
