#include "IPlugVST2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "IGraphics.h"

namespace iplug {

namespace {

IPlugVST2* FromEffect(vst2::AEffect* effect) {
  return effect ? static_cast<IPlugVST2*>(effect->object) : nullptr;
}

// The record's latency is read by the host on its own threads while the timer may change it.
void StoreInitialDelay(int32_t* field, int32_t value) {
#if defined(__GNUC__) || defined(__clang__)
  __atomic_store_n(field, value, __ATOMIC_RELAXED);
#else
  *field = value;
#endif
}

} // namespace

IPlugVST2::IPlugVST2(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, info), IPlugProcessor(config),
      mHostCallback(reinterpret_cast<vst2::HostCallback>(info.mVSTHostCallback)) {
  mAEffect.magic = vst2::kEffectMagic;
  mAEffect.dispatcher = &IPlugVST2::VSTDispatcher;
  mAEffect.process = &IPlugVST2::VSTProcess;
  mAEffect.setParameter = &IPlugVST2::VSTSetParameter;
  mAEffect.getParameter = &IPlugVST2::VSTGetParameter;
  mAEffect.processReplacing = &IPlugVST2::VSTProcessReplacing;
  mAEffect.processDoubleReplacing = &IPlugVST2::VSTProcessDoubleReplacing;
  mAEffect.numPrograms = config.nPresets;
  mAEffect.numParams = config.nParams;
  mAEffect.numInputs = MaxNChannels(kInput);
  mAEffect.numOutputs = MaxNChannels(kOutput);
  mAEffect.flags = vst2::effFlagsCanReplacing | vst2::effFlagsCanDoubleReplacing | vst2::effFlagsCanMono;
  if (config.plugDoesChunks) mAEffect.flags |= vst2::effFlagsProgramChunks;
  if (config.plugType == 1) mAEffect.flags |= vst2::effFlagsIsSynth;
  mAEffect.initialDelay = config.latency;
  mAEffect.ioRatio = 1.0f;
  mAEffect.object = this;
  mAEffect.uniqueID = config.uniqueID;
  mAEffect.version = GetPluginVersion(true);
  // Hosts that never send a block size, or send it only once processing runs, still get sound.
  ApplyBlockSize(kDefaultBlockSize);
}

IPlugVST2::~IPlugVST2() = default;

vst2::AEffect* IPlugVST2::FinishEffectRecord() {
  mHasEditor = CanBuildEditor(); // asked once, before any window exists
  if (mHasEditor)
    mAEffect.flags |= vst2::effFlagsHasEditor;
  else
    mAEffect.flags &= ~vst2::effFlagsHasEditor;
  if (mAEffect.numPrograms < 1) mAEffect.numPrograms = 1;
  return &mAEffect;
}

intptr_t IPlugVST2::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return mHostCallback ? mHostCallback(&mAEffect, opcode, index, value, ptr, opt) : 0;
}

// ---- Hooks -----------------------------------------------------------------------------------

void IPlugVST2::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  CallHost(vst2::audioMasterAutomate, paramIdx, 0, nullptr, static_cast<float>(normalizedValue));
}

void IPlugVST2::BeginInformHostOfParamChange(int paramIdx) { CallHost(vst2::audioMasterBeginEdit, paramIdx); }

void IPlugVST2::EndInformHostOfParamChange(int paramIdx) { CallHost(vst2::audioMasterEndEdit, paramIdx); }

void IPlugVST2::NotifyHostPresetChanged() { CallHost(vst2::audioMasterUpdateDisplay); }

// Inside one of the host's process calls nothing calls back into the host except for the time
// information: the news waits for the next timer tick or configuration call.
void IPlugVST2::SetLatency(int samples) {
  IPlugProcessor::SetLatency(samples);
  StoreInitialDelay(&mAEffect.initialDelay, samples);
  QueueLatencyReport();
  if (!InAudioCall()) DeliverPendingLatency();
}

bool IPlugVST2::InformHostOfLatencyChange() {
  CallHost(vst2::audioMasterIOChanged);
  return true;
}

// ---- Trampolines -----------------------------------------------------------------------------

intptr_t IPlugVST2::VSTDispatcher(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
  IPlugVST2* plug = FromEffect(effect);
  return plug ? plug->Dispatch(opcode, index, value, ptr, opt) : 0;
}

void IPlugVST2::VSTProcess(vst2::AEffect* effect, float** inputs, float** outputs, int32_t nFrames) {
  if (IPlugVST2* plug = FromEffect(effect)) plug->ProcessAccumulating(inputs, outputs, nFrames);
}

