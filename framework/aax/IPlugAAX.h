#pragma once
// The AAX format wrapper: the plug-in as an AAX parameter object.
//
// - Host parameters "1" to "N" are the plug-in's parameters 0 to N-1; "MasterBypassID" is the
//   master bypass, which passes the main input to the output delayed by the reported latency.
// - The state is one chunk whose ID is the plug-in's unique code and whose data is the
//   plug-in state (SerializeState) with nothing around it.
// - The side-chain arrives as one channel and is handed to the plug-in as internal input 2;
//   the plug-in spreads it over its sidechain pair.
// - AAX hosts announce no maximum block size. The wrapper sets up for the longest render call
//   an AAX host makes (kMaxBlockSize), so every buffer is sized before the first block; a
//   longer call is processed in pieces of at most that, without allocating.
//
// Threads: as AAX_CIPlugParameters; SetLatency may come from any thread. A latency reported
// inside a render call reaches the host with the next timer tick.
#include "AAX_CIPlugParameters.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

namespace iplug {

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters {
public:
  // Pro Tools, the AAX host, hands a Native plug-in at most 1024 frames per render call, its
  // largest processing buffer.
  static constexpr int kMaxBlockSize = 1024;
  static constexpr int kMaxMainChannels = 2;
  static constexpr int kSideChainChannel = 2;  // internal input that receives the side-chain
  // Bypass delay line per channel (a power of two); longer latencies are capped to it.
  static constexpr int kBypassHistory = 8192;

  IPlugAAX(const InstanceInfo& info, const Config& config);
  ~IPlugAAX() override;

  // The host is done with the instance: the timer stops before the object goes.
  void Release() override;

  // ---- AAX_CIPlugParameters ----------------------------------------------------------------
  AAX_Result GetNumberOfChunks(int32_t* numChunks) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
  // Writes the state and remembers it: the next GetChunk hands out exactly these bytes.
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
  // Equal when the record holds exactly the current state (any other chunk ID counts as equal).
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) override;
  void RenderAudio(AAX_SRenderContext& context) override;

  bool IsBypassed() const;

  // ---- IPlugAPIBase / IPlugProcessor -------------------------------------------------------
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void SetLatency(int samples) override;
  // SetSignalLatency; false without a host controller.
  bool InformHostOfLatencyChange() override;
  // A preset recalled or loaded from the editor: the host-side parameters take the new values and
  // the host learns that the plug-in changed its state.
  void NotifyHostPresetChanged() override;

protected:
  // Host parameters, sample rate, the start-up pass of every parameter through
  // OnParamChange (so the signal path and the latency follow the parameters from the first
  // block, as in the other formats) and the processing reset.
  AAX_Result EffectInit() override;
  void OnHostParameterUpdate(int idx, double normalized) override;

private:
  // The one state chunk's ID: the plug-in's unique code.
  AAX_CTypeID StateChunkID() const { return static_cast<AAX_CTypeID>(GetUniqueID()); }
  // A host is attached and the index is one of the plug-in's parameters (not the bypass).
  bool ControllerKnows(int paramIdx) const { return Controller() && paramIdx >= 0 && paramIdx < NParams(); }
  // Every host-side parameter takes the plug-in's current value (no notification).
  void UpdateHostParameters();
  void SetChannelLayout(int nInputs, int nOutputs, bool sideChain);
  // Stores the block's main input in the bypass history and, when bypassed, writes the
  // delayed input to the outputs. Safe when inputs and outputs are the same buffers.
  void RunBypassHistory(const AAX_SRenderContext& context, int nIn, int nOut, bool bypassed);

  int mBypassIdx = -1;
  IByteChunk mHostChunk;          // the state whose size the host was last told
  bool mHostChunkPending = false;
  float mBypassHistory[kMaxMainChannels][kBypassHistory] = {};
  int mBypassWritePos = 0;
};

} // namespace iplug
