// The VST2 module's entry points: VSTPluginMain and its older twin main. Each call creates one
// independent instance and returns its effect record, or null when none could be made.
#include "TarvicOrvantis.h"

#if defined(_WIN32)
#define TO_VST2_EXPORT extern "C" __declspec(dllexport)
#else
#define TO_VST2_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

vst2::AEffect* CreateEffect(vst2::HostCallback hostCallback) {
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

} // namespace

TO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }

// A C++ function cannot be called main, so the twin gets its symbol name from the assembler.
#if defined(_MSC_VER)
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#pragma comment(linker, "/EXPORT:main=VSTPluginMainLegacy")
#else
#if defined(__APPLE__)
#define TO_VST2_MAIN_SYMBOL "_main"
#else
#define TO_VST2_MAIN_SYMBOL "main"
#endif
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) __asm__(TO_VST2_MAIN_SYMBOL);
vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#endif