void IPlugVST2::VSTProcessReplacing(vst2::AEffect* effect, float** inputs, float** outputs, int32_t nFrames) {
  if (IPlugVST2* plug = FromEffect(effect)) plug->ProcessHost(inputs, outputs, nFrames);
}

void IPlugVST2::VSTProcessDoubleReplacing(vst2::AEffect* effect, double** inputs, double** outputs, int32_t nFrames) {
  if (IPlugVST2* plug = FromEffect(effect)) plug->ProcessHost(inputs, outputs, nFrames);
}

void IPlugVST2::VSTSetParameter(vst2::AEffect* effect, int32_t index, float value) {
  IPlugVST2* plug = FromEffect(effect);
  if (plug && plug->ValidParam(index)) plug->SetParameterValueFromHost(index, static_cast<double>(value));
}

float IPlugVST2::VSTGetParameter(vst2::AEffect* effect, int32_t index) {
  IPlugVST2* plug = FromEffect(effect);
  if (!plug || !plug->ValidParam(index)) return 0.f;
  return static_cast<float>(plug->GetParam(index)->NormalizedValue());
}

// ---- Processing (audio thread) -------------------------------------------------------------

// The retired accumulating call: the result is added to what the outputs hold.
void IPlugVST2::ProcessAccumulating(float** inputs, float** outputs, int32_t nFrames) {
  if (!outputs || nFrames <= 0) return;
  const AudioCallScope inAudio;
  TakeHostConfiguration();
  UpdateTimeInfo();
  const int nOut = std::min<int>(mAEffect.numOutputs, static_cast<int>(mAccumulate.size()));
  const int capacity = mAccumulate.empty() ? 0 : static_cast<int>(mAccumulate[0].size());
  if (capacity == 0) return; // no block size yet: nothing to add
  float* scratch[IPlugProcessor::kMaxChannels] = {};
  for (int c = 0; c < nOut; ++c) scratch[c] = mAccumulate[static_cast<size_t>(c)].data();
  float* in[IPlugProcessor::kMaxChannels] = {};
  for (int done = 0; done < nFrames;) {
    const int n = std::min(capacity, nFrames - done);
    for (int c = 0; c < mAEffect.numInputs && c < IPlugProcessor::kMaxChannels; ++c)
      in[c] = (inputs && inputs[c]) ? inputs[c] + done : nullptr;
    ProcessBuffers(in, mAEffect.numInputs, scratch, nOut, n);
    for (int c = 0; c < nOut; ++c)
      if (outputs[c])
        for (int i = 0; i < n; ++i) outputs[c][done + i] += scratch[c][i];
    done += n;
  }
}

template <class T>
void IPlugVST2::ProcessHost(T** inputs, T** outputs, int32_t nFrames) {
  if (nFrames <= 0 || !outputs) return;
  const AudioCallScope inAudio;
  TakeHostConfiguration();
  UpdateTimeInfo();
  ProcessBuffers(inputs, inputs ? mAEffect.numInputs : 0, outputs, mAEffect.numOutputs, nFrames);
}

// Before the host's time information: the reset sees what it would have seen had the host
// suspended, sent the values and resumed between the last block and this one.
void IPlugVST2::TakeHostConfiguration() {
  if (TakePendingConfiguration(false)) OnProcessingReset();
}

void IPlugVST2::UpdateTimeInfo() {
  constexpr intptr_t kWanted = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid |
                               vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;
  ITimeInfo ti;
  const auto* host = reinterpret_cast<const vst2::VstTimeInfo*>(CallHost(vst2::audioMasterGetTime, 0, kWanted));
  if (host) {
    const int32_t f = host->flags;
    if ((f & vst2::kVstTempoValid) && host->tempo > 0.0) ti.mTempo = host->tempo;
    ti.mSamplePos = host->samplePos;
    if (f & vst2::kVstPpqPosValid) ti.mPPQPos = host->ppqPos;
    if (f & vst2::kVstBarsValid) ti.mLastBar = host->barStartPos;
    if (f & vst2::kVstCyclePosValid) {
      ti.mCycleStart = host->cycleStartPos;
      ti.mCycleEnd = host->cycleEndPos;
    }
    if ((f & vst2::kVstTimeSigValid) && host->timeSigNumerator > 0 && host->timeSigDenominator > 0) {
      ti.mNumerator = host->timeSigNumerator;
      ti.mDenominator = host->timeSigDenominator;
    }
    ti.mTransportIsRunning = (f & vst2::kVstTransportPlaying) != 0;
    ti.mTransportLoopEnabled = (f & vst2::kVstTransportCycleActive) != 0;
  }
  SetTimeInfo(ti);
}

