/*
 * Implements host-side AAX interfaces that log each call as "Function(arguments)" and keep what
 * they were handed, so tests can inspect a plug-in's description or its instance calls. The
 * collection, its descriptors, their components and the components' property maps all write to the
 * collection's single CallLog by reference. Each owner holds its children through unique_ptr, so
 * the returned raw pointers stay valid until that owner is destroyed. CallLog::FailWith makes
 * every later Record of that function return the chosen result. RecordingController keeps a
 * separate call list guarded by a mutex, because it may be called from another thread.
 */
#include "AAXRecordingHost.h"

#include <cstdio>

namespace aaxhost {

namespace {
// Formats v as 0x plus eight uppercase hex digits, for example 255 becomes "0x000000FF"; ten
// characters plus the terminator fit in the 16-byte buffer.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%08X", v);
  return buf;
}
// A non-null string is quoted and a null pointer becomes the bare word null, so a null argument
// and the text "null" log differently.
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }
} // namespace

// The call is logged before any failure lookup, so calls that are made to fail still appear in
// Calls().
AAX_Result CallLog::Record(const std::string& function, const std::string& arguments) {
  mCalls.push_back(function + "(" + arguments + ")");
  const auto it = mFailures.find(function);
  return it == mFailures.end() ? AAX_SUCCESS : it->second;
}

// Matches by the prefix "function(", so "AddAudioIn" never picks up "AddAudioOut(...)" entries.
std::vector<std::string> CallLog::ArgumentsOf(const std::string& function) const {
  std::vector<std::string> out;
  const std::string prefix = function + "(";
  for (const auto& c : mCalls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c.substr(prefix.size(), c.size() - prefix.size() - 1));
  return out;
}

// The value is stored before the call is logged, so it is kept even when the call is made to fail,
// and a repeated property overwrites the earlier value.
AAX_Result RecordingPropertyMap::AddProperty(AAX_EProperty property, int32_t value) {
  mValues[property] = value;
  // Negative values log in two's complement, for example -1 logs as 0xFFFFFFFF.
  return mLog.Record("AddProperty", std::to_string(property) + ", " + Hex(static_cast<uint32_t>(value)));
}

uint32_t RecordingPropertyMap::Get(AAX_EProperty property) const {
  const auto it = mValues.find(property);
  // An absent property reads as the fixed value 0xDEADBEEF; use Has to tell absence from a stored
  // value.
  return it == mValues.end() ? 0xDEADBEEF : static_cast<uint32_t>(it->second);
}

AAX_Result RecordingComponent::AddAudioIn() {
  ++mAudioIns;
  return mLog.Record("AddAudioIn");
}
AAX_Result RecordingComponent::AddAudioOut() {
  ++mAudioOuts;
  return mLog.Record("AddAudioOut");
}
AAX_Result RecordingComponent::AddSideChainIn() {
  ++mSideChainIns;
  return mLog.Record("AddSideChainIn");
}
AAX_Result RecordingComponent::AddMIDINode(AAX_EMIDINodeType type, const char* name, uint32_t mask) {
  // A null name is stored as an empty string but logged as null.
  mMIDINodes.push_back({type, name ? name : "", mask});
  return mLog.Record("AddMIDINode", std::to_string(type) + ", " + Text(name) + ", " + Hex(mask));
}
// Only the count is accumulated; the meter IDs themselves are not kept.
AAX_Result RecordingComponent::AddMeters(const AAX_CTypeID*, int32_t count) {
  mMeters += count;
  return mLog.Record("AddMeters", std::to_string(count));
}
AAX_Result RecordingComponent::AddAuxOutputStem(const char* name, AAX_EStemFormat format) {
  ++mAuxOutputStems;
  return mLog.Record("AddAuxOutputStem", Text(name) + ", " + Hex(format));
}
// The log result is ignored, so an injected failure never makes this return null.
AAX_IPropertyMap* RecordingComponent::NewPropertyMap() {
  mLog.Record("NewPropertyMap");
  mMaps.push_back(std::make_unique<RecordingPropertyMap>(mLog));
  return mMaps.back().get();
}
AAX_Result RecordingComponent::AddProcessProc(AAX_CProcessProc proc, AAX_IPropertyMap* properties) {
  mProcessProc = proc;
  // A map from another implementation, or a null map, leaves mProperties null.
  mProperties = dynamic_cast<const RecordingPropertyMap*>(properties);
  return mLog.Record("AddProcessProc");
}

