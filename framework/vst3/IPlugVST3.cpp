#include "IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "IPlugSamples.h"

#if IPLUG_VST3_EDITOR
#include "IPlugVST3View.h"
#endif

namespace iplug {

using namespace vst3;

namespace {

std::mutex gModuleContextLock;
FUnknown* gModuleHostContext = nullptr;

int ChannelCount(SpeakerArrangement arr) { return __builtin_popcountll(arr); }

const char* BusName(BusDirection dir, int32 index) {
  if (dir == vst3::kOutput) return "Output";
  return index == 0 ? "Main" : "Aux";
}

} // namespace

tresult vst3detail::RunLoopTimer::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (UidEquals(iid, vst3::iid::FUnknown) || UidEquals(iid, vst3::iid::ITimerHandler)) {
    *obj = static_cast<ITimerHandler*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void IPlugVST3::SetModuleHostContext(FUnknown* context) {
  std::lock_guard<std::mutex> lock(gModuleContextLock);
  if (context) context->addRef();
  if (gModuleHostContext) gModuleHostContext->release();
  gModuleHostContext = context;
}

IPlugVST3::IPlugVST3(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, info),
      IPlugProcessor(config),
      mControllerValues(new std::atomic<double>[static_cast<size_t>(config.nParams + 1)]) {
  for (int i = 0; i <= config.nParams; ++i) mControllerValues[static_cast<size_t>(i)] = 0.0;
  mAuxIn.active = false;
  for (auto& ring : mBypassDelay) ring.assign(kBypassDelayCapacity, 0.0);
  UpdateChannelConnections(false);
}

IPlugVST3::~IPlugVST3() { ReleaseHostInterfaces(); }

// ---- FUnknown ---------------------------------------------------------------------------------------

tresult IPlugVST3::queryInterface(const char* iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  void* found = nullptr;
  if (UidEquals(iidBytes, iid::FUnknown) || UidEquals(iidBytes, iid::IPluginBase) ||
      UidEquals(iidBytes, iid::IComponent))
    found = static_cast<IComponent*>(this);
  else if (UidEquals(iidBytes, iid::IAudioProcessor))
    found = static_cast<IAudioProcessor*>(this);
  else if (UidEquals(iidBytes, iid::IEditController))
    found = static_cast<IEditController*>(this);
  else if (UidEquals(iidBytes, iid::IEditController2))
    found = static_cast<IEditController2*>(this);
  else if (UidEquals(iidBytes, iid::IConnectionPoint))
    found = static_cast<IConnectionPoint*>(this);
  else if (UidEquals(iidBytes, iid::IProcessContextRequirements))
    found = static_cast<IProcessContextRequirements*>(this);
  *obj = found;
  if (!found) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 IPlugVST3::addRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 IPlugVST3::release() {
  const uint32 left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // No timer tick may reach a half-destroyed object.
    StopTimer();
    DestroyWhenIdle(); // released inside a nested loop of its editor: when that returns
  }
  return left;
}

// ---- IPluginBase ---------------------------------------------------------------------------------------

tresult IPlugVST3::initialize(FUnknown* context) {
  if (mInitialized) return kResultOk; // the same object may be initialised as component and controller
  mInitialized = true;
  {
    std::lock_guard<std::mutex> lock(mHostLock);
    if (context) context->addRef();
    mHostContext = context;
  }
  if (auto* app = Query<IHostApplication>(context, iid::IHostApplication)) {
    String128 name = {};
    if (app->getName(name) == kResultOk) {
      char utf8[512];
      TCharToUtf8(name, 128, utf8, sizeof utf8);
      SetHost(utf8, 0);
    }
    app->release();
  }
  InitialiseParams();
  ControllerFollowsProcessor();
  SetControllerValue(NParams(), IsBypassed() ? 1.0 : 0.0);
  StartRunLoopTimer();
  return kResultOk;
}

tresult IPlugVST3::terminate() {
  ReleaseHostInterfaces();
  mInitialized = false;
  return kResultOk;
}

void IPlugVST3::StartRunLoopTimer() {
  IRunLoop* runLoop = Query<IRunLoop>(mHostContext, iid::IRunLoop);
  if (!runLoop) {
    std::lock_guard<std::mutex> lock(gModuleContextLock);
    runLoop = Query<IRunLoop>(gModuleHostContext, iid::IRunLoop);
  }
  if (!runLoop) return;
  const bool registered = runLoop->registerTimer(&mRestartTimer, kTimerIntervalMs) == kResultOk;
  std::lock_guard<std::mutex> lock(mHostLock);
  mRunLoop = runLoop;
  mRunLoopTimerRegistered = registered;
}

// The host may terminate and release the plug-in when it hears the news: the object is then
// deleted when this returns.
void IPlugVST3::OnRunLoopTimer(void* self) {
  IPlugVST3& plug = *static_cast<IPlugVST3*>(self);
  const EditorEventScope scope(plug);
  plug.DeliverPendingLatency();
}

void IPlugVST3::ReleaseHostInterfaces() {
  FUnknown* context;
  IComponentHandler* handler;
  IRunLoop* runLoop;
  bool timerRegistered;
  {
    std::lock_guard<std::mutex> lock(mHostLock);
    context = mHostContext;
    handler = mComponentHandler;
    runLoop = mRunLoop;
    timerRegistered = mRunLoopTimerRegistered;
    mHostContext = nullptr;
    mComponentHandler = nullptr;
    mRunLoop = nullptr;
    mRunLoopTimerRegistered = false;
  }
  if (runLoop) {
    if (timerRegistered) runLoop->unregisterTimer(&mRestartTimer);
    runLoop->release();
  }
  if (handler) handler->release();
  if (context) context->release();
}

// ---- IComponent ------------------------------------------------------------------------------------------

tresult IPlugVST3::getControllerClassId(char* classId) {
  // Processor and controller are this one object: there is no separate controller class.
  if (classId) std::memset(classId, 0, 16);
  return kResultFalse;
}

tresult IPlugVST3::setIoMode(IoMode) { return kResultOk; }

int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
  if (type != kAudio) return 0;
  if (dir == vst3::kInput) return 2;
  return dir == vst3::kOutput ? 1 : 0;
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
  if (!bus || type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
  const BusState& state = dir == vst3::kOutput ? mOut : (index == 0 ? mMainIn : mAuxIn);
  std::memset(bus, 0, sizeof(*bus));
  bus->mediaType = kAudio;
  bus->direction = dir;
  bus->channelCount = ChannelCount(state.arrangement);
  Utf8ToTChar(BusName(dir, index), bus->name, 128);
  bus->busType = (dir == vst3::kInput && index == 1) ? kAux : kMain;
  bus->flags = bus->busType == kMain ? static_cast<uint32>(kDefaultActive) : 0u;
  return kResultOk;
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo*, RoutingInfo*) { return kNotImplemented; }

// The format has hosts activate buses before the component; some do it while processing runs.
// Then the new layout is handed to the audio thread, which takes it, with a processing reset,
// at the start of its next block.
tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
  BusState& bus = dir == vst3::kOutput ? mOut : (index == 0 ? mMainIn : mAuxIn);
  bus.active = state != 0;
  UpdateChannelConnections(mActive.load(std::memory_order_acquire));
  return kResultOk;
}

void IPlugVST3::UpdateChannelConnections(bool whileActive) {
  const int mainCh = mMainIn.active ? ChannelCount(mMainIn.arrangement) : 0;
  const int auxCh = mAuxIn.active ? ChannelCount(mAuxIn.arrangement) : 0;
  const int outCh = mOut.active ? ChannelCount(mOut.arrangement) : 0;
  // A mono bus feeds both internal channels of its pair.
  const uint32_t inputs = (mainCh > 0 ? ChannelMask(0, 2) : 0u) | (auxCh > 0 ? ChannelMask(2, 2) : 0u);
  const uint32_t outputs = ChannelMask(0, std::min(outCh, 2));
  if (whileActive)
    PostConnectedChannels(inputs, outputs);
  else
    SetConnectedChannels(inputs, outputs);
}

tresult IPlugVST3::setActive(TBool state) {
  if (state) {
    // A repeated activation (some hosts send one on a project reload) may meet running blocks:
    // it changes nothing.
    if (mActive.exchange(true, std::memory_order_relaxed)) return kResultOk;
    TakePendingConfiguration(true); // a layout sent while active that no block took
    // What the host set since the set-up (a state) is in effect from the first block.
    if (mSetupDone.load(std::memory_order_relaxed)) {
      ResetBypassDelay();
      OnProcessingReset();
    }
    return kResultOk;
  }
  // Deactivation ends processing too, for hosts that never send setProcessing(false).
  const bool layoutChanged = TakePendingConfiguration(true);
  if ((mProcessing.exchange(false, std::memory_order_relaxed) || layoutChanged) &&
      mSetupDone.load(std::memory_order_relaxed))
    OnProcessingReset();
  mActive.store(false, std::memory_order_relaxed);
  return kResultOk;
}

// ---- State -------------------------------------------------------------------------------------------------

bool IPlugVST3::WriteAll(IBStream* stream, const void* data, int size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    int32 written = 0;
    if (stream->write(const_cast<char*>(p), size, &written) != kResultOk) return false;
    if (written <= 0 || written > size) return false;
    p += written;
    size -= written;
  }
  return true;
}

