#pragma once
// Creates one VST2 instance for an entry point: the plug-in object under the creation lock, its
// effect record, then its timer. Null when none could be made; no exception reaches the host.
#include "TarvicOrvantis.h"

inline vst2::AEffect* CreateEffect(vst2::HostCallback hostCallback) {
  iplug::InstanceInfo info;
  info.mVSTHostCallback = reinterpret_cast<void*>(hostCallback);
  TarvicOrvantis* plug = nullptr;
  vst2::AEffect* effect = nullptr;
  try {
    plug = CreatePluginInstance(info); // takes and releases the creation lock on every path
    if (!plug) return nullptr;
    plug->FillEmptyPresetSlots();
    effect = plug->FinishEffectRecord();
    // Ticks may only reach a complete object; effClose stops the timer before deleting it.
    plug->StartTimer();
  } catch (...) {
    delete plug; // no exception may reach the host
    return nullptr;
  }
  return effect;
}

