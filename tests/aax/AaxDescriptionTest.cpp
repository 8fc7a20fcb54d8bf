// The AAX effect description as a host records it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AAXRecordingHost.h"
#include "AAX_CEffectGUI_IPLUG.h"
#include "IPlugAAX_Describe.h"
#include "TarvicOrvantis.h"

using namespace aaxentry;
using aaxhost::RecordingCollection;
using aaxhost::RecordingComponent;
using aaxhost::RecordingHostServices;
using aaxhost::ScopedHostServices;

namespace {

// An arbitrary non-success result that a test makes one host call return; with a single failing
// call it should come back unchanged as the result of describing.
constexpr AAX_Result kSomeFailure = -20010;

// Copies the plug-in's identity and replaces only the name, so a naming case changes nothing else
// in the description.
AaxEffectIdentity IdentityNamed(const char* name) {
  AaxEffectIdentity id = kEffectIdentity;
  id.mPluginName = name;
  return id;
}

// Checks that every report the host services recorded came from the same check expression with the
// same flags, and keeps only each report's line, so a test compares just which checks fired and in
// what order.
std::vector<int> ReportedLines(const RecordingHostServices& services) {
  std::vector<int> lines;
  for (const auto& r : services.mReports) {
    EXPECT_EQ(r.mSource, "IPlugAAX_Describe");
    EXPECT_EQ(r.mExpression, "err == AAX_SUCCESS");
    EXPECT_EQ(r.mFlags, 1);
    lines.push_back(r.mLine);
  }
  return lines;
}

} // namespace

// The successful path: one effect registered under its identifier, no reports, and two components
// that differ only in their type identifiers and stem format.
TEST(AaxDescription, DescribesOneEffectWithTheMonoAndStereoComponentsInOrder) {
  RecordingCollection host;
  RecordingHostServices services;
  ScopedHostServices scope(&services);

  // Success must leave the report list empty; any failed check in the describing code would add an
  // entry there.
  ASSERT_EQ(DescribeEffects(&host), AAX_SUCCESS);
  EXPECT_TRUE(services.mReports.empty());

  ASSERT_EQ(host.mRegistered.size(), 1u);
  EXPECT_EQ(host.mRegistered[0].first, "com.Tarvic.aax.TarvicOrvantis");
  const auto* effect = host.mRegistered[0].second;
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->mNames, std::vector<std::string>{"TarvicOrvantis"});
  EXPECT_EQ(host.mBundleNames, std::vector<std::string>{"TarvicOrvantis"});
  EXPECT_EQ(effect->mCategoryBits, 0u);
  EXPECT_EQ(host.mMakerName, "Tarvic");
  EXPECT_EQ(host.mBundleVersion, 0x00010001);
  ASSERT_EQ(effect->mCreators.count(kAAX_ProcPtrID_Create_EffectParameters), 1u);
  ASSERT_EQ(effect->mCreators.count(kAAX_ProcPtrID_Create_EffectGUI), 1u);

  // The type identifiers follow the described configurations, not their positions in the
  // channel text ("2-2" is the seventh configuration but the second described).
  struct Expected {
    const char* native;
    const char* audioSuite;
    AAX_EStemFormat stem;
  } const expected[] = {{"EFN1", "EFA1", 0x00000001}, {"EFN2", "EFA2", 0x00010002}};
  ASSERT_EQ(effect->mComponents.size(), 2u);
  // Every other property and node count must match for both components, including one side-chain
  // input each.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].native);
    const RecordingComponent* c = effect->mComponents[i];
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->mProperties, nullptr);
    const auto& p = *c->mProperties;
    const char* n = expected[i].native;
    const char* a = expected[i].audioSuite;
    EXPECT_EQ(p.Get(AAX_eProperty_PlugInID_Native), AAX_FourCC(n[0], n[1], n[2], n[3]));
    EXPECT_EQ(p.Get(AAX_eProperty_PlugInID_AudioSuite), AAX_FourCC(a[0], a[1], a[2], a[3]));
    EXPECT_EQ(p.Get(AAX_eProperty_ManufacturerID), AAX_FourCC('T', 'v', 'r', 'c'));
    EXPECT_EQ(p.Get(AAX_eProperty_ProductID), AAX_FourCC('Q', 'z', 'd', 'w'));
    EXPECT_EQ(p.Get(AAX_eProperty_InputStemFormat), expected[i].stem);
    EXPECT_EQ(p.Get(AAX_eProperty_OutputStemFormat), expected[i].stem);
    EXPECT_EQ(p.Get(AAX_eProperty_CanBypass), 1u);
    EXPECT_EQ(p.Get(AAX_eProperty_LatencyContribution), 0u);
    EXPECT_FALSE(p.Has(AAX_eProperty_Flag151));
    EXPECT_FALSE(p.Has(AAX_eProperty_Flag304));
    EXPECT_FALSE(p.Has(AAX_eProperty_HybridInputStemFormat));
    EXPECT_EQ(c->mAudioIns, 1);
    EXPECT_EQ(c->mAudioOuts, 1);
    EXPECT_EQ(c->mSideChainIns, 1);
    EXPECT_EQ(c->mAuxOutputStems, 0);
    EXPECT_EQ(c->mMeters, 0);
    ASSERT_EQ(c->mMIDINodes.size(), 1u) << "the transport only, no MIDI";
    EXPECT_EQ(c->mMIDINodes[0].mType, AAX_eMIDINodeType_Transport);
    EXPECT_NE(c->mProcessProc, nullptr);
  }

  // Registration comes after the components and the creators; maker and version close.
  const auto& calls = host.mLog.Calls();
  // At least three calls are needed before indexing from the back; with fewer, calls.size() - 3
  // would wrap around as an unsigned value.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "CreateDescriptor()");
  EXPECT_EQ(calls[calls.size() - 3], "RegisterEffect(\"com.Tarvic.aax.TarvicOrvantis\")");
  EXPECT_EQ(calls[calls.size() - 2], "SetMakerName(\"Tarvic\")");
  EXPECT_EQ(calls.back(), "SetBundleVersion(0x00010001)");
}

