/*
 * Implements the plug-in base's identity, version numbers, raw parameter state, the state shadow
 * and preset creation. Raw state is one double per parameter in index order. UnserializeParams
 * reads it into a StateShadow first, so a refused chunk leaves the parameters untouched, and
 * applies it only after a full read. MakePreset variants fill the first uninitialised slot, taking
 * any value they are not given from the parameter's current value.
 */
#include "IPluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace iplug {

void WDL_String::SetFormatted(int maxLen, const char* fmt, ...) {
  // The buffer holds maxLen characters plus the terminator, with at least one character, so
  // vsnprintf cuts longer output to maxLen; with maxLen 32 a longer text keeps its first 32
  // characters.
  std::vector<char> buf(static_cast<size_t>(maxLen > 0 ? maxLen : 1) + 1, '\0');
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  va_end(args);
  mText = buf.data();
}

IPluginBase::IPluginBase(int nParams, int nPresets) : IGEditorDelegate(nParams) {
  mPresets.resize(static_cast<size_t>(nPresets > 0 ? nPresets : 0));
}

IPluginBase::~IPluginBase() = default;

void IPluginBase::SetConfig(const Config& config) {
  mPluginName = config.pluginName;
  mProductName = config.productName;
  mMfrName = config.mfrName;
  mBundleID = config.bundleID ? config.bundleID : "";
  mVersion = config.vendorVersion;
  mUniqueID = config.uniqueID;
  mMfrID = config.mfrID;
  mStateChunks = config.plugDoesChunks;
  SetEditorSize(config.plugWidth, config.plugHeight);
}

int IPluginBase::GetPluginVersion(bool decimal) const {
  if (!decimal) return mVersion;
  // Major sits in bits 16 and up, minor in bits 8 to 15, fix in the low byte: 0x00010203 gives
  // 1*10000 + 2*100 + 3 = 10203.
  const int major = (mVersion >> 16) & 0xFFFF, minor = (mVersion >> 8) & 0xFF, fix = mVersion & 0xFF;
  return major * 10000 + minor * 100 + fix;
}

void IPluginBase::GetPluginVersionStr(WDL_String& str) const {
  str.SetFormatted(32, "%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) {
    const double v = GetParam(i)->Value();
    chunk.Put(&v);
  }
  // False only when the chunk is still empty afterwards, for example with no parameters and an
  // empty chunk passed in.
  return chunk.Size() > 0;
}

// Starts from the live values with nothing named, so Apply touches only the parameters a read
// named.
IPluginBase::StateShadow::StateShadow(IPluginBase& plug)
    : mPlug(plug), mValues(static_cast<size_t>(plug.NParams())), mNamed(mValues.size(), false) {
  for (int i = 0; i < plug.NParams(); ++i) mValues[static_cast<size_t>(i)] = plug.GetParam(i)->Value();
}

void IPluginBase::StateShadow::Name(int idx, double value) {
  mValues[static_cast<size_t>(idx)] = mPlug.GetParam(idx)->ClampValue(value);
  mNamed[static_cast<size_t>(idx)] = true;
}

int IPluginBase::StateShadow::Read(const IByteChunk& chunk, int startPos) {
  // Every value must be present before any is taken: a short chunk changes nothing.
  const int n = mPlug.NParams();
  // Computed in 64 bits so a large parameter count cannot overflow: 3 parameters from position 4
  // need an end of 28 within Size.
  const int64_t end = static_cast<int64_t>(startPos) + static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(double));
  if (startPos < 0 || end > chunk.Size()) return -1;
  int pos = startPos;
  for (int i = 0; i < n; ++i) {
    double v = 0.0;
    // Cannot fail here, since the whole span was checked above; each read advances pos by 8.
    pos = chunk.Get(&v, pos);
    // Non-finite raw values are skipped: the parameter keeps its value.
    if (std::isfinite(v)) Name(i, v);
  }
  return pos;
}

bool IPluginBase::StateShadow::Write(IByteChunk& chunk) const {
  for (const double v : mValues) chunk.Put(&v);
  return chunk.Size() > 0;
}

void IPluginBase::StateShadow::Apply() {
  for (int i = 0; i < mPlug.NParams(); ++i)
    if (mNamed[static_cast<size_t>(i)]) mPlug.GetParam(i)->Set(mValues[static_cast<size_t>(i)]);
  // Announces every parameter, including those no read named.
  mPlug.AnnounceAllParamsChanged(kPresetRecall);
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  StateShadow values(*this);
  const int pos = values.Read(chunk, startPos);
  // A refused read returns -1 and applies nothing.
  if (pos >= 0) values.Apply();
  return pos;
}

std::unique_ptr<IPluginBase::StateShadow> IPluginBase::CreateStateShadow() {
  return std::make_unique<StateShadow>(*this);
}

const char* IPluginBase::PresetName(int idx) const {
  const IPreset* p = GetPreset(idx);
  return p ? p->mName.c_str() : "";
}

IPreset* IPluginBase::GetPreset(int idx) {
  return (idx >= 0 && idx < NPresets()) ? &mPresets[static_cast<size_t>(idx)] : nullptr;
}

const IPreset* IPluginBase::GetPreset(int idx) const {
  return (idx >= 0 && idx < NPresets()) ? &mPresets[static_cast<size_t>(idx)] : nullptr;
}

void IPluginBase::SetPresetName(int idx, const char* name) {
  // A null name gives an empty one; longer names keep their first 255 bytes.
  if (IPreset* p = GetPreset(idx)) p->mName.assign(name ? name : "", name ? strnlen(name, kMaxPresetNameLen - 1) : 0);
}

IPreset* IPluginBase::FirstUninitializedPreset() {
  for (auto& p : mPresets)
    if (!p.mInitialized) return &p;
  return nullptr;
}

void IPluginBase::MakePresetFromValues(const char* name, const double* values, int count) {
  IPreset* p = FirstUninitializedPreset();
  // With every slot initialised the preset is silently dropped.
  if (!p) return;
  p->mInitialized = true;
  p->mName.assign(name ? name : "", name ? strnlen(name, kMaxPresetNameLen - 1) : 0);
  p->mChunk.Clear();
  for (int i = 0; i < NParams(); ++i) {
    // Parameters past count keep their current value, and values past NParams are never read.
    const double v = i < count ? values[i] : GetParam(i)->Value();
    p->mChunk.Put(&v);
  }
}

void IPluginBase::MakePresetFromNamedValues(const char* name, int nParamsNamed, const double* pairs, int nPairs) {
  constexpr double kUnset = 9.999e-8; // marks a value no pair named
  std::vector<double> v(static_cast<size_t>(NParams()), kUnset);
  // Reads only as many pairs as both counts allow. Indices are truncated to int, and those out of
  // range are ignored: with 4 parameters, the pair (2, 0.5) gives current values for slots 0, 1
  // and 3 and 0.5 for slot 2.
  const int n = std::min(nParamsNamed, nPairs);
  for (int i = 0; i < n; ++i) {
    const int idx = static_cast<int>(pairs[2 * i]);
    if (idx >= 0 && idx < NParams()) v[static_cast<size_t>(idx)] = pairs[2 * i + 1];
  }
  for (int i = 0; i < NParams(); ++i)
    if (v[static_cast<size_t>(i)] == kUnset) v[static_cast<size_t>(i)] = GetParam(i)->Value();
  MakePresetFromValues(name, v.data(), NParams());
}

} // namespace iplug