tresult IPlugVST3::ComponentGetState(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  IByteChunk chunk;
  if (!SerializeState(chunk)) return kResultFalse;
  const int32 bypass = IsBypassed() ? 1 : 0;
  chunk.Put(&bypass);
  return WriteAll(stream, chunk.GetData(), chunk.Size()) ? kResultOk : kResultFalse;
}

// Reads the whole stream into the chunk, at most kMaxStateBytes. A read that delivers bytes
// with a failing status fails the whole read (WaveLab reports failures on good reads, so its
// status is ignored).
bool IPlugVST3::ReadStream(IBStream* stream, IByteChunk& chunk) const {
  constexpr int32 kBlock = 128;
  char buffer[kBlock];
  while (chunk.Size() < kMaxStateBytes) {
    int32 got = 0;
    const tresult result = stream->read(buffer, kBlock, &got);
    got = std::clamp<int32>(got, 0, kBlock);
    if (got == 0) break;
    if (result != kResultOk && HostId() != kHostWaveLab) return false;
    chunk.PutBytes(buffer, std::min(got, kMaxStateBytes - chunk.Size()));
  }
  return true;
}

tresult IPlugVST3::ReadState(IBStream* stream) {
  if (!stream) return kInvalidArgument;
  IByteChunk chunk;
  if (!ReadStream(stream, chunk)) return kResultFalse;
  const StateLoadScope load(*this);
  const int pos = UnserializeState(chunk, 0);
  if (pos < 0) return kResultFalse;
  int32 bypass = 0;
  if (chunk.Get(&bypass, pos) < 0) return kResultFalse; // all four bytes of the flag are needed
  mBypassed.store(bypass != 0, std::memory_order_relaxed);
  ControllerFollowsProcessor();
  SetControllerValue(NParams(), bypass != 0 ? 1.0 : 0.0);
  OnStateRestored();
  return kResultOk;
}

