/*
 * Builds the AAX effect description for a host. It adds each name piece, the category bits, one
 * algorithm description per channel configuration that qualifies (up to nine) and the two creator
 * functions. Failures are OR-ed into one result and reported through ReportCheckFailure with fixed
 * values. The effect is registered only when every earlier call succeeded. The maker name and
 * version are set in either case.
 */
#include "IPlugAAX_Describe.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace iplug;

namespace aaxentry {

namespace {

// Hosts show these with the report, so they stay as they have always been.
constexpr const char* kCheckSource = "IPlugAAX_Describe";
// Fixed arguments for ReportCheckFailure, one location for algorithm failures and one for
// registration failures.
constexpr const char* kCheckExpression = "err == AAX_SUCCESS";
constexpr int kCheckFlags = 1;
constexpr int kLineDescribeAlgorithms = 199;
constexpr int kLineRegisterEffect = 252;

constexpr int kNumTypeIDs = 9;

} // namespace

AAX_CTypeID NativeTypeID(int k) {
  // k 0 gives 'EFN1' and k 8 gives 'EFN9'. Any other k gives 0, which the describe loop treats as
  // the end.
  return (k >= 0 && k < kNumTypeIDs) ? AAX_FourCC('E', 'F', 'N', static_cast<char>('1' + k)) : 0;
}

AAX_CTypeID AudioSuiteTypeID(int k) {
  return (k >= 0 && k < kNumTypeIDs) ? AAX_FourCC('E', 'F', 'A', static_cast<char>('1' + k)) : 0;
}

AAX_EStemFormat StemFormatForChannels(const IOConfig& config, ERoute direction, int busIdx) {
  const std::vector<int>& buses = direction == kInput ? config.mInputBuses : config.mOutputBuses;
  // A missing bus gives no format. Channel counts that have no case in the switch below give none
  // as well.
  if (busIdx < 0 || busIdx >= static_cast<int>(buses.size())) return AAX_eStemFormat_None;
  switch (buses[static_cast<size_t>(busIdx)]) {
    case 1: return 0x00000001;
    case 2: return 0x00010002;
    case 3: return 0x00020003;
    case 4: return 0x000E0004;
    case 5: return 0x00050005;
    case 6: return 0x00060006;
    case 7: return 0x000B0007;
    case 8: return 0x000C0008;
    case 9: return 0x00120009;
    case 10: return 0x000D000A;
    case 16: return 0x00130010;
    default: return AAX_eStemFormat_None;
  }
}

void FillAaxSetupInfo(AaxSetupInfo& info, int /*configIdx*/, const IOConfig& config, AAX_CTypeID nativeID,
                      AAX_CTypeID audioSuiteID, const AaxEffectIdentity& identity) {
  info.mInputStemFormat = StemFormatForChannels(config, kInput, 0);
  info.mOutputStemFormat = StemFormatForChannels(config, kOutput, 0);
  // Buses beyond the main output count as auxiliary stems, so a single output bus gives 0.
  info.mNumAuxOutputStems = config.NBuses(kOutput) - 1;
  info.mManufacturerID = identity.mManufacturerID;
  info.mProductID = identity.mProductID;
  info.mPluginID = nativeID;
  info.mAudioSuiteID = audioSuiteID;
  info.mCanBypass = true;
  info.mNeedsGlobalMIDI = false;
  info.mNeedsInputMIDI = false;
  info.mInputMIDINodeName = identity.mMIDINodeName;
  info.mInputMIDIChannelMask = 1;
  info.mNeedsOutputMIDI = false;
  info.mOutputMIDINodeName = identity.mMIDINodeName;
  info.mOutputMIDIChannelMask = 0xFFFF;
  info.mNeedsTransport = true;
  info.mLatency = identity.mLatency;
}

AAX_Result IPlugAAX_Describe(AAX_ICollection* collection, const AaxEffectIdentity& identity) {
  if (!collection) return AAX_ERROR_NULL_OBJECT;
  AAX_IEffectDescriptor* descriptor = collection->CreateDescriptor();
  // Both objects are needed before any call is made.
  if (!descriptor) return AAX_ERROR_NULL_OBJECT;

  AAX_Result err = AAX_SUCCESS;

  // Names: each piece up to a "\n", until an empty piece.
  const std::string name = identity.mPluginName ? identity.mPluginName : "";
  // "A\nB" adds A and then B. An empty name adds nothing, and "A\n\nB" stops after A. Only the
  // effect-name results reach err.
  for (size_t start = 0;;) {
    const size_t end = name.find('\n', start);
    const std::string piece = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece.empty()) break;
    err |= descriptor->AddEffectName(piece.c_str());
    collection->AddBundleName(piece.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }

  err |= descriptor->SetCategoryBits(identity.mCategoryBits);

  std::vector<IOConfig> configs;
  ParseChannelIOStr(identity.mChannelIOStr, configs);
  int maxInputBuses = 0;
  // More than one input bus in any configuration means a side-chain exists.
  for (const IOConfig& io : configs) maxInputBuses = std::max(maxInputBuses, io.NBuses(kInput));

  // With a side-chain bus anywhere, only the single-bus configurations are described, each
  // with AAX's own side-chain input.
  int k = 0;
  for (size_t i = 0; i < configs.size(); ++i) {
    if (maxInputBuses > 1 && configs[i].NBuses(kInput) != 1) continue;
    // The loop stops once nine configurations have been described.
    if (NativeTypeID(k) == 0) break;
    AaxSetupInfo info;
    FillAaxSetupInfo(info, static_cast<int>(i), configs[i], NativeTypeID(k), AudioSuiteTypeID(k), identity);
    // Set after FillAaxSetupInfo, which leaves this flag untouched.
    info.mNeedsSideChainInput = maxInputBuses > 1;
    err |= AAX_CIPlugParameters::DescribeAlgorithms(descriptor, info);
    if (err != AAX_SUCCESS) ReportCheckFailure(kCheckSource, kLineDescribeAlgorithms, kCheckExpression, kCheckFlags);
    // k counts only described configurations, so the type IDs stay consecutive.
    ++k;
  }

  err |= descriptor->AddCreatorFunction(&CreateEffectParameters, kAAX_ProcPtrID_Create_EffectParameters);
  err |= descriptor->AddCreatorFunction(&CreateEffectGUI, kAAX_ProcPtrID_Create_EffectGUI);

  // Registration happens only if names, category, algorithms and creators all succeeded.
  if (err != AAX_SUCCESS) {
    ReportCheckFailure(kCheckSource, kLineRegisterEffect, kCheckExpression, kCheckFlags);
  } else {
    err = collection->RegisterEffect(identity.mEffectID, descriptor);
    if (err != AAX_SUCCESS) ReportCheckFailure(kCheckSource, kLineRegisterEffect, kCheckExpression, kCheckFlags);
  }

  collection->SetMakerName(identity.mManufacturerName);
  collection->SetBundleVersion(identity.mVersion);
  return err;
}

} // namespace aaxentry