// ---- Dispatcher --------------------------------------------------------------------------------

// Opcodes that hosts send from their main or GUI thread, never from inside processing (unlike,
// say, effProcessEvents): a latency change reported on the audio thread is passed on with them
// (and with effEditIdle, see EditIdle).
bool IPlugVST2::CarriesPendingReports(int32_t opcode) {
  switch (opcode) {
    case vst2::effOpen:
    case vst2::effSetProgram:
    case vst2::effSetSampleRate:
    case vst2::effSetBlockSize:
    case vst2::effMainsChanged:
    case vst2::effSetChunk: return !InAudioCall();
    default: return false;
  }
}

intptr_t IPlugVST2::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  using namespace vst2;
  if (CarriesPendingReports(opcode)) DeliverPendingLatency();
  switch (opcode) {
    case effOpen: return Open();
    case effClose: Close(); return 1;
    case effSetProgram: return SetProgram(value);
    case effGetProgram: return GetCurrentPresetIdx();
    case effSetProgramName: return SetProgramName(static_cast<const char*>(ptr));
    case effGetProgramName: return GetProgramName(static_cast<char*>(ptr));
    case effGetProgramNameIndexed: return GetProgramNameIndexed(index, static_cast<char*>(ptr));
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: return GetParamText(opcode, index, static_cast<char*>(ptr));
    case effCanBeAutomated: return ValidParam(index) && GetParam(index)->CanAutomate() ? 1 : 0;
    case effString2Parameter: return String2Parameter(index, static_cast<const char*>(ptr));
    case effGetParameterProperties:
      return GetParameterProperties(index, static_cast<VstParameterProperties*>(ptr));
    case effSetSampleRate: return SetSampleRateFromHost(opt);
    case effSetBlockSize: return SetBlockSizeFromHost(value);
    case effMainsChanged: return MainsChanged(value != 0);
    case effEditGetRect: return EditGetRect(ptr);
    case effEditOpen: return EditOpen(ptr);
    case effEditClose: return EditClose();
    case effEditIdle: return EditIdle();
    case effGetChunk: return GetChunk(index != 0, static_cast<void**>(ptr));
    case effSetChunk: return SetChunk(index != 0, ptr, value);
    case effConnectInput: return ConnectChannel(kInput, index, value != 0);
    case effConnectOutput: return ConnectChannel(kOutput, index, value != 0);
    case effGetInputProperties: return GetPinProperties(kInput, index, static_cast<VstPinProperties*>(ptr));
    case effGetOutputProperties: return GetPinProperties(kOutput, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory: return (mAEffect.flags & effFlagsIsSynth) ? 2 : kPlugCategEffect;
    case effGetEffectName: return CopyString(static_cast<char*>(ptr), GetPluginName(), kVstMaxEffectNameLen);
    case effGetVendorString: return CopyString(static_cast<char*>(ptr), GetMfrName(), kVstMaxVendorStrLen);
    case effGetProductString: return CopyString(static_cast<char*>(ptr), GetProductName(), kVstMaxProductStrLen);
    case effGetVendorVersion: return GetPluginVersion(true);
    case effCanDo: return CanDo(static_cast<const char*>(ptr));
    case effGetTailSize: return TailSize();
    case effGetVstVersion: return kVstVersion;
    case effSetProcessPrecision: return (value == kVstProcessPrecision32 || value == kVstProcessPrecision64) ? 1 : 0;
    case effStartProcess:
    case effStopProcess:
    case effBeginSetProgram:
    case effEndSetProgram: return 0;
    case effSetBypass: return 0; // no soft bypass of our own
    default: return 0;
  }
}

intptr_t IPlugVST2::Open() {
  char hostName[vst2::kVstMaxProductStrLen + 1] = {};
  CallHost(vst2::audioMasterGetProductString, 0, 0, hostName);
  hostName[vst2::kVstMaxProductStrLen] = '\0';
  const int hostVersion = static_cast<int>(CallHost(vst2::audioMasterGetVendorVersion));
  SetHost(hostName, hostVersion);
  InitialiseParams();
  return 0;
}

// Closed inside a nested loop of its editor or a callback it made, the object is deleted when
// that returns; else when this call does.
void IPlugVST2::Close() {
  const EditorEventScope scope(*this);
  if (mEditorOpen) EditClose();
  StopTimer();
  DestroyWhenIdle();
}