tresult IPlugVST3::ComponentSetState(IBStream* stream) { return ReadState(stream); }

// The controller receives the processor's own bytes; processor and controller being one
// object, reading them again restores the same values and brings the controller's view along.
tresult IPlugVST3::setComponentState(IBStream* stream) { return ReadState(stream); }

// The controller keeps no state of its own.
tresult IPlugVST3::ControllerSetState(IBStream* stream) { return stream ? kResultOk : kInvalidArgument; }
tresult IPlugVST3::ControllerGetState(IBStream* stream) { return stream ? kResultOk : kInvalidArgument; }

// ---- IAudioProcessor ----------------------------------------------------------------------------------------

bool IPlugVST3::ArrangementAllowed(int mainIn, int auxIn, int out) const {
  for (int i = 0; i < NIOConfigs(); ++i) {
    const IOConfig* io = GetIOConfig(i);
    if (io->mInputBuses.empty() || io->mOutputBuses.size() != 1) continue;
    if (io->mInputBuses[0] != mainIn || io->mOutputBuses[0] != out) continue;
    // A configuration without a sidechain leaves the aux bus unused, whatever its width.
    if (io->mInputBuses.size() == 1 || io->mInputBuses[1] == auxIn) return true;
  }
  return false;
}

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts) {
  if (mActive.load(std::memory_order_relaxed)) return kResultFalse;
  if (!inputs || !outputs || numIns < 1 || numIns > 2 || numOuts != 1) return kResultFalse;
  auto supported = [](SpeakerArrangement a) { return a == speaker::kMono || a == speaker::kStereo; };
  // An empty sidechain arrangement is how some hosts say they feed no sidechain.
  const bool auxSupported = numIns < 2 || supported(inputs[1]) || inputs[1] == speaker::kEmpty;
  if (!supported(inputs[0]) || !supported(outputs[0]) || !auxSupported) return kResultFalse;
  const int mainCh = ChannelCount(inputs[0]), outCh = ChannelCount(outputs[0]);
  SpeakerArrangement aux = numIns == 2 ? inputs[1] : mAuxIn.arrangement;
  if (!ArrangementAllowed(mainCh, ChannelCount(aux), outCh)) {
    // A host that names only the main buses gets whichever sidechain width fits.
    const SpeakerArrangement other = aux == speaker::kStereo ? speaker::kMono : speaker::kStereo;
    if (numIns == 2 || !ArrangementAllowed(mainCh, ChannelCount(other), outCh)) return kResultFalse;
    aux = other;
  }
  mMainIn.arrangement = inputs[0];
  mAuxIn.arrangement = aux;
  mOut.arrangement = outputs[0];
  UpdateChannelConnections(false);
  return kResultTrue;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) {
  if (!arr || index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
  *arr = (dir == vst3::kOutput ? mOut : (index == 0 ? mMainIn : mAuxIn)).arrangement;
  return kResultOk;
}

tresult IPlugVST3::canProcessSampleSize(int32 size) {
  return (size == kSample32 || size == kSample64) ? kResultTrue : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(Latency(), 0)); }

