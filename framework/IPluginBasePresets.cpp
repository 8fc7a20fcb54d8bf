#include "IPluginBase.h"

// Preset slots: recall, re-store, fill, preset files and the bank records.
namespace iplug {

bool IPluginBase::RecallPreset(int idx) {
  IPreset* p = GetPreset(idx);
  if (!p) return false;
  bool ok = false;
  if (p->mInitialized) {
    ok = UnserializeState(p->mChunk, 0) > 0;
  } else {
    int count = 0;
    for (int i = 0; i < NPresets(); ++i)
      if (std::string(PresetName(i)).find("user preset") != std::string::npos) ++count;
    p->mInitialized = true;
    WDL_String name;
    name.SetFormatted(kMaxPresetNameLen - 1, "%s %d", "user preset", count + 1);
    p->mName = name.Get();
    p->mChunk.Clear();
    SerializeState(p->mChunk);
    ok = true;
  }
  if (ok) {
    SetCurrentPresetIdx(idx);
    OnStateRestored();
  }
  return ok;
}

void IPluginBase::ModifyCurrentPreset(const char* name) {
  IPreset* p = GetPreset(GetCurrentPresetIdx());
  if (!p) return;
  p->mChunk.Clear();
  SerializeState(p->mChunk);
  if (name && *name) SetPresetName(GetCurrentPresetIdx(), name);
}

void IPluginBase::FillPresetSlots(const char* name, int count) {
  for (int n = 0; n < count; ++n) {
    IPreset* p = nullptr;
    for (int i = 0; i < NPresets() && !p; ++i)
      if (!GetPreset(i)->mInitialized) p = GetPreset(i);
    if (!p) return;
    p->mInitialized = true;
    p->mName = name ? name : "Empty";
    p->mChunk.Clear();
    SerializeState(p->mChunk);
  }
}

void IPluginBase::FillEmptyPresetSlots() { FillPresetSlots(nullptr, NPresets()); }

bool IPluginBase::LoadPresetFile(const char*) { return false; }
bool IPluginBase::SavePresetFile(const char*) const { return false; }
bool IPluginBase::SerializePresets(IByteChunk&) const { return false; }
int IPluginBase::UnserializePresets(const IByteChunk&, int) { return -1; }

} // namespace iplug
