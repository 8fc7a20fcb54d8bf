// The VST2 module's entry points: VSTPluginMain and its older twin main. Each call creates one
// independent instance and returns its effect record, or null when none could be made.
#include "VstCreateEffect.h"

#if defined(_WIN32)
// The module-definition file (exports.def) names the exports, main among them.
#define TO_VST2_EXPORT extern "C"
#else
#define TO_VST2_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }

// A C++ function cannot be called main, so the twin gets its symbol name from the linker's
// export list on Windows and from the assembler elsewhere.
#if defined(_WIN32)
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#else
#if defined(__APPLE__)
#define TO_VST2_MAIN_SYMBOL "_main"
#else
#define TO_VST2_MAIN_SYMBOL "main"
#endif
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) __asm__(TO_VST2_MAIN_SYMBOL);
vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#endif
