/*
 * Adapts the plug-in to the AAX parameter-object interface. EffectInit mirrors every plug-in
 * parameter as a host parameter, appends a master bypass, then sets the sample rate, runs the
 * parameters' start-up pass and resets processing. Edits from the editor go out through the
 * controller as touch, value and release; host edits come back through OnHostParameterUpdate. The
 * state travels as one chunk, and GetChunkSize caches the serialized bytes in mHostChunk for the
 * GetChunk that follows. RenderAudio turns the render context into time info and channel
 * connections, always feeds the bypass delay line, and then either leaves the delayed input in the
 * outputs or calls ProcessBuffers.
 */
#include "IPlugAAX.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace iplug {

// The bypass ring buffer wraps its positions with the mask kBypassHistory - 1, which gives the
// right index only for a power of two.
static_assert((IPlugAAX::kBypassHistory & (IPlugAAX::kBypassHistory - 1)) == 0, "bypass history is a power of two");

IPlugAAX::IPlugAAX(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, info), IPlugProcessor(config) {}

IPlugAAX::~IPlugAAX() = default;

void IPlugAAX::Release() {
  StopTimer();
  DestroyWhenIdle(); // released inside a nested loop of its editor: when that returns
}

AAX_Result IPlugAAX::EffectInit() {
  ClearHostParameters();
  for (int i = 0; i < NParams(); ++i) {
    const IParam* p = GetParam(i);
    // Host IDs are the one-based index as text, so plug-in parameter 0 is "1" and parameter 9 is
    // "10".
    AddHostParameter(std::to_string(i + 1), p->Name(), p->DefaultNormalized());
    SetHostParameterValue(i, p->NormalizedValue());
  }
  // The bypass is appended after the plug-in's parameters, so its host index equals NParams(). The
  // idx < NParams() tests in OnHostParameterUpdate and ControllerKnows therefore leave it out.
  mBypassIdx = NParams();
  AddHostParameter(kAAXMasterBypassID, "Master Bypass", 0.0);

  double sampleRate = 44100.0;
  // The controller's result is not checked: if it writes nothing, the rate stays at 44100.
  if (Controller()) Controller()->GetSampleRate(&sampleRate);
  SetSampleRate(sampleRate);

  // The sample rate is set before this pass, so OnParamChange already sees the host's rate.
  InitialiseParams();

  // Buffers are sized for the largest render call before the reset, so the first block allocates
  // nothing.
  SetBlockSize(kMaxBlockSize);
  OnProcessingReset();
  return AAX_SUCCESS;
}

void IPlugAAX::OnHostParameterUpdate(int idx, double normalized) {
  // Indexes at or past NParams(), the bypass among them, stay host values only and never reach the
  // plug-in.
  if (idx >= 0 && idx < NParams()) SetParameterValueFromHost(idx, normalized);
}

// Before EffectInit mBypassIdx is -1, so the instance is never bypassed; after it, a normalised
// value of 0.5 or more means on.
bool IPlugAAX::IsBypassed() const { return mBypassIdx >= 0 && HostParameterValue(mBypassIdx) >= 0.5; }

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue) {
  // The host-side copy is updated even when no controller is attached.
  SetHostParameterValue(paramIdx, normalizedValue);
  if (ControllerKnows(paramIdx))
    Controller()->SetParameterNormalizedValue(GetParameterID(paramIdx), normalizedValue);
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx) {
  // Touch and release bracket the SetParameterNormalizedValue calls that InformHostOfParamChange
  // makes during a gesture.
  if (ControllerKnows(paramIdx)) Controller()->TouchParameter(GetParameterID(paramIdx));
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx) {
  if (ControllerKnows(paramIdx)) Controller()->ReleaseParameter(GetParameterID(paramIdx));
}

// From a render call the news waits for the next timer tick.
void IPlugAAX::SetLatency(int samples) {
  IPlugProcessor::SetLatency(samples);
  QueueLatencyReport();
  // Outside a render call the report goes out at once; RenderAudio's AudioCallScope is what makes
  // InAudioCall true.
  if (!InAudioCall()) DeliverPendingLatency();
}