uint32 IPlugVST3::getTailSamples() { return static_cast<uint32>(std::max(TailSize(), 0)); }

uint32 IPlugVST3::getProcessContextRequirements() {
  return kNeedTempo | kNeedTransportState | kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedCycleMusic |
         kNeedTimeSignature;
}

tresult IPlugVST3::setupProcessing(ProcessSetup* setup) {
  if (!setup) return kInvalidArgument;
  // Buffers are resized here: never while blocks may run.
  if (mActive.load(std::memory_order_relaxed) || mProcessing.load(std::memory_order_relaxed)) return kResultFalse;
  if (!(setup->sampleRate > 0.0) || !std::isfinite(setup->sampleRate) || setup->maxSamplesPerBlock <= 0)
    return kResultFalse;
  if (setup->symbolicSampleSize != kSample32 && setup->symbolicSampleSize != kSample64) return kResultFalse;
  SetSampleRate(setup->sampleRate);
  SetBlockSize(setup->maxSamplesPerBlock);
  ResetBypassDelay();
  OnProcessingReset();
  mSetupDone.store(true, std::memory_order_release);
  return kResultOk;
}

tresult IPlugVST3::setProcessing(TBool state) {
  const bool was = mProcessing.exchange(state != 0, std::memory_order_relaxed);
  if (!state && was && mSetupDone.load(std::memory_order_relaxed)) OnProcessingReset();
  return kResultOk;
}

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 nQueues = changes->getParameterCount();
  for (int32 q = 0; q < nQueues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const int32 nPoints = queue->getPointCount();
    if (nPoints <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(nPoints - 1, &offset, &value) != kResultOk || std::isnan(value)) continue;
    value = std::clamp(value, 0.0, 1.0);
    const ParamID id = queue->getParameterId();
    if (id == kBypassParamId) {
      mBypassed.store(value >= 0.5, std::memory_order_relaxed);
      SetControllerValue(NParams(), value >= 0.5 ? 1.0 : 0.0);
    } else if (id < static_cast<ParamID>(NParams())) {
      const int idx = static_cast<int>(id);
      SetParameterValueFromHost(idx, value, offset);
      SetControllerValue(idx, GetParam(idx)->NormalizedValue());
    }
  }
}

void IPlugVST3::ApplyProcessContext(const ProcessContext* context) {
  if (!context) return;
  ITimeInfo ti = GetTimeInfo();
  if ((context->state & kTempoValid) && context->tempo > 0.0 && std::isfinite(context->tempo)) ti.mTempo = context->tempo;
  ti.mSamplePos = static_cast<double>(context->projectTimeSamples);
  if (context->state & kProjectTimeMusicValid) ti.mPPQPos = context->projectTimeMusic;
  if (context->state & kBarPositionValid) ti.mLastBar = context->barPositionMusic;
  if (context->state & kCycleValid) {
    ti.mCycleStart = context->cycleStartMusic;
    ti.mCycleEnd = context->cycleEndMusic;
  }
  if ((context->state & kTimeSigValid) && context->timeSigNumerator > 0 && context->timeSigDenominator > 0) {
    ti.mNumerator = context->timeSigNumerator;
    ti.mDenominator = context->timeSigDenominator;
  }
  ti.mTransportIsRunning = (context->state & kPlaying) != 0;
  ti.mTransportLoopEnabled = (context->state & kCycleActive) != 0;
  SetTimeInfo(ti);
}

