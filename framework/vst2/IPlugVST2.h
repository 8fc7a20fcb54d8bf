#pragma once
// The VST2 wrapper: the plug-in as a VST2 effect. It owns the effect record the host drives,
// answers the dispatcher, processes in single and double precision with the host's time
// information, carries the program and bank chunks, and tells the host about parameter
// changes from the editor, preset changes and latency changes.
//
// Threads:
// - Dispatcher calls arrive on the host's threads: the editor opcodes on its GUI thread, the
//   rest normally on its main thread while processing is stopped.
// - process / processReplacing / processDoubleReplacing run on the host's audio thread and
//   never allocate, lock or call into the host other than for the time information.
// - setParameter / getParameter may come from any host thread.
// - The 20 ms timer ticks on the framework's thread while the editor is closed and from
//   effEditIdle while it is open. A latency change reported outside the audio thread reaches
//   the host at once; one reported from the audio thread waits for the next timer tick or the
//   host's next configuration or idle call (effMainsChanged, effEditIdle, ...).
// - Processing is reset (OnProcessingReset) when the host sets the sample rate or the block
//   size and when it switches processing off or on, so what it set while processing was off
//   is in effect from the first block. A rate, block size or pin connection sent while
//   processing is on (against the format's rule, as some hosts do) is taken by the audio thread
//   at the start of the next block, with the reset it needs there: nothing is resized or reset
//   beside a running block, and nothing allocates on the audio thread (a block size beyond the
//   buffers held has blocks go through in pieces of what they hold until the next suspend or
//   resume grows them).
// - Until the host sends a block size the plug-in processes with one of its own
//   (kDefaultBlockSize), taking longer blocks in pieces.
#include <atomic>
#include <chrono>
#include <vector>

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "Vst2Abi.h"

namespace iplug {

class IPlugVST2 : public IPlugAPIBase, public IPlugProcessor {
public:
  static constexpr int kDefaultBlockSize = 512;

  IPlugVST2(const InstanceInfo& info, const Config& config);
  ~IPlugVST2() override;

  // The entry's last step once the instance is complete: decides the editor flag (set only when
  // the plug-in's graphics factory gives a graphics context), raises the program count to at
  // least 1 and returns the record to hand to the host.
  vst2::AEffect* FinishEffectRecord();
  vst2::AEffect* GetAEffect() { return &mAEffect; }

  // ---- Wrapper hooks ---------------------------------------------------------------------------
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void SetLatency(int samples) override;
  bool InformHostOfLatencyChange() override;
  void NotifyHostPresetChanged() override;
  // The editor resized itself (corner handle): the host is asked to follow (GUI thread).
  bool EditorResizeFromUI(int viewWidth, int viewHeight) override;

  // The host's callback; 0 when the host gave none.
  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f);

private:
  // C-ABI trampolines: cast and forward.
  static intptr_t VSTDispatcher(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  static void VSTProcess(vst2::AEffect* effect, float** inputs, float** outputs, int32_t nFrames);
  static void VSTProcessReplacing(vst2::AEffect* effect, float** inputs, float** outputs, int32_t nFrames);
  static void VSTProcessDoubleReplacing(vst2::AEffect* effect, double** inputs, double** outputs, int32_t nFrames);
  static void VSTSetParameter(vst2::AEffect* effect, int32_t index, float value);
  static float VSTGetParameter(vst2::AEffect* effect, int32_t index);

  intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  // Dispatcher cases.
  intptr_t Open();
  void Close();
  intptr_t SetProgram(intptr_t index);
  intptr_t SetProgramName(const char* name);
  intptr_t GetProgramName(char* buffer) const;
  intptr_t GetProgramNameIndexed(int32_t index, char* buffer) const;
  intptr_t GetParamText(int32_t opcode, int32_t index, char* buffer) const;
  intptr_t SetSampleRateFromHost(float sampleRate);
  intptr_t SetBlockSizeFromHost(intptr_t blockSize);
  intptr_t MainsChanged(bool on);
  void ApplyBlockSize(int blockSize); // the maximum and the buffers sized for it
  void SizeAccumulateScratch();
  // Audio thread, before anything else in a block: what the host sent while resumed.
  void TakeHostConfiguration();
  intptr_t EditGetRect(void* ptr);
  intptr_t EditOpen(void* parent);
  intptr_t EditClose();
  intptr_t EditIdle();
  intptr_t GetChunk(bool isProgram, void** data);
  intptr_t SetChunk(bool isProgram, const void* data, intptr_t size);
  intptr_t String2Parameter(int32_t index, const char* text);
  intptr_t GetParameterProperties(int32_t index, vst2::VstParameterProperties* props) const;
  intptr_t CanDo(const char* text) const;
  intptr_t GetPinProperties(ERoute dir, int32_t index, vst2::VstPinProperties* props) const;
  intptr_t ConnectChannel(ERoute dir, int32_t index, bool connected);
  intptr_t CopyString(char* buffer, const char* text, int limit) const;

  // Audio thread.
  template <class T> void ProcessHost(T** inputs, T** outputs, int32_t nFrames);
  void ProcessAccumulating(float** inputs, float** outputs, int32_t nFrames);
  void UpdateTimeInfo();

  bool ValidParam(int32_t index) const { return index >= 0 && index < NParams(); }
  static bool CarriesPendingReports(int32_t opcode);
  // The open editor's window events, handled from effEditIdle (VST2 has no run loop on Linux).
  void ProcessEditorEvents();

  vst2::AEffect mAEffect{};
  vst2::HostCallback mHostCallback = nullptr;
  vst2::ERect mEditRect{};
  IByteChunk mProgramChunk, mBankChunk;
  std::vector<std::vector<float>> mAccumulate; // scratch of the retired accumulating call
  bool mHasEditor = false;
  bool mEditorOpen = false;
  // effMainsChanged: processing switched on. The host's threads may differ from call to call.
  std::atomic<bool> mResumed{false};
  std::chrono::steady_clock::time_point mLastUITick{};
};

} // namespace iplug