AAX_Result RecordingEffectDescriptor::AddEffectName(const char* name) {
  mNames.push_back(name ? name : "");
  return mLog.Record("AddEffectName", Text(name));
}
AAX_Result RecordingEffectDescriptor::SetCategoryBits(uint32_t bits) {
  mCategoryBits = bits;
  return mLog.Record("SetCategoryBits", Hex(bits));
}
// Injected failures do not stop a component from being created and returned.
AAX_IComponentDescriptor* RecordingEffectDescriptor::NewComponentDescriptor() {
  mLog.Record("NewComponentDescriptor");
  mOwned.push_back(std::make_unique<RecordingComponent>(mLog));
  return mOwned.back().get();
}
AAX_Result RecordingEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
  // A foreign or null component is still appended, as a null entry.
  mComponents.push_back(dynamic_cast<const RecordingComponent*>(component));
  return mLog.Record("AddComponent");
}
AAX_Result RecordingEffectDescriptor::AddCreatorFunction(AAX_CreatorFunction function, AAX_CProcPtrID id) {
  // The creator is kept only when the call succeeds, and a repeated id replaces the earlier
  // function.
  const AAX_Result r = mLog.Record("AddCreatorFunction", std::to_string(id));
  if (r == AAX_SUCCESS) mCreators[id] = function;
  return r;
}

AAX_IEffectDescriptor* RecordingCollection::CreateDescriptor() {
  mLog.Record("CreateDescriptor");
  // With mGivesDescriptors false the call is still logged but returns null, which lets tests check
  // how a description handles that case.
  if (!mGivesDescriptors) return nullptr;
  mDescriptors.push_back(std::make_unique<RecordingEffectDescriptor>(mLog));
  return mDescriptors.back().get();
}
AAX_Result RecordingCollection::AddBundleName(const char* name) {
  mBundleNames.push_back(name ? name : "");
  return mLog.Record("AddBundleName", Text(name));
}
AAX_Result RecordingCollection::RegisterEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  // Only successful registrations are kept; the stored descriptor is null when it is not a
  // RecordingEffectDescriptor.
  const AAX_Result r = mLog.Record("RegisterEffect", Text(effectID));
  if (r == AAX_SUCCESS)
    mRegistered.emplace_back(effectID ? effectID : "", dynamic_cast<const RecordingEffectDescriptor*>(descriptor));
  return r;
}
AAX_Result RecordingCollection::SetMakerName(const char* name) {
  mMakerName = name ? name : "";
  return mLog.Record("SetMakerName", Text(name));
}
AAX_Result RecordingCollection::SetBundleVersion(int32_t version) {
  mBundleVersion = version;
  return mLog.Record("SetBundleVersion", Hex(static_cast<uint32_t>(version)));
}

AAX_Result RecordingHostServices::HandleAssertFailure(const char* source, int32_t line, const char* expression,
                                                      int32_t flags) {
  // Null strings are stored as empty strings, and every report is accepted with AAX_SUCCESS.
  mReports.push_back({source ? source : "", line, expression ? expression : "", flags});
  return AAX_SUCCESS;
}

AAX_Result RecordingController::GetSampleRate(double* sampleRate) const {
  // A null output pointer is refused before anything is written.
  if (!sampleRate) return AAX_ERROR_NULL_OBJECT;
  *sampleRate = mSampleRate;
  return AAX_SUCCESS;
}
AAX_Result RecordingController::SetSignalLatency(int32_t samples) {
  // The latency and its log line are appended under one lock, so Latencies() and Calls() always
  // agree about each report.
  std::lock_guard<std::mutex> lock(mMutex);
  mLatencies.push_back(samples);
  mCalls.push_back("SetSignalLatency(" + std::to_string(samples) + ")");
  return AAX_SUCCESS;
}
AAX_Result RecordingController::TouchParameter(const char* paramID) {
  Log("TouchParameter(" + Text(paramID) + ")");
  return AAX_SUCCESS;
}
AAX_Result RecordingController::SetParameterNormalizedValue(const char* paramID, double normalized) {
  Log("SetParameterNormalizedValue(" + Text(paramID) + ", " + std::to_string(normalized) + ")");
  return AAX_SUCCESS;
}
AAX_Result RecordingController::ReleaseParameter(const char* paramID) {
  Log("ReleaseParameter(" + Text(paramID) + ")");
  return AAX_SUCCESS;
}
void RecordingController::Log(std::string call) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back(std::move(call));
}
std::vector<int32_t> RecordingController::Latencies() const {
  // Returns a copy taken under the lock, so callers get a snapshot even while another thread keeps
  // appending.
  std::lock_guard<std::mutex> lock(mMutex);
  return mLatencies;
}
std::vector<std::string> RecordingController::Calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

} // namespace aaxhost