void IPlugVST3::ResetBypassDelay() {
  for (auto& ring : mBypassDelay) std::fill(ring.begin(), ring.end(), 0.0);
  mBypassWritePos = 0;
}

template <class T>
void IPlugVST3::FeedBypassDelay(const T* const* in, int nFrames) {
  constexpr int mask = kBypassDelayCapacity - 1;
  // Only the last kBypassDelayCapacity frames can be read back; they go in as at most two runs
  // (up to the ring's end, then from its start).
  const int skip = std::max(nFrames - kBypassDelayCapacity, 0);
  const int start = (mBypassWritePos + skip) & mask;
  const int count = nFrames - skip;
  const int first = std::min(count, kBypassDelayCapacity - start);
  for (int c = 0; c < 2; ++c) {
    double* ring = mBypassDelay[c].data();
    if (in[c]) {
      ConvertSamples(in[c] + skip, ring + start, first);
      ConvertSamples(in[c] + skip + first, ring, count - first);
    } else {
      std::fill(ring + start, ring + start + first, 0.0);
      std::fill(ring, ring + (count - first), 0.0);
    }
  }
  mBypassWritePos = (mBypassWritePos + nFrames) & mask;
}

template <class T>
void IPlugVST3::BypassBlock(const T* const* in, T* const* out, int nOut, int nFrames) {
  constexpr int mask = kBypassDelayCapacity - 1;
  const int delay = std::clamp(Latency(), 0, kBypassDelayCapacity - 1);
  double* ring[2] = {mBypassDelay[0].data(), mBypassDelay[1].data()};
  int w = mBypassWritePos;
  // Both inputs of a frame are read before its outputs are written: hosts may pass one buffer
  // as input and output, and a mono input feeds both channels.
  for (int i = 0; i < nFrames; ++i, w = (w + 1) & mask) {
    const double x0 = in[0] ? static_cast<double>(in[0][i]) : 0.0;
    const double x1 = in[1] ? static_cast<double>(in[1][i]) : 0.0;
    ring[0][w] = x0;
    ring[1][w] = x1;
    const int r = (w - delay) & mask;
    if (nOut > 0 && out[0]) out[0][i] = static_cast<T>(ring[0][r]);
    if (nOut > 1 && out[1]) out[1][i] = static_cast<T>(ring[1][r]);
  }
  mBypassWritePos = w;
}

template <class T>
void IPlugVST3::ProcessAudio(ProcessData& data) {
  auto channels = [](AudioBusBuffers& bus) -> T** {
    if constexpr (std::is_same_v<T, float>) return bus.channelBuffers32;
    else return bus.channelBuffers64;
  };
  const int nFrames = data.numSamples;
  const T* in[4] = {};
  T* out[2] = {};
  int nOut = 0;
  // Main pair 0-1 and sidechain pair 2-3; a mono bus feeds both channels of its pair.
  // An inactive bus's channels are unconnected: they read zeros whatever the host passes.
  for (int bus = 0; bus < 2 && bus < data.numInputs && data.inputs; ++bus) {
    AudioBusBuffers& b = data.inputs[bus];
    T** ch = channels(b);
    if (!ch || b.numChannels <= 0) continue;
    in[bus * 2] = ch[0];
    in[bus * 2 + 1] = b.numChannels > 1 ? ch[1] : ch[0];
  }
  AudioBusBuffers& ob = data.outputs[0];
  T** och = channels(ob);
  if (och)
    for (int c = 0; c < ob.numChannels; ++c) {
      if (c < 2) out[c] = och[c], nOut = c + 1;
      else if (och[c]) std::memset(och[c], 0, sizeof(T) * static_cast<size_t>(nFrames));
    }

  if (!mSetupDone.load(std::memory_order_acquire)) {
    for (int c = 0; c < nOut; ++c)
      if (out[c]) std::memset(out[c], 0, sizeof(T) * static_cast<size_t>(nFrames));
  } else if (IsBypassed()) {
    BypassBlock<T>(in, out, nOut, nFrames);
  } else {
    FeedBypassDelay<T>(in, nFrames);
    ProcessBuffers(in, 4, out, nOut, nFrames);
  }

  // Report exactly the output channels that are all zeros.
  ob.silenceFlags = 0;
  if (och)
    for (int c = 0; c < ob.numChannels && c < 64; ++c) {
      const T* p = och[c];
      if (!p) continue;
      bool silent = true;
      for (int i = 0; i < nFrames && silent; ++i) silent = p[i] == T(0);
      if (silent) ob.silenceFlags |= (uint64{1} << c);
    }
}

