#pragma once
// The AAX parameter object: what an AAX host holds of an instance. It keeps the host-side
// parameters (identifier, name, normalised value), answers the chunk calls and receives the
// render calls; IPlugAAX fills in the behaviour. DescribeAlgorithms turns one AaxSetupInfo
// into one processing component of an effect description.
//
// Threads: Initialize, the parameter calls and the chunk calls come from the host's main
// thread; RenderAudio from its audio thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AAX_Interfaces.h"

namespace iplug {

// The identifier of the master bypass parameter.
constexpr const char* kAAXMasterBypassID = "MasterBypassID";

// Everything one processing component needs; a new record holds the defaults below.
struct AaxSetupInfo {
  static constexpr int kMaxAuxOutputStems = 32;
  static constexpr AAX_CTypeID kNoID = AAX_FourCC('n', 'o', 'n', 'e');

  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  uint32_t mInputMIDIChannelMask = 0xFFFF;
  int32_t mNumAdditionalInputMIDINodes = 0;
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  const char* mTransportNodeName = "Transport";
  int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  int32_t mNumAuxOutputStems = 0;
  const char* mAuxOutputStemNames[kMaxAuxOutputStems] = {};
  AAX_EStemFormat mAuxOutputStemFormats[kMaxAuxOutputStems];
  AAX_EStemFormat mHybridInputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mHybridOutputStemFormat = AAX_eStemFormat_None;
  AAX_EStemFormat mInputStemFormat = AAX_eStemFormat_Mono;
  AAX_EStemFormat mOutputStemFormat = AAX_eStemFormat_Mono;
  bool mFlagProperty151 = false;  // property 151 is set to 1 only when true
  bool mCanBypass = true;         // property 60, passed as its value
  bool mNeedsSideChainInput = false;
  AAX_CTypeID mManufacturerID = kNoID;
  AAX_CTypeID mProductID = kNoID;
  AAX_CTypeID mPluginID = kNoID;            // native
  AAX_CTypeID mAudioSuiteID = kNoID;
  bool mFlagProperty304 = true;   // property 304 is set to 0 only when false
  int32_t mLatency = 0;

  AaxSetupInfo() {
    for (auto& f : mAuxOutputStemFormats) f = AAX_eStemFormat_Mono;
  }
};

class AAX_CIPlugParameters : public AAX_IACFUnknown {
public:
  AAX_CIPlugParameters();
  ~AAX_CIPlugParameters() override;

  // Adds one processing component for setup to the effect; the OR of every call's result.
  static AAX_Result DescribeAlgorithms(AAX_IEffectDescriptor* descriptor, const AaxSetupInfo& setup);
  // The audio callback every component registers: hands the call to its instance.
  static void AlgorithmProcessFunction(AAX_SRenderContext& context);

  // ---- Host calls ---------------------------------------------------------------------------
  // Once, after creation: the controller stays valid until the object is released.
  AAX_Result Initialize(AAX_IController* controller);

  int32_t GetNumberOfParameters() const { return static_cast<int32_t>(mHostParams.size()); }
  // The identifier of the parameter at idx, or null.
  const char* GetParameterID(int32_t idx) const;
  const char* GetParameterName(int32_t idx) const;
  AAX_Result GetParameterNormalizedValue(const char* paramID, double* value) const;
  // The host sets (automates) a parameter.
  AAX_Result UpdateParameterNormalizedValue(const char* paramID, double value);
  const char* GetMasterBypassParameter() const { return kAAXMasterBypassID; }

  virtual AAX_Result GetNumberOfChunks(int32_t* numChunks) const;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size);
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk);
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk);
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual);

  // How often the plug-in changed its state behind the host's back (a chunk was set, a preset
  // recalled or loaded from the editor).
  int32_t NumPlugInChanges() const { return mNumPlugInChanges.load(std::memory_order_relaxed); }

  virtual void RenderAudio(AAX_SRenderContext& context) = 0;

protected:
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  // A host-side parameter changed from the host (index into the host parameter list).
  virtual void OnHostParameterUpdate(int /*idx*/, double /*normalized*/) {}

  AAX_IController* Controller() const { return mController.load(std::memory_order_acquire); }
  void ClearHostParameters() { mHostParams.clear(); }
  void AddHostParameter(const std::string& id, const std::string& name, double defaultNormalized);
  // Sets the host-side value only (no notification).
  void SetHostParameterValue(int idx, double normalized);
  double HostParameterValue(int idx) const;
  int HostParameterIndex(const char* paramID) const;
  void CountPlugInChange() { mNumPlugInChanges.fetch_add(1, std::memory_order_relaxed); }

private:
  struct HostParameter {
    std::string mID;
    std::string mName;
    double mDefault = 0.0;
    std::atomic<double> mValue{0.0};
  };
  // The parameter at idx, or null.
  HostParameter* HostParam(int idx) const;

  // Set by the host's thread, read by the timer's latency reports as well.
  std::atomic<AAX_IController*> mController{nullptr};
  std::vector<std::unique_ptr<HostParameter>> mHostParams;
  std::atomic<int32_t> mNumPlugInChanges{0};
};

// Passes a failed check to the host's services, when the host has provided them.
void ReportCheckFailure(const char* source, int line, const char* expression, int flags);

} // namespace iplug