// The pieces of the name become both the effect names and the bundle names, and cutting stops at
// the first empty piece, so a name that starts with a newline, or is empty, yields no names at
// all.
TEST(AaxDescription, NameIsCutIntoEffectAndPackageNamesAtEachNewline) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  } const cases[] = {
      {"Tarvic\nOrvantis", {"Tarvic", "Orvantis"}},
      {"\nTarvicOrvantis", {}},              // an empty first piece stops at once
      {"Tarvic\n", {"Tarvic"}},
      {"Tarvic\n\nOrvantis", {"Tarvic"}},    // stops at the empty piece
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCollection host;
    // Calls the describing function directly with a custom identity instead of going through
    // DescribeEffects and the fixed identity.
    EXPECT_EQ(IPlugAAX_Describe(&host, IdentityNamed(c.name)), AAX_SUCCESS);
    ASSERT_EQ(host.mDescriptors.size(), 1u);
    EXPECT_EQ(host.mDescriptors[0]->mNames, c.pieces);
    EXPECT_EQ(host.mBundleNames, c.pieces);
  }
}

// A collection that hands out no descriptor must stop describing at once: the result is the error
// code shown, CreateDescriptor is the only logged call, and no maker name is set.
TEST(AaxDescription, CollectionWithoutDescriptorGivesNullObjectAndNoOtherCall) {
  RecordingCollection host;
  host.mGivesDescriptors = false;
  EXPECT_EQ(DescribeEffects(&host), -20004);
  EXPECT_EQ(host.mLog.Calls(), std::vector<std::string>{"CreateDescriptor()"});
  EXPECT_TRUE(host.mMakerName.empty());
}

// Each case fails one host call and checks the outcome: the failure reaches the result, nothing is
// registered, the maker and version are still set, and the expected sequence of checks reports.
TEST(AaxDescription, FailuresAreOredReportedAndLeaveTheEffectUnregisteredButMakerAndVersionSet) {
  struct Case {
    const char* failingCall;
    std::vector<int> reportedLines;
  } const cases[] = {
      // A failing creator: only the final check reports.
      {"AddCreatorFunction", {252}},
      // A failing component call: every configuration from then on reports, then the final check.
      {"AddSideChainIn", {199, 199, 252}},
      {"AddProperty", {199, 199, 252}},
      // A failing effect name still leads to components and creators being described.
      {"AddEffectName", {199, 199, 252}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failingCall);
    RecordingCollection host;
    RecordingHostServices services;
    ScopedHostServices scope(&services);
    // Makes the named host call return kSomeFailure in the recording collection.
    host.mLog.FailWith(c.failingCall, kSomeFailure);

    const AAX_Result r = DescribeEffects(&host);
    EXPECT_EQ(r, kSomeFailure) << "the failures are ORed into the result";
    EXPECT_TRUE(host.mRegistered.empty());
    EXPECT_TRUE(host.mLog.ArgumentsOf("RegisterEffect").empty());
    EXPECT_EQ(host.mMakerName, "Tarvic");
    EXPECT_EQ(host.mBundleVersion, 0x00010001);
    EXPECT_EQ(ReportedLines(services), c.reportedLines);
    // Even after an earlier failure, describing goes on and tries both creator functions.
    EXPECT_EQ(host.mLog.ArgumentsOf("AddCreatorFunction").size(), 2u) << "both creators are still tried";
  }
}