tresult IPlugVST3::process(ProcessData* data) {
  if (!data) return kInvalidArgument;
  const AudioCallScope inAudio;
  // A bus activated or deactivated while processing: from this block on, as after a new activation.
  if (TakePendingConfiguration(false) && mSetupDone.load(std::memory_order_acquire)) {
    ResetBypassDelay();
    OnProcessingReset();
  }
  ApplyParameterChanges(data->inputParameterChanges);
  ApplyProcessContext(data->processContext);
  if (data->numSamples > 0 && data->numOutputs > 0 && data->outputs) {
    if (data->symbolicSampleSize == kSample64)
      ProcessAudio<double>(*data);
    else
      ProcessAudio<float>(*data);
  } else if (data->numSamples == 0 && mSetupDone.load(std::memory_order_acquire)) {
    // A parameter flush: the plug-in takes what changed as at the start of a block.
    ProcessBlock(nullptr, nullptr, 0);
  }
  return kResultOk;
}

// ---- Latency -------------------------------------------------------------------------------------------------

void IPlugVST3::SetLatency(int samples) {
  IPlugProcessor::SetLatency(samples);
  // Changed by a reset inside a host call or by the audio thread (no lock, no host call
  // there): the restart waits for the host's run loop or the plug-in's next timer tick.
  QueueLatencyReport();
}

// With the host's run loop the restart leaves from its UI thread on the loop's next timer
// call; otherwise from the plug-in's timer tick.
bool IPlugVST3::TimerDeliversLatency() {
  std::lock_guard<std::mutex> lock(mHostLock);
  return !mRunLoopTimerRegistered;
}

IComponentHandler* IPlugVST3::AcquireHandler() {
  std::lock_guard<std::mutex> lock(mHostLock);
  if (mComponentHandler) mComponentHandler->addRef();
  return mComponentHandler;
}

bool IPlugVST3::InformHostOfLatencyChange() {
  IComponentHandler* handler = AcquireHandler();
  if (!handler) return false;
  // The host may deactivate and reactivate us inside this call.
  handler->restartComponent(kLatencyChanged);
  handler->release();
  return true;
}

// ---- IEditController -----------------------------------------------------------------------------------------

int32 IPlugVST3::getParameterCount() { return NParams() + 1; }

tresult IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo* info) {
  if (!info || paramIndex < 0 || paramIndex > NParams()) return kInvalidArgument;
  std::memset(info, 0, sizeof(*info));
  info->unitId = kRootUnitId;
  if (paramIndex == NParams()) {
    info->id = kBypassParamId;
    Utf8ToTChar("Bypass", info->title, 128);
    Utf8ToTChar("Bypass", info->shortTitle, 128);
    info->stepCount = 1;
    info->defaultNormalizedValue = 0.0;
    info->flags = kCanAutomate | kIsBypass;
    return kResultOk;
  }
  const IParam* p = GetParam(paramIndex);
  info->id = static_cast<ParamID>(paramIndex);
  Utf8ToTChar(p->Name(), info->title, 128);
  Utf8ToTChar(p->Name(), info->shortTitle, 128);
  Utf8ToTChar(p->UnitLabel(), info->units, 128);
  info->stepCount = p->NSteps();
  info->defaultNormalizedValue = p->DefaultNormalized();
  info->flags = p->CanAutomate() ? kCanAutomate : 0;
  if (p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool) info->flags |= kIsList;
  return kResultOk;
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) {
  if (!string || std::isnan(valueNormalized)) return kInvalidArgument;
  if (id == kBypassParamId) {
    Utf8ToTChar(valueNormalized >= 0.5 ? "on" : "off", string, 128);
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams())) return kInvalidArgument;
  Utf8ToTChar(GetParam(static_cast<int>(id))->FormatValue(valueNormalized, true).c_str(), string, 128);
  return kResultOk;
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) {
  if (!string || !valueNormalized) return kInvalidArgument;
  char text[512];
  TCharToUtf8(string, 128, text, sizeof text);
  if (id == kBypassParamId) {
    if (!std::strcmp(text, "on") || !std::strcmp(text, "1")) *valueNormalized = 1.0;
    else if (!std::strcmp(text, "off") || !std::strcmp(text, "0")) *valueNormalized = 0.0;
    else return kResultFalse;
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams())) return kInvalidArgument;
  const IParam* p = GetParam(static_cast<int>(id));
  double plain = 0.0;
  if (!p->StringToValue(text, &plain)) return kResultFalse;
  *valueNormalized = p->ToNormalized(plain);
  return kResultOk;
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  if (id == kBypassParamId) return valueNormalized >= 0.5 ? 1.0 : 0.0;
  if (id >= static_cast<ParamID>(NParams())) return valueNormalized;
  return GetParam(static_cast<int>(id))->ValueFromNormalized(valueNormalized);
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  if (id == kBypassParamId) return plainValue >= 0.5 ? 1.0 : 0.0;
  if (id >= static_cast<ParamID>(NParams())) return plainValue;
  return GetParam(static_cast<int>(id))->ToNormalized(plainValue);
}

