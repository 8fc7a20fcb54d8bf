// The VST2 module's entry points: VSTPluginMain and its older twin main. Each call creates one
// independent instance and returns its effect record, or null when none could be made.
#include "VstCreateEffect.h"

#if defined(_WIN32)
#define TO_VST2_EXPORT extern "C" __declspec(dllexport)
#else
#define TO_VST2_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }

// A C++ function cannot be called main, so the twin gets its symbol name from the assembler.
#if defined(_MSC_VER)
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#pragma comment(linker, "/EXPORT:main=VSTPluginMainLegacy")
#else
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) __asm__("main");
vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#endif