// A failing registration is the only failure, so only the final check reports, and the maker name
// is still set afterwards.
TEST(AaxDescription, FailingRegistrationIsTheResultAndIsReported) {
  RecordingCollection host;
  RecordingHostServices services;
  ScopedHostServices scope(&services);
  host.mLog.FailWith("RegisterEffect", kSomeFailure);
  EXPECT_EQ(DescribeEffects(&host), kSomeFailure);
  EXPECT_EQ(ReportedLines(services), std::vector<int>{252});
  EXPECT_EQ(host.mMakerName, "Tarvic");
}

// No ScopedHostServices is installed here, so failed checks have nowhere to report; the test only
// checks that the failure still reaches the result and that nothing is registered.
TEST(AaxDescription, FailedChecksWithoutHostServicesAreDropped) {
  RecordingCollection host;
  host.mLog.FailWith("AddAudioIn", kSomeFailure);
  EXPECT_NE(DescribeEffects(&host), AAX_SUCCESS);
  EXPECT_TRUE(host.mRegistered.empty());
}

// Each channel count from 1 to 10 and 16 maps to its own stem format; 0, negative counts and the
// gaps 11 to 15 and 17 all map to one shared value.
TEST(AaxDescription, StemFormatFollowsTheBusChannelCount) {
  struct Case {
    int channels;
    AAX_EStemFormat format;
  } const cases[] = {
      {1, 0x00000001}, {2, 0x00010002}, {3, 0x00020003}, {4, 0x000E0004}, {5, 0x00050005},
      {6, 0x00060006}, {7, 0x000B0007}, {8, 0x000C0008}, {9, 0x00120009}, {10, 0x000D000A},
      {16, 0x00130010}, {0, 0xFF9C0000}, {11, 0xFF9C0000}, {12, 0xFF9C0000}, {15, 0xFF9C0000},
      {17, 0xFF9C0000}, {-1, 0xFF9C0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    iplug::IOConfig io;
    // The input side has a second, one-channel bus; only bus 0 is asked for, so the extra bus must
    // not change the answer.
    io.mInputBuses = {c.channels, 1};
    io.mOutputBuses = {c.channels};
    EXPECT_EQ(StemFormatForChannels(io, iplug::kInput, 0), c.format);
    EXPECT_EQ(StemFormatForChannels(io, iplug::kOutput, 0), c.format);
  }
  iplug::IOConfig io;
  io.mInputBuses = {2};
  // A bus index beyond the list, or a direction with no buses at all, gives AAX_eStemFormat_None.
  EXPECT_EQ(StemFormatForChannels(io, iplug::kInput, 1), AAX_eStemFormat_None) << "no such bus";
  EXPECT_EQ(StemFormatForChannels(io, iplug::kOutput, 0), AAX_eStemFormat_None) << "no such bus";
}

// A default-constructed setup record, checked for the values the framework gives it before any
// filling.
TEST(AaxDescription, NewSetupRecordHoldsTheFrameworkDefaults) {
  const iplug::AaxSetupInfo info;
  EXPECT_STREQ(info.mInputMIDINodeName, "InputMIDI");
  EXPECT_EQ(info.mInputMIDIChannelMask, 0xFFFFu);
  EXPECT_EQ(info.mHybridInputStemFormat, 0xFF9C0000u);
  EXPECT_EQ(info.mInputStemFormat, 1u);
  EXPECT_EQ(info.mAuxOutputStemFormats[31], 1u);
  EXPECT_TRUE(info.mCanBypass);
  EXPECT_TRUE(info.mFlagProperty304);
  EXPECT_FALSE(info.mNeedsSideChainInput);
  EXPECT_EQ(info.mManufacturerID, 0x6E6F6E65u);
}

// Fills the record for configuration index 6 using the type identifiers of described index 1,
// which matches the second component in the first test.
TEST(AaxDescription, FilledRecordCarriesTheDescribedValues) {
  std::vector<iplug::IOConfig> configs;
  ASSERT_TRUE(iplug::ParseChannelIOStr(kEffectIdentity.mChannelIOStr, configs));
  iplug::AaxSetupInfo info;
  FillAaxSetupInfo(info, 6, configs[6], NativeTypeID(1), AudioSuiteTypeID(1));
  EXPECT_STREQ(info.mInputMIDINodeName, "TarvicOrvantis Midi");
  EXPECT_STREQ(info.mOutputMIDINodeName, "TarvicOrvantis Midi");
  EXPECT_EQ(info.mInputMIDIChannelMask, 1u);
  EXPECT_EQ(info.mOutputMIDIChannelMask, 0xFFFFu);
  EXPECT_FALSE(info.mNeedsInputMIDI || info.mNeedsOutputMIDI || info.mNeedsGlobalMIDI);
  EXPECT_TRUE(info.mNeedsTransport);
  EXPECT_EQ(info.mNumAuxOutputStems, 0);
  EXPECT_EQ(info.mPluginID, 0x45464E32u);
  EXPECT_EQ(info.mAudioSuiteID, 0x45464132u);
  EXPECT_EQ(info.mInputStemFormat, AAX_eStemFormat_Stereo);
  // Filling leaves the side-chain flag false even though the effect's components have a side-chain
  // input; setting it is left to the caller.
  EXPECT_FALSE(info.mNeedsSideChainInput) << "the caller sets the side-chain";
}

// The description is compiled from constants; they must stay those of the plug-in itself.
TEST(AaxDescription, IdentityMatchesThePluginConfiguration) {
  // This instance is made only so its constants can be compared with the description's.
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  std::unique_ptr<TarvicOrvantis> plug(CreatePluginInstance(info));
  EXPECT_STREQ(kEffectIdentity.mPluginName, plug->GetPluginName());
  EXPECT_EQ(std::string(kEffectIdentity.mMIDINodeName), std::string(plug->GetPluginName()) + " Midi");
  EXPECT_STREQ(kEffectIdentity.mManufacturerName, plug->GetMfrName());
  EXPECT_EQ(kEffectIdentity.mManufacturerID, static_cast<AAX_CTypeID>(plug->GetMfrID()));
  EXPECT_EQ(kEffectIdentity.mProductID, static_cast<AAX_CTypeID>(plug->GetUniqueID()));
  EXPECT_EQ(kEffectIdentity.mVersion, plug->GetPluginVersion(false));
  EXPECT_EQ(kEffectIdentity.mLatency, plug->Latency());
  std::vector<iplug::IOConfig> configs;
  ASSERT_TRUE(iplug::ParseChannelIOStr(kEffectIdentity.mChannelIOStr, configs));
  // The counts must match before the loop, because configs is indexed with the plug-in's own
  // count.
  ASSERT_EQ(static_cast<int>(configs.size()), plug->NIOConfigs());
  for (int i = 0; i < plug->NIOConfigs(); ++i) {
    EXPECT_EQ(configs[static_cast<size_t>(i)].mInputBuses, plug->GetIOConfig(i)->mInputBuses);
    EXPECT_EQ(configs[static_cast<size_t>(i)].mOutputBuses, plug->GetIOConfig(i)->mOutputBuses);
  }
}

// Calls each registered creator and checks the type of the object it returns.
TEST(AaxDescription, RegisteredCreatorsMakeAnInstanceAndAnEditorObject) {
  RecordingCollection host;
  ASSERT_EQ(DescribeEffects(&host), AAX_SUCCESS);
  const auto& creators = host.mRegistered.at(0).second->mCreators;

  // The parameters creator must return the plug-in class itself, and its timer must already be
  // running when it is returned.
  AAX_IACFUnknown* params = creators.at(kAAX_ProcPtrID_Create_EffectParameters)();
  ASSERT_NE(params, nullptr);
  auto* plug = dynamic_cast<TarvicOrvantis*>(params);
  ASSERT_NE(plug, nullptr);
  EXPECT_TRUE(plug->TimerThreadRunning()) << "the entry starts the timer once the object is complete";

  AAX_IACFUnknown* gui = creators.at(kAAX_ProcPtrID_Create_EffectGUI)();
  ASSERT_NE(dynamic_cast<iplug::AAX_CEffectGUI_IPLUG*>(gui), nullptr);
  // The editor is handed the parameter object before its width is read; the width must equal the
  // plug-in's editor width.
  static_cast<iplug::AAX_CEffectGUI_IPLUG*>(gui)->SetEffectParameters(params);
  EXPECT_EQ(static_cast<iplug::AAX_CEffectGUI_IPLUG*>(gui)->ViewWidth(), plug->EditorWidth());

  // The editor, which was given the parameter object, is released before that object is released.
  gui->Release();
  params->Release();  // stops the timer, then deletes
}