ParamValue IPlugVST3::getParamNormalized(ParamID id) {
  if (id == kBypassParamId) return mControllerValues[static_cast<size_t>(NParams())].load(std::memory_order_relaxed);
  if (id >= static_cast<ParamID>(NParams())) return 0.0;
  return mControllerValues[id].load(std::memory_order_relaxed);
}

// The controller's view only: the processor hears of host changes through process().
tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  if (std::isnan(value)) return kInvalidArgument;
  value = std::clamp(value, 0.0, 1.0);
  if (id == kBypassParamId) {
    SetControllerValue(NParams(), value >= 0.5 ? 1.0 : 0.0);
    return kResultOk;
  }
  if (id >= static_cast<ParamID>(NParams())) return kInvalidArgument;
  SetControllerValue(static_cast<int>(id), value);
  return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  if (handler) handler->addRef();
  IComponentHandler* old;
  {
    std::lock_guard<std::mutex> lock(mHostLock);
    old = mComponentHandler;
    mComponentHandler = handler;
  }
  if (old) old->release();
  DeliverPendingLatency(); // a latency change may have waited for a handler
  return kResultOk;
}

IPlugView* IPlugVST3::createView(FIDString name) {
  if (!name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
#if IPLUG_VST3_EDITOR
  return IPlugVST3View::Create(*this);
#else
  return nullptr; // built without the graphics layer: no editor
#endif
}

// Editor edits: the host hears them from the UI thread as a gesture.
void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  SetControllerValue(paramIdx, normalizedValue);
  if (IComponentHandler* handler = AcquireHandler()) {
    handler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
    handler->release();
  }
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  if (IComponentHandler* handler = AcquireHandler()) {
    handler->beginEdit(static_cast<ParamID>(paramIdx));
    handler->release();
  }
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  if (IComponentHandler* handler = AcquireHandler()) {
    handler->endEdit(static_cast<ParamID>(paramIdx));
    handler->release();
  }
}

// A program change of the plug-in's own. The processor already holds the values; the host is told
// the way VST3 expects for it: one restart with kParamValuesChanged, on which it reads every
// value back through getParamNormalized. No performEdit: these are no user gestures, and they
// would write automation and undo steps for every parameter.
void IPlugVST3::NotifyHostPresetChanged() {
  ControllerFollowsProcessor();
  if (IComponentHandler* handler = AcquireHandler()) {
    handler->restartComponent(kParamValuesChanged);
    handler->release();
  }
}

// ---- IEditController2, IConnectionPoint -------------------------------------------------------------------------

tresult IPlugVST3::setKnobMode(KnobMode) { return kResultFalse; }
tresult IPlugVST3::openHelp(TBool) { return kResultFalse; }
tresult IPlugVST3::openAboutBox(TBool) { return kResultFalse; }

tresult IPlugVST3::connect(IConnectionPoint* other) { return other ? kResultOk : kInvalidArgument; }
tresult IPlugVST3::disconnect(IConnectionPoint*) { return kResultOk; }
tresult IPlugVST3::notify(IMessage* message) { return message ? kResultFalse : kInvalidArgument; }

} // namespace iplug