intptr_t IPlugVST2::GetParamText(int32_t opcode, int32_t index, char* buffer) const {
  if (!buffer || !ValidParam(index)) return 0;
  const IParam* p = GetParam(index);
  switch (opcode) {
    case vst2::effGetParamName: vst2::CopyCut(buffer, p->Name(), vst2::kVstMaxParamStrLen); break;
    case vst2::effGetParamLabel: vst2::CopyCut(buffer, p->UnitLabel(), vst2::kVstMaxParamStrLen); break;
    default: vst2::CopyCut(buffer, p->FormatValue().c_str(), vst2::kVstMaxParamStrLen); break;
  }
  return 0;
}

intptr_t IPlugVST2::String2Parameter(int32_t index, const char* text) {
  if (!ValidParam(index)) return 0;
  if (!text) return 1; // the host only asks whether text entry is supported
  double value = 0.0;
  if (!GetParam(index)->StringToValue(text, &value)) return 0;
  SetParameterValueFromHost(index, GetParam(index)->ToNormalized(value));
  return 1;
}

intptr_t IPlugVST2::GetParameterProperties(int32_t index, vst2::VstParameterProperties* props) const {
  if (!props || !ValidParam(index)) return 0;
  const IParam* p = GetParam(index);
  std::memset(props, 0, sizeof(*props));
  vst2::CopyCut(props->label, p->Name(), vst2::kVstMaxLabelLen - 1);
  vst2::CopyCut(props->shortLabel, p->Name(), vst2::kVstMaxShortLabelLen - 1);
  // No integer range or integer step, not even for stepped parameters: hosts such as Ardour then
  // take minInteger..maxInteger as the control's range and pass those plain numbers to
  // setParameter, which only takes normalised values. Rounding to the step is ours to do.
  if (p->Type() == IParam::kTypeBool) props->flags |= vst2::kVstParameterIsSwitch;
  return 1;
}

// The format has hosts set rate and block size while suspended. Not all do: sent while resumed,
// where blocks may be running beside the call, the value is handed to the audio thread, which
// takes it at the start of its next block. The same holds for pin connections.
intptr_t IPlugVST2::SetSampleRateFromHost(float sampleRate) {
  if (!(sampleRate > 0.f)) return 0;
  if (mResumed.load(std::memory_order_acquire)) {
    PostSampleRate(static_cast<double>(sampleRate));
    return 1;
  }
  SetSampleRate(static_cast<double>(sampleRate));
  OnProcessingReset();
  return 1;
}

intptr_t IPlugVST2::SetBlockSizeFromHost(intptr_t blockSize) {
  if (blockSize <= 0 || blockSize > (1 << 20)) return 0;
  if (mResumed.load(std::memory_order_acquire)) {
    PostBlockSize(static_cast<int>(blockSize));
    return 1;
  }
  ApplyBlockSize(static_cast<int>(blockSize));
  OnProcessingReset();
  return 1;
}

void IPlugVST2::ApplyBlockSize(int blockSize) {
  SetBlockSize(blockSize);
  SizeAccumulateScratch();
}

void IPlugVST2::SizeAccumulateScratch() {
  const auto frames = static_cast<size_t>(std::max(BlockSize(), 1));
  const auto channels = static_cast<size_t>(mAEffect.numOutputs);
  if (mAccumulate.size() != channels || (channels > 0 && mAccumulate[0].size() != frames))
    mAccumulate.assign(channels, std::vector<float>(frames, 0.f));
}

intptr_t IPlugVST2::MainsChanged(bool on) {
  // A resume the host repeats without a suspend between may meet running blocks: it changes
  // nothing. A suspend resets, repeated or not: no block runs while processing is off.
  if (on && mResumed.load(std::memory_order_acquire)) return 1;
  // What the host sent while resumed and no block took yet, and a block size the blocks could
  // only take in pieces: in full now, while no block runs.
  TakePendingConfiguration(true);
  SizeAccumulateScratch();
  OnProcessingReset();
  mResumed.store(on, std::memory_order_release);
  return 1;
}

intptr_t IPlugVST2::ConnectChannel(ERoute dir, int32_t index, bool connected) {
  if (index < 0 || index >= MaxNChannels(dir)) return 0;
  if (mResumed.load(std::memory_order_acquire)) {
    uint32_t masks[2] = {RequestedChannels(kInput), RequestedChannels(kOutput)};
    const uint32_t pin = ChannelMask(index, 1);
    masks[dir] = connected ? (masks[dir] | pin) : (masks[dir] & ~pin);
    PostConnectedChannels(masks[kInput], masks[kOutput]);
  } else {
    SetChannelConnections(dir, index, 1, connected);
  }
  return 1;
}