bool IPlugAAX::InformHostOfLatencyChange() {
  if (!Controller()) return false;
  // Latency() is read at delivery, so a deferred report carries the value current at that moment.
  Controller()->SetSignalLatency(Latency());
  return true;
}

void IPlugAAX::UpdateHostParameters() {
  // Only the plug-in's parameters are copied; the bypass host value is left as it is.
  for (int i = 0; i < NParams(); ++i) SetHostParameterValue(i, GetParam(i)->NormalizedValue());
}

void IPlugAAX::NotifyHostPresetChanged() {
  UpdateHostParameters();
  CountPlugInChange();
}

// ---- State chunk --------------------------------------------------------------------------------

AAX_Result IPlugAAX::GetNumberOfChunks(int32_t* numChunks) const {
  if (!numChunks) return AAX_ERROR_NULL_OBJECT;
  *numChunks = 1;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const {
  if (!chunkID) return AAX_ERROR_NULL_OBJECT;
  // Only index 0 exists; any other index also zeroes the returned ID.
  if (index != 0) {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = StateChunkID();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
  if (!size) return AAX_ERROR_NULL_OBJECT;
  *size = 0;
  if (chunkID != StateChunkID()) return AAX_ERROR_INVALID_CHUNK_ID;
  mHostChunk.Clear();
  // The pending flag marks mHostChunk as the bytes whose size was just reported. If serializing
  // fails, the size stays 0.
  mHostChunkPending = SerializeState(mHostChunk);
  if (!mHostChunkPending) return AAX_ERROR_INVALID_CHUNK_ID;
  *size = static_cast<uint32_t>(mHostChunk.Size());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
  if (chunkID != StateChunkID()) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk || !chunk->fData) return AAX_ERROR_NULL_OBJECT;
  // The state's length depends on the values, which may have changed since the host asked for
  // the size: hand out the state that was measured, and never more than the host reserved.
  if (!mHostChunkPending) {
    mHostChunk.Clear();
    if (!SerializeState(mHostChunk)) return AAX_ERROR_INVALID_CHUNK_ID;
  }
  // The cache is used up before the size check, so a refused get cannot hand stale bytes to a
  // later call.
  mHostChunkPending = false;
  // For example, if the host reserved 100 bytes and the state is 120, the call returns
  // INVALID_ARGUMENT and copies nothing.
  if (chunk->fSize < 0 || mHostChunk.Size() > chunk->fSize) return AAX_ERROR_INVALID_ARGUMENT;
  std::memcpy(chunk->fData, mHostChunk.GetData(), static_cast<size_t>(mHostChunk.Size()));
  chunk->fSize = mHostChunk.Size();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  if (chunkID != StateChunkID()) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk) return AAX_ERROR_NULL_OBJECT;
  if (chunk->fSize < 0) return AAX_ERROR_INVALID_ARGUMENT;
  // A zero-size record may have null data; the reader then gets an empty state.
  if (chunk->fSize > 0 && !chunk->fData) return AAX_ERROR_NULL_OBJECT;
  mHostChunkPending = false;  // a measured state no longer describes the instance

  IByteChunk state;
  state.PutBytes(chunk->fData, chunk->fSize);
  const StateLoadScope load(*this);
  const int pos = UnserializeState(state, 0);
  // Whatever the reader applied, the host's parameters and the editor follow it.
  UpdateHostParameters();
  OnStateRestored();
  CountPlugInChange();
  // pos is the reader's end position, negative when it refused the data. Even then the host
  // values, the editor and the change count are updated; only the result reports the refusal.
  return pos < 0 ? AAX_ERROR_INVALID_ARGUMENT : AAX_SUCCESS;
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) {
  if (!chunk || !isEqual) return AAX_ERROR_NULL_OBJECT;
  *isEqual = 1;
  if (chunk->fChunkID != StateChunkID()) return AAX_SUCCESS;
  IByteChunk current;
  if (!SerializeState(current)) return AAX_ERROR_INVALID_CHUNK_ID;
  // Equal needs both the same size and the same bytes. A null fData is never equal, even against
  // an empty state.
  const bool same = chunk->fSize == current.Size() && chunk->fData &&
                    std::memcmp(chunk->fData, current.GetData(), static_cast<size_t>(current.Size())) == 0;
  *isEqual = same ? 1 : 0;
  return AAX_SUCCESS;
}

