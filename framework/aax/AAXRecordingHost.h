#pragma once
// A recording AAX host: implementations of the host-side interfaces that log every call, in
// order, into one shared log and keep what they were given, so tests can check a description,
// a chunk exchange or the controller calls of an instance. Any call can be made to fail.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AAX_Interfaces.h"

namespace aaxhost {

// The calls of one description, in order: "Function(arguments)".
class CallLog {
public:
  // Logs the call; returns the failure set for its function name, else AAX_SUCCESS.
  AAX_Result Record(const std::string& function, const std::string& arguments = "");
  void FailWith(const std::string& function, AAX_Result result) { mFailures[function] = result; }
  const std::vector<std::string>& Calls() const { return mCalls; }
  // The calls of one function, each as its argument text.
  std::vector<std::string> ArgumentsOf(const std::string& function) const;

private:
  std::vector<std::string> mCalls;
  std::map<std::string, AAX_Result> mFailures;
};

class RecordingPropertyMap : public AAX_IPropertyMap {
public:
  explicit RecordingPropertyMap(CallLog& log) : mLog(log) {}
  AAX_Result AddProperty(AAX_EProperty property, int32_t value) override;
  bool Has(AAX_EProperty property) const { return mValues.count(property) != 0; }
  uint32_t Get(AAX_EProperty property) const;

private:
  CallLog& mLog;
  std::map<int32_t, int32_t> mValues;
};

struct MIDINode {
  AAX_EMIDINodeType mType;
  std::string mName;
  uint32_t mMask;
};

class RecordingComponent : public AAX_IComponentDescriptor {
public:
  explicit RecordingComponent(CallLog& log) : mLog(log) {}
  AAX_Result AddAudioIn() override;
  AAX_Result AddAudioOut() override;
  AAX_Result AddSideChainIn() override;
  AAX_Result AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) override;
  AAX_Result AddMeters(const AAX_CTypeID* meterIDs, int32_t count) override;
  AAX_Result AddAuxOutputStem(const char* name, AAX_EStemFormat format) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

  int mAudioIns = 0;
  int mAudioOuts = 0;
  int mSideChainIns = 0;
  int mMeters = 0;
  int mAuxOutputStems = 0;
  std::vector<MIDINode> mMIDINodes;
  AAX_CProcessProc mProcessProc = nullptr;
  const RecordingPropertyMap* mProperties = nullptr;  // the map handed with the process proc

private:
  CallLog& mLog;
  std::vector<std::unique_ptr<RecordingPropertyMap>> mMaps;
};

class RecordingEffectDescriptor : public AAX_IEffectDescriptor {
public:
  explicit RecordingEffectDescriptor(CallLog& log) : mLog(log) {}
  AAX_Result AddEffectName(const char* name) override;
  AAX_Result SetCategoryBits(uint32_t bits) override;
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddCreatorFunction(AAX_CreatorFunction function, AAX_CProcPtrID id) override;

  std::vector<std::string> mNames;
  uint32_t mCategoryBits = 0xFFFFFFFF;  // not set
  std::vector<const RecordingComponent*> mComponents;  // as added
  std::map<int32_t, AAX_CreatorFunction> mCreators;

private:
  CallLog& mLog;
  std::vector<std::unique_ptr<RecordingComponent>> mOwned;
};

class RecordingCollection : public AAX_ICollection {
public:
  AAX_IEffectDescriptor* CreateDescriptor() override;
  AAX_Result AddBundleName(const char* name) override;
  AAX_Result RegisterEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetMakerName(const char* name) override;
  AAX_Result SetBundleVersion(int32_t version) override;

  CallLog mLog;
  bool mGivesDescriptors = true;
  std::vector<std::string> mBundleNames;
  std::vector<std::pair<std::string, const RecordingEffectDescriptor*>> mRegistered;
  std::string mMakerName;
  int32_t mBundleVersion = 0;
  std::vector<std::unique_ptr<RecordingEffectDescriptor>> mDescriptors;
};

class RecordingHostServices : public AAX_IHostServices {
public:
  struct Report {
    std::string mSource;
    int32_t mLine;
    std::string mExpression;
    int32_t mFlags;
  };
  AAX_Result HandleAssertFailure(const char* source, int32_t line, const char* expression, int32_t flags) override;
  std::vector<Report> mReports;
};

// Installs host services for the lifetime of the object.
class ScopedHostServices {
public:
  explicit ScopedHostServices(AAX_IHostServices* services) { AAX_SetHostServices(services); }
  ~ScopedHostServices() { AAX_SetHostServices(nullptr); }
};

// An instance's host: thread-safe, as the latency may be reported from the plug-in's timer.
class RecordingController : public AAX_IController {
public:
  explicit RecordingController(double sampleRate = 48000.0) : mSampleRate(sampleRate) {}
  AAX_Result GetSampleRate(double* sampleRate) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result TouchParameter(const char* paramID) override;
  AAX_Result SetParameterNormalizedValue(const char* paramID, double normalized) override;
  AAX_Result ReleaseParameter(const char* paramID) override;

  std::vector<int32_t> Latencies() const;
  std::vector<std::string> Calls() const;

private:
  void Log(std::string call);
  double mSampleRate;
  mutable std::mutex mMutex;
  std::vector<int32_t> mLatencies;
  std::vector<std::string> mCalls;
};

} // namespace aaxhost
