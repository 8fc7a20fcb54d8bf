#include "IPlugAPIBase.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace iplug {

EHost LookUpHost(const char* hostName) {
  std::string name(hostName ? hostName : "");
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
  mTimerArmed = !info.mManualTimer;
}

IPlugAPIBase::~IPlugAPIBase() { StopTimer(); }

#if !defined(_WIN32) // the Windows timer lives in IPlugTimerWin.cpp
void IPlugAPIBase::StartTimer() {
  if (!mTimerArmed || mTimerThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mTimerWaitMutex);
    mStopTimer = false;
  }
  mTimerThread = std::thread([this] { TimerLoop(); });
}

void IPlugAPIBase::StopTimer() {
  {
    std::lock_guard<std::mutex> lock(mTimerWaitMutex);
    mStopTimer = true;
  }
  mTimerWake.notify_all();
  if (mTimerThread.joinable()) mTimerThread.join();
}

void IPlugAPIBase::TimerLoop() {
  std::unique_lock<std::mutex> lock(mTimerWaitMutex);
  auto next = std::chrono::steady_clock::now();
  while (!mStopTimer) {
    const auto interval = std::chrono::milliseconds(kTimerIntervalMs);
    next += interval;
    // Behind after a stall (a long tick, a starved thread, a suspended machine): resume the
    // pace from now instead of firing every missed tick back to back.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + interval;
    mTimerWake.wait_until(lock, next, [this] { return mStopTimer; });
    if (mStopTimer) break;
    if (mEditorDrivesTimer.load(std::memory_order_acquire)) continue;
    lock.unlock();
    HandleUITimer();
    lock.lock();
  }
}
#endif

void IPlugAPIBase::SetHost(const char* hostName, int /*version*/) {
  mHost = LookUpHost(hostName);
}

void IPlugAPIBase::InitialiseParams() {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, kReset, -1);
}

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
  InformHostOfParamChange(paramIdx, p->NormalizedValue());
  OnParamChange(paramIdx, kUI, -1);
  OnEditorParamChange(paramIdx, kUI);
}

void* IPlugAPIBase::OpenEditor(void* pParent) {
  std::lock_guard<std::recursive_mutex> lock(mUIMutex);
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
  std::lock_guard<std::recursive_mutex> lock(mUIMutex);
  CloseWindow();
  mEditorDrivesTimer.store(false, std::memory_order_release);
}

void IPlugAPIBase::DeliverPendingLatency() {
  if (!mLatencyReportPending.exchange(false, std::memory_order_acq_rel)) return;
  if (!InformHostOfLatencyChange()) mLatencyReportPending.store(true, std::memory_order_release);
}

void IPlugAPIBase::HandleUITimer() {
  std::lock_guard<std::recursive_mutex> lock(mUIMutex);
  if (TimerDeliversLatency()) DeliverPendingLatency();
  if (Editor()) {
    for (int i = 0; i < NParams(); ++i)
      if (mParamChangedByHost[static_cast<size_t>(i)].exchange(false, std::memory_order_acq_rel))
        SendParameterValueFromDelegate(i, GetParam(i)->NormalizedValue(), true);
  }
  OnTimerTick();
}

} // namespace iplug