// ---- Audio --------------------------------------------------------------------------------------

void IPlugAAX::SetChannelLayout(int nInputs, int nOutputs, bool sideChain) {
  // Every channel is disconnected first and the wanted ones are reconnected after, so a layout
  // from an earlier call cannot linger.
  SetChannelConnections(kInput, 0, kMaxChannels, false);
  SetChannelConnections(kInput, 0, nInputs, true);
  SetChannelConnections(kInput, kSideChainChannel, 1, sideChain);
  SetChannelConnections(kOutput, 0, kMaxChannels, false);
  SetChannelConnections(kOutput, 0, nOutputs, true);
}

void IPlugAAX::RunBypassHistory(const AAX_SRenderContext& context, int nIn, int nOut, bool bypassed) {
  constexpr int kMask = kBypassHistory - 1;
  const int n = context.mBufferLength;
  // The delay is the latency clamped to 0..8191. Example: write position 10 and delay 64 read slot
  // (10 - 64) & 8191 = 8138, which wraps back into the previous lap.
  const int delay = std::clamp(Latency(), 0, kBypassHistory - 1);
  // Both main channels are written every block, with zeros where no input exists, so the history
  // stays continuous when the channel count changes.
  for (int c = 0; c < kMaxMainChannels; ++c) {
    const float* in = c < nIn ? context.mInputs[c] : nullptr;
    float* out = bypassed && c < nOut ? context.mOutputs[c] : nullptr;
    float* history = mBypassHistory[c];
    for (int i = 0; i < n; ++i) {
      const int pos = (mBypassWritePos + i) & kMask;
      history[pos] = in ? in[i] : 0.0f;  // read before out[i] is written: in and out may alias
      if (out) out[i] = history[(pos - delay) & kMask];
    }
  }
  mBypassWritePos = (mBypassWritePos + n) & kMask;
}

void IPlugAAX::RenderAudio(AAX_SRenderContext& context) {
  // Marks the call as audio-thread for its whole duration, so SetLatency defers its report.
  const AudioCallScope inAudio;
  const int nFrames = context.mBufferLength;
  // An empty or negative buffer does nothing, so the bypass history does not advance either.
  if (nFrames <= 0) return;
  if (context.mTransport) {
    ITimeInfo ti;
    ti.mTempo = context.mTransport->mTempo;
    ti.mTransportIsRunning = context.mTransport->mIsPlaying;
    ti.mSamplePos = static_cast<double>(context.mTransport->mSamplePos);
    ti.mPPQPos = context.mTransport->mPPQPos;
    ti.mNumerator = context.mTransport->mNumerator;
    ti.mDenominator = context.mTransport->mDenominator;
    SetTimeInfo(ti);
  }

  // Counts are clamped to 0..2, and they are 0 when the buffer array itself is null.
  const int nIn = context.mInputs ? std::clamp<int>(context.mNumInputs, 0, kMaxMainChannels) : 0;
  const int nOut = context.mOutputs ? std::clamp<int>(context.mNumOutputs, 0, kMaxMainChannels) : 0;
  SetChannelLayout(nIn, nOut, context.mSideChain != nullptr);

  const bool bypassed = IsBypassed();
  // The history runs even when not bypassed, so turning bypass on has the last latency's worth of
  // input ready.
  RunBypassHistory(context, nIn, nOut, bypassed);
  if (bypassed) return;

  // Four slots: main inputs 0 and 1, the side-chain at 2, and slot 3 left null.
  const float* inputs[kSideChainChannel + 2] = {};
  for (int c = 0; c < nIn; ++c) inputs[c] = context.mInputs[c];
  inputs[kSideChainChannel] = context.mSideChain;
  ProcessBuffers(inputs, kSideChainChannel + 2, context.mOutputs, nOut, nFrames);
}

} // namespace iplug
