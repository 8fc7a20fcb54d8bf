#include "TarvicOrvantis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The plug-in state: a 32-bit little-endian byte count, then compact JSON naming every parameter
// with its plain value, plus the editor size, scale and version. Hosts keep it in their projects,
// so its bytes must stay exactly as older versions wrote them.
//
// Reading is all or nothing: the whole text is checked and every value staged before the first
// parameter changes, so a damaged state never leaves the engine and the parameters disagreeing.
// A state is read into a shadow of the instance (JsonStateShadow) and applied from there; a bank's
// slots are read into one shadow only, never reaching the instance.

using nlohmann::json;

namespace {

constexpr const char* kStateVersion = "1.0.1";

// Sizes and scales outside these limits are ignored when read: they cannot come from an editor
// and must not be written back into the next state.
constexpr double kMinEditorDimension = 1.0;
constexpr double kMaxEditorDimension = 16384.0;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 10.0;

struct StateText {
  enum Kind { kNone, kJson } kind = kNone;
  const char* begin = nullptr;
  size_t length = 0;
  int end = -1; // position just after the declared text
};

// Finds the JSON text that starts at startPos. kNone means the raw-values layout.
StateText LocateText(const iplug::IByteChunk& chunk, int startPos) {
  StateText t;
  const int64_t size = chunk.Size();
  if (startPos < 0 || static_cast<int64_t>(startPos) + 4 > size) return t;
  int32_t length = 0;
  chunk.Get(&length, startPos);
  const int64_t end = static_cast<int64_t>(startPos) + 4 + length; // 64-bit: no wrap
  if (length <= 0 || end > size) return t;
  const char* text = reinterpret_cast<const char*>(chunk.GetData()) + startPos + 4;
  // A zero byte ends the text early; the state still ends where its length says.
  const void* zero = std::memchr(text, 0, static_cast<size_t>(length));
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(length);
  if (n == 0) return t;
  t.kind = StateText::kJson;
  t.begin = text;
  t.length = n;
  t.end = static_cast<int>(end);
  return t;
}

// A number (or true/false) within [lo, hi], truncated toward zero when asked; nothing otherwise.
bool ReadBoundedNumber(const json& doc, const char* key, double lo, double hi, bool truncate, double& out) {
  const auto it = doc.find(key);
  if (it == doc.end()) return false;
  double v = 0.0;
  if (it->is_boolean()) v = it->get<bool>() ? 1.0 : 0.0;
  else if (it->is_number()) v = it->get<double>();
  else return false;
  if (!std::isfinite(v)) return false;
  if (truncate) v = std::trunc(v);
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// The values a state sets, staged before any parameter changes.
struct StagedValues {
  std::array<double, kParamCount> value{};
  std::array<bool, kParamCount> present{};
};

// Parses the text and stages the value of every parameter it names. False (nothing staged for
// use) when the text is not a readable state: a parse error, a root that is no object, "params"
// that is not a list, an element without a text "name", or a named parameter whose "value" is
// not a number. Elements naming no parameter are skipped unread.
bool StageState(const iplug::IEditorDelegate& plug, const StateText& text, json& doc, StagedValues& staged) {
  try {
    doc = json::parse(text.begin, text.begin + text.length);
    if (!doc.is_object()) return false;
    const auto params = doc.find("params");
    if (params == doc.end() || params->is_null()) return true;
    if (params->is_object() && params->empty()) return true;
    if (!params->is_array()) return false;
    const int nParams = std::min(plug.NParams(), static_cast<int>(kParamCount));
    for (const json& element : *params) {
      const std::string name = element.at("name").get<std::string>();
      for (int i = 0; i < nParams; ++i) {
        if (name != plug.GetParam(i)->Name()) continue;
        const double value = element.at("value").get<double>();
        // Later elements override earlier ones of the same name.
        if (std::isfinite(value)) {
          staged.value[static_cast<size_t>(i)] = plug.GetParam(i)->ClampValue(value);
          staged.present[static_cast<size_t>(i)] = true;
        }
      }
    }
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Writes the state of the given values (one per parameter), with the editor's size and the scale.
bool WriteState(const TarvicOrvantis& plug, const double* values, float scale, iplug::IByteChunk& chunk) {
  json params = json::array();
  for (int i = 0; i < plug.NParams(); ++i) {
    json element = json::object();
    element["name"] = plug.GetParam(i)->Name();
    element["value"] = values[i];
    params.push_back(std::move(element));
  }
  json doc = json::object();
  doc["version"] = kStateVersion;
  doc["params"] = std::move(params);
  doc["width"] = plug.EditorWidth();
  doc["height"] = plug.EditorHeight();
  doc["scale"] = static_cast<double>(scale);

  const std::string text = doc.dump();
  const int32_t length = static_cast<int32_t>(text.size());
  chunk.Put(&length);
  chunk.PutBytes(text.data(), length);
  return chunk.Size() > 0;
}

// The state held aside: every parameter's value, the editor size and the scale, starting as the
// instance's. The one reader of states: loading a state into the instance is reading it into a
// fresh one and applying that.
class JsonStateShadow final : public iplug::IPluginBase::StateShadow {
public:
  explicit JsonStateShadow(TarvicOrvantis& plug) : StateShadow(plug), mPlug(plug), mScale(plug.mScale) {}

  int Read(const iplug::IByteChunk& chunk, int startPos) override {
    const StateText text = LocateText(chunk, startPos);
    if (text.kind == StateText::kNone) return StateShadow::Read(chunk, startPos);

    json doc;
    StagedValues staged;
    if (!StageState(mPlug, text, doc, staged)) return -1;
    for (int i = 0; i < mPlug.NParams() && i < kParamCount; ++i)
      if (staged.present[static_cast<size_t>(i)]) Name(i, staged.value[static_cast<size_t>(i)]);
    // The editor size and scale are kept, not applied; missing or damaged ones are ignored.
    double v = 0.0;
    if (ReadBoundedNumber(doc, "width", kMinEditorDimension, kMaxEditorDimension, true, v)) mWidth = static_cast<int>(v);
    if (ReadBoundedNumber(doc, "height", kMinEditorDimension, kMaxEditorDimension, true, v)) mHeight = static_cast<int>(v);
    if (ReadBoundedNumber(doc, "scale", kMinScale, kMaxScale, false, v)) {
      mScale = static_cast<float>(v);
      mScaleNamed = true;
    }
    return text.end;
  }

  bool Write(iplug::IByteChunk& chunk) const override { return WriteState(mPlug, Values(), mScale, chunk); }

  void Apply() override {
    StateShadow::Apply();
    if (mWidth >= 0) mPlug.mStateWidth = mWidth;
    if (mHeight >= 0) mPlug.mStateHeight = mHeight;
    if (mScaleNamed) mPlug.mScale = mScale;
  }

private:
  TarvicOrvantis& mPlug;
  int mWidth = -1, mHeight = -1; // -1: named by no state read
  float mScale;
  bool mScaleNamed = false;
};

} // namespace

bool TarvicOrvantis::SerializeState(iplug::IByteChunk& chunk) const {
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) values[static_cast<size_t>(i)] = GetParam(i)->Value();
  return WriteState(*this, values.data(), mScale, chunk);
}

int TarvicOrvantis::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
  const StateLoadScope load(*this);
  JsonStateShadow state(*this);
  const int end = state.Read(chunk, startPos);
  if (end >= 0) state.Apply();
  return end;
}

std::unique_ptr<iplug::IPluginBase::StateShadow> TarvicOrvantis::CreateStateShadow() {
  return std::make_unique<JsonStateShadow>(*this);
}