// Channels come in stereo pairs: the main input and output, then the sidechain.
intptr_t IPlugVST2::GetPinProperties(ERoute dir, int32_t index, vst2::VstPinProperties* props) const {
  if (!props || index < 0 || index >= MaxNChannels(dir)) return 0;
  std::memset(props, 0, sizeof(*props));
  const bool sidechain = dir == kInput && index >= 2;
  const char* bus = dir == kOutput ? "Output" : sidechain ? "Sidechain" : "Input";
  const char* side = index % 2 == 0 ? "L" : "R";
  char label[vst2::kVstMaxLabelLen];
  std::snprintf(label, sizeof label, "%s %s", bus, side);
  vst2::CopyCut(props->label, label, vst2::kVstMaxLabelLen - 1);
  std::snprintf(label, sizeof label, "%s%s", dir == kOutput ? "Out" : sidechain ? "SC" : "In", side);
  vst2::CopyCut(props->shortLabel, label, vst2::kVstMaxShortLabelLen - 1);
  props->flags = vst2::kVstPinIsActive;
  if (index % 2 == 0 && index + 1 < MaxNChannels(dir)) props->flags |= vst2::kVstPinIsStereo;
  return 1;
}

intptr_t IPlugVST2::CopyString(char* buffer, const char* text, int limit) const {
  if (!buffer) return 0;
  vst2::CopyCut(buffer, text, limit);
  return 1;
}

intptr_t IPlugVST2::CanDo(const char* text) const {
  if (!text) return 0;
  const std::string what(text);
  if (what == "receiveVstTimeInfo" || what == "plugAsChannelInsert" || what == "plugAsSend") return 1;
  if (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "receiveVstEvents" ||
      what == "receiveVstMidiEvent" || what == "midiProgramNames" || what == "offline" || what == "noRealTime" ||
      what == "bypass")
    return -1;
  int nIn = 0, nOut = 0;
  char tail = 0;
  if (std::sscanf(text, "%din%dout%c", &nIn, &nOut, &tail) == 2) {
    for (int i = 0; i < NIOConfigs(); ++i)
      if (GetIOConfig(i)->NChannels(kInput) == nIn && GetIOConfig(i)->NChannels(kOutput) == nOut) return 1;
    return -1;
  }
  return 0;
}

// ---- Editor (host GUI thread) ------------------------------------------------------------------

intptr_t IPlugVST2::EditGetRect(void* ptr) {
  if (!ptr || !mHasEditor) return 0;
  // The open editor's size, else the last closing's, else the configured first size.
  int width = 0, height = 0;
  if (!GetViewSize(width, height)) {
    width = EditorWidth();
    height = EditorHeight();
  }
  mEditRect.top = 0;
  mEditRect.left = 0;
  mEditRect.bottom = static_cast<int16_t>(std::clamp(height, 0, 32767));
  mEditRect.right = static_cast<int16_t>(std::clamp(width, 0, 32767));
  *static_cast<vst2::ERect**>(ptr) = &mEditRect;
  return 1;
}

intptr_t IPlugVST2::EditOpen(void* parent) {
  if (!mHasEditor || mEditorOpen) return mEditorOpen ? 1 : 0;
  mEditorOpen = OpenEditor(parent) != nullptr;
  mLastUITick = std::chrono::steady_clock::now();
  return mEditorOpen ? 1 : 0;
}

// The closing tells the host that a gesture under way ended; a host may close the plug-in in
// there: the scope keeps the object until this returns.
intptr_t IPlugVST2::EditClose() {
  if (!mEditorOpen) return 0;
  const EditorEventScope scope(*this);
  mEditorOpen = false;
  CloseEditor();
  return 1;
}

void IPlugVST2::ProcessEditorEvents() {
  if (igraphics::IGraphics* g = Editor()) g->OnIdle();
}

bool IPlugVST2::EditorResizeFromUI(int viewWidth, int viewHeight) {
  return CallHost(vst2::audioMasterSizeWindow, viewWidth, viewHeight) != 0;
}

// The host may close the editor and the plug-in (effEditClose, effClose) from inside a call this
// makes: the latency news, a click's beginEdit. The scope keeps the object until this returns.
intptr_t IPlugVST2::EditIdle() {
  const EditorEventScope scope(*this);
  if (!InAudioCall()) DeliverPendingLatency();
  if (!mEditorOpen) return 0;
  ProcessEditorEvents();
  if (!mEditorOpen) return 1; // closed in there
  // Hosts idle at intervals of their own choosing; the plug-in's timer keeps its 20 ms.
  const auto now = std::chrono::steady_clock::now();
  if (EditorDrivesTimer() && now - mLastUITick >= std::chrono::milliseconds(kTimerIntervalMs)) {
    mLastUITick = now;
    HandleUITimer();
  }
  return 1;
}

} // namespace iplug
