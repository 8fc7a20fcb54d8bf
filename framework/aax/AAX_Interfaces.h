#pragma once
// The host side of AAX as the plug-in sees it: result codes, type identifiers, stem formats,
// the description interfaces a host hands to the registration entry, the controller an instance
// talks to, the chunk record and the render context.
//
// There is no AAX host on Linux, so these are our own small interfaces with the calls and
// values the AAX deliverable relies on; AAXRecordingHost.h implements them for tests and
// records every call. Where a value is not fixed by what hosts see, it is ours.
#include <cstdint>

namespace iplug { class AAX_CIPlugParameters; }

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;   // four-character code, first character most significant
using AAX_CBoolean = uint8_t;
using AAX_EStemFormat = uint32_t;

constexpr AAX_CTypeID AAX_FourCC(char a, char b, char c, char d) {
  return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(c)) << 8) |
         static_cast<AAX_CTypeID>(static_cast<unsigned char>(d));
}

// ---- Results ------------------------------------------------------------------------------
constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
// Ours: a chunk record whose size does not fit (negative, or more than the host reserved),
// or chunk data the state reader refused.
constexpr AAX_Result AAX_ERROR_INVALID_ARGUMENT = -20030;

// ---- Stem formats (the low 16 bits are the channel count) ------------------------------------
constexpr AAX_EStemFormat AAX_eStemFormat_Mono = 0x00000001;
constexpr AAX_EStemFormat AAX_eStemFormat_Stereo = 0x00010002;
constexpr AAX_EStemFormat AAX_eStemFormat_None = 0xFF9C0000;

// ---- Component properties -------------------------------------------------------------------
// 60, 151 and 304 are the host's own numbers; the others are ours.
enum AAX_EProperty : int32_t {
  AAX_eProperty_ManufacturerID = 1,
  AAX_eProperty_ProductID = 2,
  AAX_eProperty_PlugInID_Native = 3,
  AAX_eProperty_PlugInID_AudioSuite = 4,
  AAX_eProperty_InputStemFormat = 5,
  AAX_eProperty_OutputStemFormat = 6,
  AAX_eProperty_HybridInputStemFormat = 7,
  AAX_eProperty_HybridOutputStemFormat = 8,
  AAX_eProperty_LatencyContribution = 9,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_Flag151 = 151,
  AAX_eProperty_Flag304 = 304,
};

enum AAX_EMIDINodeType : int32_t {
  AAX_eMIDINodeType_Global = 0,
  AAX_eMIDINodeType_LocalInput = 1,
  AAX_eMIDINodeType_LocalOutput = 2,
  AAX_eMIDINodeType_Transport = 3,
};

// Identifiers of the creation functions an effect registers.
enum AAX_CProcPtrID : int32_t {
  kAAX_ProcPtrID_Create_EffectParameters = 0,
  kAAX_ProcPtrID_Create_EffectGUI = 1,
};

// ---- Objects the host creates through the registered functions ------------------------------
// The host ends an object's life with Release.
class AAX_IACFUnknown {
public:
  virtual ~AAX_IACFUnknown() = default;
  virtual void Release() { delete this; }
};

using AAX_CreatorFunction = AAX_IACFUnknown* (*)();

// ---- Audio ----------------------------------------------------------------------------------
struct AAX_STransport {
  double mTempo = 120.0;
  bool mIsPlaying = false;
  int64_t mSamplePos = 0;
  double mPPQPos = 0.0;
  int32_t mNumerator = 4;
  int32_t mDenominator = 4;
};

// One render call of one instance, on the host's audio thread. Input and output may be the
// same buffers. mSideChain is the one side-chain channel, or null when nothing is routed to it.
struct AAX_SRenderContext {
  iplug::AAX_CIPlugParameters* mInstance = nullptr;
  const float* const* mInputs = nullptr;
  int32_t mNumInputs = 0;
  float* const* mOutputs = nullptr;
  int32_t mNumOutputs = 0;
  const float* mSideChain = nullptr;
  int32_t mBufferLength = 0;
  const AAX_STransport* mTransport = nullptr;
};

using AAX_CProcessProc = void (*)(AAX_SRenderContext& context);

// ---- Description ------------------------------------------------------------------------------
class AAX_IPropertyMap {
public:
  virtual ~AAX_IPropertyMap() = default;
  virtual AAX_Result AddProperty(AAX_EProperty property, int32_t value) = 0;
};

// One processing component (one channel configuration) of an effect.
class AAX_IComponentDescriptor {
public:
  virtual ~AAX_IComponentDescriptor() = default;
  virtual AAX_Result AddAudioIn() = 0;
  virtual AAX_Result AddAudioOut() = 0;
  virtual AAX_Result AddSideChainIn() = 0;
  virtual AAX_Result AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) = 0;
  virtual AAX_Result AddMeters(const AAX_CTypeID* meterIDs, int32_t count) = 0;
  virtual AAX_Result AddAuxOutputStem(const char* name, AAX_EStemFormat format) = 0;
  // A new property map owned by the component, or null.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  virtual AAX_Result AddProcessProc(AAX_CProcessProc proc, AAX_IPropertyMap* properties) = 0;
};

class AAX_IEffectDescriptor {
public:
  virtual ~AAX_IEffectDescriptor() = default;
  virtual AAX_Result AddEffectName(const char* name) = 0;
  virtual AAX_Result SetCategoryBits(uint32_t bits) = 0;
  // A new component owned by the descriptor, or null; AddComponent adds it to the effect.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddCreatorFunction(AAX_CreatorFunction function, AAX_CProcPtrID id) = 0;
};

// What the host hands to the registration entry.
class AAX_ICollection {
public:
  virtual ~AAX_ICollection() = default;
  // A new effect descriptor owned by the collection, or null.
  virtual AAX_IEffectDescriptor* CreateDescriptor() = 0;
  virtual AAX_Result AddBundleName(const char* name) = 0;
  virtual AAX_Result RegisterEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetMakerName(const char* name) = 0;
  virtual AAX_Result SetBundleVersion(int32_t version) = 0;
};

// The host's services for failed checks; present only when the host provides them.
class AAX_IHostServices {
public:
  virtual ~AAX_IHostServices() = default;
  virtual AAX_Result HandleAssertFailure(const char* source, int32_t line, const char* expression, int32_t flags) = 0;
};

// Installed by the host when it loads the module (null: no services).
void AAX_SetHostServices(AAX_IHostServices* services);
AAX_IHostServices* AAX_GetHostServices();

// ---- The instance's view of its host --------------------------------------------------------
// Calls may come from the host's main thread or, for the latency, from the plug-in's timer.
class AAX_IController {
public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetSampleRate(double* sampleRate) const = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  // Automation from the plug-in's editor: gesture start, new normalised value, gesture end.
  virtual AAX_Result TouchParameter(const char* paramID) = 0;
  virtual AAX_Result SetParameterNormalizedValue(const char* paramID, double normalized) = 0;
  virtual AAX_Result ReleaseParameter(const char* paramID) = 0;
};

// ---- State chunk ------------------------------------------------------------------------------
// The host owns the record and its data. For a get, fSize holds on entry the number of bytes
// the host reserved at fData and on return the number written; for a set or a comparison it
// is the number of bytes at fData.
struct AAX_SPlugInChunk {
  int32_t fVersion = 0;
  AAX_CTypeID fManufacturerID = 0;
  AAX_CTypeID fProductID = 0;
  AAX_CTypeID fPlugInID = 0;
  AAX_CTypeID fChunkID = 0;
  char fName[32] = {};
  int32_t fSize = 0;
  void* fData = nullptr;
};
