/*
 * Types and constants the wrapper uses to talk to a VST2 host. The entry function's type hands the
 * host an AEffect whose function pointers it calls, with the dispatcher taking the host-to-plug-in
 * opcodes, and the plug-in calls back through HostCallback with the audioMaster opcodes. Flag
 * enums are bit sets that get combined into int32 fields. The static_asserts pin the byte layout
 * that the host reads directly. CopyCut fills the host's fixed string buffers.
 */
#pragma once
// Our declarations of the VST2 binary interface (x86-64 Linux, Windows and macOS): the effect
// record, the dispatcher and host-callback opcodes, the time information and the editor
// rectangle. Values are given explicitly everywhere: the retired opcodes keep their numbers,
// so implicit numbering would shift every later value.
#include <cstddef>
#include <cstdint>

namespace vst2 {

// Declared ahead because the pointer types below take an AEffect* before the struct is defined.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// The entry point's type: VSTPluginMain(hostCallback) -> effect record or null.
using EntryProc = AEffect* (*)(HostCallback hostCallback);

// Packs four characters with the first one in the top byte; the wrapper stores it in the record's
// magic field.
constexpr int32_t kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';
constexpr int32_t kVstVersion = 2400;

// The host reads this record by byte offset, so fields must not be reordered, added or resized;
// the asserts at the end of the file check the 64-bit offsets.
struct AEffect {
  int32_t magic;
  DispatcherProc dispatcher;
  ProcessProc process; // retired accumulating variant
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  // Holds the plug-in instance; the static trampolines cast it back to reach the object.
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  // On 64-bit, processDoubleReplacing ends at 136, and these 56 bytes bring the record to 192.
  char future[56];
};

// Bits meant to be or-ed into AEffect::flags; the constructor combines several, and
// FinishEffectRecord sets or clears effFlagsHasEditor.
enum EffectFlags : int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in.
enum DispatcherOpcode : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effConnectInput = 31,
  effConnectOutput = 32,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
};

// Plug-in -> host.
enum HostOpcode : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterIdle = 3,
  // The value argument carries the wanted TimeInfoFlags; the wrapper treats the result as a
  // VstTimeInfo pointer, and 0 as no time information.
  audioMasterGetTime = 7,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// String limits in characters, without the terminating zero (a buffer holds limit + 1 bytes).
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;
constexpr int kVstMaxCategLabelLen = 24;

// Only these two categories are named; the dispatcher returns a bare 2 for synths.
enum PlugCategory : int32_t { kPlugCategUnknown = 0, kPlugCategEffect = 1 };
enum ProcessPrecision : int32_t { kVstProcessPrecision32 = 0, kVstProcessPrecision64 = 1 };
enum ProcessLevel : int32_t { kVstProcessLevelUnknown = 0, kVstProcessLevelUser = 1, kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3, kVstProcessLevelOffline = 4 };

// Eight doubles (64 bytes) and six int32 (24 bytes) make 88, which puts flags at 84. A field
// counts only when its valid bit is set in flags.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

// The first four bits describe transport state; the *Valid bits say which VstTimeInfo fields hold
// data.
enum TimeInfoFlags : int32_t {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
};

// Worked layout: three floats (12) plus label (64) give 76, then flags and four integers bring it
// to 96, shortLabel to 104, four int16 to 112, categoryLabel to 136 and future to 152.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

enum ParameterFlags : int32_t {
  kVstParameterIsSwitch = 1 << 0,
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
};

// 64 + 4 + 4 + 8 + 48 = 128 bytes.
struct VstPinProperties {
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

enum PinFlags : int32_t { kVstPinIsActive = 1 << 0, kVstPinIsStereo = 1 << 1, kVstPinUseSpeaker = 1 << 2 };

// The editor rectangle: top, left, bottom, right.
struct ERect {
  // With top and left at 0, as EditGetRect sets them, bottom is the height and right the width,
  // both limited to 32767.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// These only bind when pointers are 8 bytes; the time-info, properties and rectangle asserts hold
// on every target.
static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "effect record is 192 bytes on 64-bit");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, initialDelay) == 80, "initialDelay at 80");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, object) == 96, "object at 96");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, uniqueID) == 112, "uniqueID at 112");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, processDoubleReplacing) == 128, "processDoubleReplacing at 128");
static_assert(sizeof(VstTimeInfo) == 88 && offsetof(VstTimeInfo, flags) == 84, "time info is 88 bytes");
static_assert(sizeof(VstParameterProperties) == 152 && offsetof(VstParameterProperties, categoryLabel) == 112,
              "parameter properties are 152 bytes");
static_assert(sizeof(VstPinProperties) == 128, "pin properties are 128 bytes");
static_assert(sizeof(ERect) == 8, "editor rectangle is four int16");

// Copies text into a host buffer of limit + 1 bytes: at most limit characters and a zero.
inline void CopyCut(char* dst, const char* src, int limit) {
  // A negative limit writes nothing. A null src still writes the terminator, leaving an empty
  // string.
  if (!dst || limit < 0) return;
  int n = 0;
  if (src)
    while (n < limit && src[n]) {
      dst[n] = src[n];
      ++n;
    }
  dst[n] = '\0';
}

} // namespace vst2
