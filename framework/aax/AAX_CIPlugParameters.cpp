/*
 * Holds the process-wide host services pointer and implements the AAX parameter object.
 * DescribeAlgorithms turns one AaxSetupInfo into one component with its ports, properties and
 * process callback, then adds it to the descriptor. Host parameters are stored as unique_ptr
 * entries with atomic values and are looked up by index or by linear ID search. The default chunk
 * calls report that there are no chunks.
 */
#include "AAX_CIPlugParameters.h"

#include <algorithm>

namespace {
// An atomic pointer, stored with release and loaded with acquire, so services installed on one
// thread are seen fully built on another.
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
} // namespace

void AAX_SetHostServices(AAX_IHostServices* services) { gHostServices.store(services, std::memory_order_release); }
AAX_IHostServices* AAX_GetHostServices() { return gHostServices.load(std::memory_order_acquire); }

namespace iplug {

void ReportCheckFailure(const char* source, int line, const char* expression, int flags) {
  // Does nothing when no host services have been installed.
  if (AAX_IHostServices* services = AAX_GetHostServices())
    services->HandleAssertFailure(source, line, expression, flags);
}

AAX_CIPlugParameters::AAX_CIPlugParameters() = default;
AAX_CIPlugParameters::~AAX_CIPlugParameters() = default;

AAX_Result AAX_CIPlugParameters::DescribeAlgorithms(AAX_IEffectDescriptor* descriptor, const AaxSetupInfo& setup) {
  if (!descriptor) return AAX_ERROR_NULL_OBJECT;
  AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
  // Without a component, nothing is added to the descriptor.
  if (!component) return AAX_ERROR_NULL_OBJECT;

  // Results are ORed together so later calls still run after a failure; the return can mix several
  // codes rather than name one.
  AAX_Result err = AAX_SUCCESS;
  err |= component->AddAudioIn();
  err |= component->AddAudioOut();
  if (setup.mNeedsGlobalMIDI)
    err |= component->AddMIDINode(AAX_eMIDINodeType_Global, setup.mGlobalMIDINodeName, setup.mGlobalMIDIEventMask);
  if (setup.mNeedsInputMIDI) {
    err |= component->AddMIDINode(AAX_eMIDINodeType_LocalInput, setup.mInputMIDINodeName, setup.mInputMIDIChannelMask);
    // Extra input nodes repeat the same name and mask, so a count of 2 gives three LocalInput
    // nodes, and a negative count adds none.
    for (int32_t i = 0; i < setup.mNumAdditionalInputMIDINodes; ++i)
      err |= component->AddMIDINode(AAX_eMIDINodeType_LocalInput, setup.mInputMIDINodeName, setup.mInputMIDIChannelMask);
  }
  if (setup.mNeedsOutputMIDI)
    err |= component->AddMIDINode(AAX_eMIDINodeType_LocalOutput, setup.mOutputMIDINodeName, setup.mOutputMIDIChannelMask);
  if (setup.mNeedsTransport)
    err |= component->AddMIDINode(AAX_eMIDINodeType_Transport, setup.mTransportNodeName, 0xFFFF);
  // Meters are added only when the count is positive and the ID array is non-null.
  if (setup.mNumMeters > 0 && setup.mMeterIDs) err |= component->AddMeters(setup.mMeterIDs, setup.mNumMeters);
  if (setup.mNeedsSideChainInput) err |= component->AddSideChainIn();
  // Keeps the loop inside the fixed arrays, for example 40 is clamped to 32 and -1 to 0.
  const int32_t nAux = std::clamp<int32_t>(setup.mNumAuxOutputStems, 0, AaxSetupInfo::kMaxAuxOutputStems);
  for (int32_t i = 0; i < nAux; ++i)
    err |= component->AddAuxOutputStem(setup.mAuxOutputStemNames[i], setup.mAuxOutputStemFormats[i]);

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  // If no map is returned, the process proc is not registered and the component is never added to
  // the descriptor.
  if (!properties) return err | AAX_ERROR_NULL_OBJECT;
  // Values are passed through unsigned and cast to int32_t, so the bits are kept, for example a
  // FourCC with its high bit set arrives as a negative int32_t.
  auto add = [&](AAX_EProperty id, uint32_t value) { err |= properties->AddProperty(id, static_cast<int32_t>(value)); };
  add(AAX_eProperty_ManufacturerID, setup.mManufacturerID);
  add(AAX_eProperty_ProductID, setup.mProductID);
  add(AAX_eProperty_PlugInID_Native, setup.mPluginID);
  add(AAX_eProperty_PlugInID_AudioSuite, setup.mAudioSuiteID);
  add(AAX_eProperty_CanBypass, setup.mCanBypass ? 1 : 0);
  add(AAX_eProperty_InputStemFormat, setup.mInputStemFormat);
  add(AAX_eProperty_OutputStemFormat, setup.mOutputStemFormat);
  if (setup.mHybridInputStemFormat != AAX_eStemFormat_None)
    add(AAX_eProperty_HybridInputStemFormat, setup.mHybridInputStemFormat);
  if (setup.mHybridOutputStemFormat != AAX_eStemFormat_None)
    add(AAX_eProperty_HybridOutputStemFormat, setup.mHybridOutputStemFormat);
  add(AAX_eProperty_LatencyContribution, static_cast<uint32_t>(setup.mLatency));
  if (setup.mFlagProperty151) add(AAX_eProperty_Flag151, 1);
  // Property 304 is written only when its flag is false, and then with the value 0.
  if (!setup.mFlagProperty304) add(AAX_eProperty_Flag304, 0);

  err |= component->AddProcessProc(&AAX_CIPlugParameters::AlgorithmProcessFunction, properties);
  // The component is added last, after its process proc and property map are attached.
  err |= descriptor->AddComponent(component);
  return err;
}

void AAX_CIPlugParameters::AlgorithmProcessFunction(AAX_SRenderContext& context) {
  // A context without an instance is ignored.
  if (context.mInstance) context.mInstance->RenderAudio(context);
}

AAX_Result AAX_CIPlugParameters::Initialize(AAX_IController* controller) {
  // The controller is stored before EffectInit runs, so EffectInit can already use Controller().
  mController.store(controller, std::memory_order_release);
  return EffectInit();
}

AAX_CIPlugParameters::HostParameter* AAX_CIPlugParameters::HostParam(int idx) const {
  // Negative or out-of-range indices give null.
  return (idx >= 0 && idx < GetNumberOfParameters()) ? mHostParams[static_cast<size_t>(idx)].get() : nullptr;
}

const char* AAX_CIPlugParameters::GetParameterID(int32_t idx) const {
  const HostParameter* p = HostParam(idx);
  // Points into the stored string, which stays valid until ClearHostParameters destroys the entry.
  return p ? p->mID.c_str() : nullptr;
}

const char* AAX_CIPlugParameters::GetParameterName(int32_t idx) const {
  const HostParameter* p = HostParam(idx);
  return p ? p->mName.c_str() : nullptr;
}

// A linear search where the first match wins if IDs repeat; a null ID gives -1.
int AAX_CIPlugParameters::HostParameterIndex(const char* paramID) const {
  if (!paramID) return -1;
  for (size_t i = 0; i < mHostParams.size(); ++i)
    if (mHostParams[i]->mID == paramID) return static_cast<int>(i);
  return -1;
}

AAX_Result AAX_CIPlugParameters::GetParameterNormalizedValue(const char* paramID, double* value) const {
  const int idx = HostParameterIndex(paramID);
  // The ID is checked first, so an unknown ID with a null output reports an invalid parameter ID.
  if (idx < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value) return AAX_ERROR_NULL_OBJECT;
  *value = HostParameterValue(idx);
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::UpdateParameterNormalizedValue(const char* paramID, double value) {
  const int idx = HostParameterIndex(paramID);
  if (idx < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
  // NaN is kept out of the host-side value; the plug-in side clamps on its own.
  const double v = value == value ? std::clamp(value, 0.0, 1.0) : mHostParams[static_cast<size_t>(idx)]->mDefault;
  // The stored value is updated before the callback, so OnHostParameterUpdate already reads the
  // new value.
  SetHostParameterValue(idx, v);
  OnHostParameterUpdate(idx, v);
  return AAX_SUCCESS;
}

// The default is also the starting value; duplicate IDs are not checked here.
void AAX_CIPlugParameters::AddHostParameter(const std::string& id, const std::string& name, double defaultNormalized) {
  auto p = std::make_unique<HostParameter>();
  p->mID = id;
  p->mName = name;
  p->mDefault = defaultNormalized;
  p->mValue.store(defaultNormalized, std::memory_order_relaxed);
  mHostParams.push_back(std::move(p));
}

void AAX_CIPlugParameters::SetHostParameterValue(int idx, double normalized) {
  // An out-of-range index is ignored.
  if (HostParameter* p = HostParam(idx)) p->mValue.store(normalized, std::memory_order_relaxed);
}

double AAX_CIPlugParameters::HostParameterValue(int idx) const {
  const HostParameter* p = HostParam(idx);
  // An out-of-range index reads as 0.0.
  return p ? p->mValue.load(std::memory_order_relaxed) : 0.0;
}

// A parameter object without state has no chunks.
AAX_Result AAX_CIPlugParameters::GetNumberOfChunks(int32_t* numChunks) const {
  if (!numChunks) return AAX_ERROR_NULL_OBJECT;
  *numChunks = 0;
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* chunkID) const {
  // Every index is invalid, since there are no chunks; a given output is zeroed.
  if (chunkID) *chunkID = 0;
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CIPlugParameters::GetChunkSize(AAX_CTypeID, uint32_t* size) {
  if (size) *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CIPlugParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) { return AAX_ERROR_INVALID_CHUNK_ID; }
AAX_Result AAX_CIPlugParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) { return AAX_ERROR_INVALID_CHUNK_ID; }

AAX_Result AAX_CIPlugParameters::CompareActiveChunk(const AAX_SPlugInChunk*, AAX_CBoolean* isEqual) {
  // With no chunks, every chunk is reported as equal to the active state.
  if (!isEqual) return AAX_ERROR_NULL_OBJECT;
  *isEqual = 1;
  return AAX_SUCCESS;
}

} // namespace iplug
