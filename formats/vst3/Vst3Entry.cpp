// The module's entry points: the only symbols the module exports.
#include <atomic>

#include "IPlugVST3.h"
#include "Vst3Factory.h"

#if defined(_WIN32)
#include <windows.h>

extern HINSTANCE gHINSTANCE; // the framework's: where the graphics find the module's resources
// The module-definition file (exports.def) names the three exports.
#define TO_VST3_EXPORT extern "C"
#else
#define TO_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The factory with one reference for the caller.
TO_VST3_EXPORT iplug::vst3::IPluginFactory* GetPluginFactory() {
  return tarvic_vst3::Vst3Factory::Acquire();
}

#if defined(_WIN32)
namespace {
HINSTANCE gModuleHandle = nullptr; // recorded by the loader's call, read by InitDll
} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) gModuleHandle = instance;
  return TRUE;
}

TO_VST3_EXPORT bool InitDll() {
  gHINSTANCE = gModuleHandle;
  return true;
}
TO_VST3_EXPORT bool ExitDll() { return true; }
#else
namespace {
std::atomic<int> gModuleEntryCount{0};
} // namespace

// Nothing to set up: the editor's fonts are embedded in the binary.
TO_VST3_EXPORT bool InitDll() { return true; }
TO_VST3_EXPORT bool ExitDll() { return true; }

// Linux hosts call these right after loading and right before unloading; calls are counted.
TO_VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) {
  gModuleEntryCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

TO_VST3_EXPORT bool ModuleExit() {
  int count = gModuleEntryCount.load(std::memory_order_relaxed);
  while (count > 0 && !gModuleEntryCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
  // The last exit lets go of the host context the factory was given.
  if (count == 1) iplug::IPlugVST3::SetModuleHostContext(nullptr);
  return true;
}
#endif
