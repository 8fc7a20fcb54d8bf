#pragma once
// The VST3 wrapper: one object that is the host's component (IComponent), audio processor
// (IAudioProcessor) and edit controller (IEditController) at once, around the plug-in.
//
// Threads (as VST3 hosts call):
// - Everything but process() and possibly setProcessing() runs on the host's UI thread.
// - process() runs on the host's audio thread: it takes no lock, allocates nothing and never
//   calls the host. Parameter changes from the host arrive here, one value per parameter and
//   block (the last point of each queue), and reach the plug-in through OnParamChange.
// - setupProcessing, setActive and setProcessing(false) reset the signal chain
//   (OnProcessingReset); hosts may send setProcessing from their audio thread, outside a
//   process call. Calls that repeat the current state (setActive(true) on an active component,
//   as some hosts send on a project reload, or setProcessing twice) change nothing, so they are
//   safe beside running blocks.
// - activateBus on an active component (the format orders it before activation; some hosts
//   send it while processing) is accepted: the new layout is taken by the next process() call,
//   with the reset an activation makes, on the audio thread and without allocating. setupProcessing
//   and setBusArrangements while active are refused.
// - SetLatency may be called from any thread; the latency holds at once. The host is told with
//   restartComponent(kLatencyChanged) from its own UI thread when it offers a Linux run loop
//   (through the initialize context or the factory's host context) or while the editor is open
//   (its view runs on the frame's run loop); otherwise from the plug-in's next timer tick.
//   Never from the audio thread nor from inside another host call.
// - The controller keeps its own normalised values (getParamNormalized): host calls of
//   setParamNormalized change only those; the processor hears host changes through process().
//   Editor edits, process changes, restored states and the plug-in's own preset changes update
//   both.
//
// Lifetime: the format entry creates the object with one reference and calls StartTimer();
// the last release() stops the timer and deletes the object (inside a nested loop of its editor,
// a prompt, when that returns: IEditorDelegate::DestroyWhenIdle).
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "Vst3Abi.h"

namespace iplug {

class IPlugVST3View;

namespace vst3detail {
// IComponent and IEditController both have getState/setState with the same signature but a
// different meaning; these layers give each its own name.
class ComponentSide : public vst3::IComponent {
public:
  vst3::tresult setState(vst3::IBStream* state) final { return ComponentSetState(state); }
  vst3::tresult getState(vst3::IBStream* state) final { return ComponentGetState(state); }
  virtual vst3::tresult ComponentSetState(vst3::IBStream* state) = 0;
  virtual vst3::tresult ComponentGetState(vst3::IBStream* state) = 0;
};

class ControllerSide : public vst3::IEditController {
public:
  vst3::tresult setState(vst3::IBStream* state) final { return ControllerSetState(state); }
  vst3::tresult getState(vst3::IBStream* state) final { return ControllerGetState(state); }
  virtual vst3::tresult ControllerSetState(vst3::IBStream* state) = 0;
  virtual vst3::tresult ControllerGetState(vst3::IBStream* state) = 0;
};

// A run-loop timer handler that forwards to a function of its owner; its lifetime is the
// owner's, so its reference count is nominal.
class RunLoopTimer : public vst3::ITimerHandler {
public:
  explicit RunLoopTimer(void (*fn)(void*), void* owner) : mFn(fn), mOwner(owner) {}
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  void onTimer() override { mFn(mOwner); }

private:
  void (*mFn)(void*);
  void* mOwner;
};
} // namespace vst3detail

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public vst3detail::ComponentSide,
                  public vst3::IAudioProcessor,
                  public vst3detail::ControllerSide,
                  public vst3::IEditController2,
                  public vst3::IConnectionPoint,
                  public vst3::IProcessContextRequirements {
public:
  static constexpr vst3::ParamID kBypassParamId = 0x10000;
  // Largest state a host may hand us; hosts' streams beyond it are not read further.
  static constexpr int kMaxStateBytes = 1 << 20;
  // Longest latency the bypass path can delay by (samples).
  static constexpr int kBypassDelayCapacity = 1 << 12;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // Module-wide host context from IPluginFactory3::setHostContext (UI thread, Linux); instances
  // look for the host's run loop there when their own initialize context has none. A reference
  // is kept until it is replaced (nullptr lets it go).
  static void SetModuleHostContext(vst3::FUnknown* context);

  // ---- FUnknown --------------------------------------------------------------------------------
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  // ---- IPluginBase (component and controller alike) ------------------------------------------------
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // ---- IComponent ----------------------------------------------------------------------------------
  vst3::tresult getControllerClassId(char* classId) override;
  vst3::tresult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index, vst3::BusInfo* bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index, vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  vst3::tresult ComponentSetState(vst3::IBStream* state) override;
  vst3::tresult ComponentGetState(vst3::IBStream* state) override;

  // ---- IAudioProcessor -----------------------------------------------------------------------------
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index, vst3::SpeakerArrangement* arr) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup* setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData* data) override;
  vst3::uint32 getTailSamples() override;

  // ---- IProcessContextRequirements -----------------------------------------------------------------
  vst3::uint32 getProcessContextRequirements() override;

  // ---- IEditController -----------------------------------------------------------------------------
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  vst3::tresult ControllerSetState(vst3::IBStream* state) override;
  vst3::tresult ControllerGetState(vst3::IBStream* state) override;
  vst3::int32 getParameterCount() override;
  vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo* info) override;
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized, vst3::TChar* string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string, vst3::ParamValue* valueNormalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // ---- IEditController2 ----------------------------------------------------------------------------
  vst3::tresult setKnobMode(vst3::KnobMode mode) override;
  vst3::tresult openHelp(vst3::TBool onlyCheck) override;
  vst3::tresult openAboutBox(vst3::TBool onlyCheck) override;

  // ---- IConnectionPoint (processor and controller are one object: nothing to exchange) -----------
  vst3::tresult connect(vst3::IConnectionPoint* other) override;
  vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
  vst3::tresult notify(vst3::IMessage* message) override;

  // ---- Framework hooks -------------------------------------------------------------------------------
  // Stores the latency; the host hears of it later (see the threading note above).
  void SetLatency(int samples) override;
  // restartComponent(kLatencyChanged); false until the host has given a component handler.
  bool InformHostOfLatencyChange() override;
  // Not while the host's run loop carries the news.
  bool TimerDeliversLatency() override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  // A preset recalled or loaded from the editor (UI thread): the controller takes the processor's
  // values and the host is asked to re-read them all (restartComponent(kParamValuesChanged)).
  void NotifyHostPresetChanged() override;

  bool IsBypassed() const { return mBypassed.load(std::memory_order_relaxed); }

  // The host's run loop for the editor when the view's frame has none (UI thread).
  vst3::IRunLoop* HostRunLoop() const { return mRunLoop; }

