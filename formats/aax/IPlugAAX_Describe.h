#pragma once
// The AAX deliverable's entry: the effect description a host asks for when it loads the module,
// and the functions that create an instance's parameter object and editor object.
#include "AAX_CIPlugParameters.h"
#include "IPlugProcessor.h"

namespace aaxentry {

// What the description is made of; compiled from the plug-in's configuration.
struct AaxEffectIdentity {
  const char* mPluginName;
  const char* mMIDINodeName;     // the plug-in's name followed by " Midi"
  const char* mChannelIOStr;
  AAX_CTypeID mManufacturerID;
  AAX_CTypeID mProductID;
  const char* mEffectID;
  const char* mManufacturerName;
  int32_t mVersion;              // major << 16 | minor << 8 | fix
  int32_t mLatency;
  uint32_t mCategoryBits;
};

extern const AaxEffectIdentity kEffectIdentity;

// Type identifiers of the k-th described configuration: 'EFN1', 'EFN2', ... and 'EFA1', ...
// Nine of each exist; NativeTypeID(k) is 0 beyond them.
AAX_CTypeID NativeTypeID(int k);
AAX_CTypeID AudioSuiteTypeID(int k);

// The stem format for the channel count of one bus (direction 0 input, 1 output);
// AAX_eStemFormat_None for a count AAX has no format for, or a bus that does not exist.
AAX_EStemFormat StemFormatForChannels(const iplug::IOConfig& config, iplug::ERoute direction, int busIdx);

// Fills the record of one described configuration (all but the side-chain flag).
void FillAaxSetupInfo(iplug::AaxSetupInfo& info, int configIdx, const iplug::IOConfig& config,
                      AAX_CTypeID nativeID, AAX_CTypeID audioSuiteID,
                      const AaxEffectIdentity& identity = kEffectIdentity);

// Describes the effect to the host's collection: 0, -20004 without a descriptor, or the OR
// of the failing calls' results. Failed checks are reported at lines 199 and 252.
AAX_Result IPlugAAX_Describe(AAX_ICollection* collection, const AaxEffectIdentity& identity);
AAX_Result DescribeEffects(AAX_ICollection* collection);

// Creation functions registered with the effect (0: the parameter object, 1: the editor).
// Neither throws; each returns null when nothing could be created.
AAX_IACFUnknown* CreateEffectParameters();
AAX_IACFUnknown* CreateEffectGUI();

} // namespace aaxentry
