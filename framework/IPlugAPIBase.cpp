#include "IPlugAPIBase.h"

#include <algorithm>
#include <cctype>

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
  // Asked only when there is news: a wrapper's answer may take a lock of its own.
  if (mLatencyReportPending.load(std::memory_order_acquire) && TimerDeliversLatency()) DeliverPendingLatency();
  if (Editor()) {
    for (int i = 0; i < NParams(); ++i)
      if (mParamChangedByHost[static_cast<size_t>(i)].exchange(false, std::memory_order_acq_rel))
        SendParameterValueFromDelegate(i, GetParam(i)->NormalizedValue(), true);
  }
  OnTimerTick();
}

} // namespace iplug