private:
  struct BusState {
    vst3::SpeakerArrangement arrangement = vst3::speaker::kStereo;
    bool active = true;
  };

  vst3::tresult ReadState(vst3::IBStream* stream);
  bool ReadStream(vst3::IBStream* stream, IByteChunk& chunk) const;
  static bool WriteAll(vst3::IBStream* stream, const void* data, int size);
  bool ArrangementAllowed(int mainIn, int auxIn, int out) const;
  // The buses' channels as the processor's connections; while active, posted for the next block.
  void UpdateChannelConnections(bool whileActive);
  void ApplyParameterChanges(vst3::IParameterChanges* changes);
  void ApplyProcessContext(const vst3::ProcessContext* context);
  template <class T> void ProcessAudio(vst3::ProcessData& data);
  template <class T> void BypassBlock(const T* const* in, T* const* out, int nOut, int nFrames);
  template <class T> void FeedBypassDelay(const T* const* in, int nFrames);
  void ResetBypassDelay();
  void SetControllerValue(int idx, double normalized) {
    mControllerValues[static_cast<size_t>(idx)].store(normalized, std::memory_order_relaxed);
  }
  // The controller takes every parameter's value from the processor ("Bypass" aside).
  void ControllerFollowsProcessor() {
    for (int i = 0; i < NParams(); ++i) SetControllerValue(i, GetParam(i)->NormalizedValue());
  }
  void ReleaseHostInterfaces();
  // The component handler with a reference for the caller, or nullptr.
  vst3::IComponentHandler* AcquireHandler();
  void StartRunLoopTimer();
  static void OnRunLoopTimer(void* self);

  std::atomic<vst3::uint32> mRefCount{1};
  bool mInitialized = false;
  std::atomic<bool> mActive{false};
  std::atomic<bool> mProcessing{false};
  std::atomic<bool> mSetupDone{false};
  std::atomic<bool> mBypassed{false};

  BusState mMainIn, mAuxIn, mOut;

  // The controller's view of the parameters (normalised), index NParams() is "Bypass".
  std::unique_ptr<std::atomic<double>[]> mControllerValues;

  // The bypass path: input delayed by the reported latency, one ring per output channel.
  std::vector<double> mBypassDelay[2];
  int mBypassWritePos = 0;

  // Host interfaces, each holding a reference. Guarded by mHostLock where the timer thread
  // can reach them.
  std::mutex mHostLock;
  vst3::FUnknown* mHostContext = nullptr;
  vst3::IComponentHandler* mComponentHandler = nullptr;
  vst3::IRunLoop* mRunLoop = nullptr;
  bool mRunLoopTimerRegistered = false;
  vst3detail::RunLoopTimer mRestartTimer{&IPlugVST3::OnRunLoopTimer, this};
};

} // namespace iplug
