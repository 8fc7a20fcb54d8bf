#pragma once
// Our own declarations of the VST3 binary interface as x86-64 hosts see it on Linux and on
// Windows: identifiers in the platform's byte order, the result codes of the platform, the vtable
// slot order of each interface, the structures and the constants. Interfaces are abstract classes without data and without virtual destructors, so
// that a C++ object's vtable for one of them is exactly the interface's function table; methods
// are listed in slot order and must never be reordered.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iplug {
namespace vst3 {

// ---- Basic types -------------------------------------------------------------------------------
using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using TUID = char[16];
using FIDString = const char8*;
using TSize = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ParamID = uint32;
using ParamValue = double;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using KnobMode = int32;
using FileDescriptor = int;
using TimerInterval = uint64;

// Result codes: "true" is 0, "false" is 1. Windows hosts expect COM's HRESULT values for the
// errors; elsewhere COM compatibility is off.
#if defined(_WIN32)
enum : tresult {
  kNoInterface = static_cast<tresult>(0x80004002L),
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = static_cast<tresult>(0x80070057L),
  kNotImplemented = static_cast<tresult>(0x80004001L),
  kInternalError = static_cast<tresult>(0x80004005L),
  kNotInitialized = static_cast<tresult>(0x8000FFFFL),
  kOutOfMemory = static_cast<tresult>(0x8007000EL),
};
#else
enum : tresult {
  kNoInterface = -1,
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};
#endif

// ---- Identifiers ---------------------------------------------------------------------------------
// On Linux the 16 bytes are the four words one after another, each most significant byte first.
// On Windows they are a GUID in memory: the first word least significant byte first, each 16-bit
// half of the second word least significant byte first, the last two words as on Linux.
struct Uid {
  unsigned char bytes[16];
  static constexpr Uid FromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
#if defined(_WIN32)
    return Uid{{static_cast<unsigned char>(w1), static_cast<unsigned char>(w1 >> 8),
                static_cast<unsigned char>(w1 >> 16), static_cast<unsigned char>(w1 >> 24),
                static_cast<unsigned char>(w2 >> 16), static_cast<unsigned char>(w2 >> 24),
                static_cast<unsigned char>(w2), static_cast<unsigned char>(w2 >> 8),
#else
    return Uid{{static_cast<unsigned char>(w1 >> 24), static_cast<unsigned char>(w1 >> 16),
                static_cast<unsigned char>(w1 >> 8), static_cast<unsigned char>(w1),
                static_cast<unsigned char>(w2 >> 24), static_cast<unsigned char>(w2 >> 16),
                static_cast<unsigned char>(w2 >> 8), static_cast<unsigned char>(w2),
#endif
                static_cast<unsigned char>(w3 >> 24), static_cast<unsigned char>(w3 >> 16),
                static_cast<unsigned char>(w3 >> 8), static_cast<unsigned char>(w3),
                static_cast<unsigned char>(w4 >> 24), static_cast<unsigned char>(w4 >> 16),
                static_cast<unsigned char>(w4 >> 8), static_cast<unsigned char>(w4)}};
  }
  // The word n (0..3) read back from the bytes.
  constexpr uint32 Word(int n) const {
#if defined(_WIN32)
    if (n == 0) return Byte(0) | (Byte(1) << 8) | (Byte(2) << 16) | (Byte(3) << 24);
    if (n == 1) return (Byte(4) << 16) | (Byte(5) << 24) | Byte(6) | (Byte(7) << 8);
#endif
    return (Byte(n * 4) << 24) | (Byte(n * 4 + 1) << 16) | (Byte(n * 4 + 2) << 8) | Byte(n * 4 + 3);
  }
  const char* Data() const { return reinterpret_cast<const char*>(bytes); }

private:
  constexpr uint32 Byte(int i) const { return static_cast<uint32>(bytes[i]); }
};

// True when the 16 raw bytes at p are this identifier (p may be null).
inline bool UidEquals(const void* p, const Uid& uid);

namespace iid {
constexpr Uid FUnknown = Uid::FromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid IPluginBase = Uid::FromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid IPluginFactory = Uid::FromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid IPluginFactory2 = Uid::FromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid IPluginFactory3 = Uid::FromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid IBStream = Uid::FromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid IComponent = Uid::FromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid IAudioProcessor = Uid::FromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid IProcessContextRequirements = Uid::FromWords(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid IEditController = Uid::FromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid IEditController2 = Uid::FromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
constexpr Uid IComponentHandler = Uid::FromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid IConnectionPoint = Uid::FromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid IHostApplication = Uid::FromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid IParameterChanges = Uid::FromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid IParamValueQueue = Uid::FromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid IPlugView = Uid::FromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid IPlugFrame = Uid::FromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid IRunLoop = Uid::FromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid IEventHandler = Uid::FromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid ITimerHandler = Uid::FromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
} // namespace iid

// ---- Constants ---------------------------------------------------------------------------------------
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum IBSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
enum ComponentFlags : uint32 { kDistributable = 1, kSimpleModeSupported = 2 };
enum FactoryFlags : int32 { kClassesDiscardable = 1, kComponentNonDiscardable = 8, kUnicode = 16 };
constexpr int32 kManyInstances = 0x7FFFFFFF;
constexpr UnitID kRootUnitId = 0;
constexpr ParamID kNoParamId = 0xFFFFFFFF;

namespace speaker {
constexpr SpeakerArrangement kEmpty = 0x0;
constexpr SpeakerArrangement kMono = 0x80000;
constexpr SpeakerArrangement kStereo = 0x3;
} // namespace speaker

enum ParameterFlags : int32 {
  kCanAutomate = 0x1,
  kIsReadOnly = 0x2,
  kIsWrapAround = 0x4,
  kIsList = 0x8,
  kIsHidden = 0x10,
  kIsProgramChange = 0x8000,
  kIsBypass = 0x10000,
};

enum RestartFlags : int32 {
  kReloadComponent = 0x1,
  kIoChanged = 0x2,
  kParamValuesChanged = 0x4,
  kLatencyChanged = 0x8,
  kParamTitlesChanged = 0x10,
};

enum ProcessContextStates : uint32 {
  kPlaying = 0x2,
  kCycleActive = 0x4,
  kRecording = 0x8,
  kSystemTimeValid = 0x100,
  kProjectTimeMusicValid = 0x200,
  kTempoValid = 0x400,
  kBarPositionValid = 0x800,
  kCycleValid = 0x1000,
  kTimeSigValid = 0x2000,
  kContTimeValid = 0x20000,
};

enum ProcessContextNeeds : uint32 {
  kNeedProjectTimeMusic = 0x4,
  kNeedBarPositionMusic = 0x8,
  kNeedCycleMusic = 0x10,
  kNeedTempo = 0x40,
  kNeedTimeSignature = 0x80,
  kNeedTransportState = 0x400,
};

constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kEditorViewType = "editor";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kPlatformTypeHWND = "HWND";

// ---- Structures ----------------------------------------------------------------------------------------
struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

class IParameterChanges;
class IEventList;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(sizeof(PClassInfo) == 116, "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 layout");
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW layout");
static_assert(sizeof(BusInfo) == 276, "BusInfo layout");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers layout");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
                  offsetof(ProcessContext, frameRate) == 96, "ProcessContext layout");
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, processContext) == 72, "ProcessData layout");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo layout");
static_assert(sizeof(ViewRect) == 16, "ViewRect layout");

// ---- Interfaces (slot order!) -----------------------------------------------------------------------------
class FUnknown {
public:
  virtual tresult queryInterface(const char* iid, void** obj) = 0; // 0
  virtual uint32 addRef() = 0;                                     // 1
  virtual uint32 release() = 0;                                    // 2
};

class IPluginBase : public FUnknown {
public:
  virtual tresult initialize(FUnknown* context) = 0; // 3
  virtual tresult terminate() = 0;                   // 4
};

class IPluginFactory : public FUnknown {
public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;                       // 3
  virtual int32 countClasses() = 0;                                             // 4
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;              // 5
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0; // 6
};

class IPluginFactory2 : public IPluginFactory {
public:
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0; // 7
};

class IPluginFactory3 : public IPluginFactory2 {
public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0; // 8
  virtual tresult setHostContext(FUnknown* context) = 0;                   // 9
};

class IBStream : public FUnknown {
public:
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;     // 3
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0; // 4
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;                  // 5
  virtual tresult tell(int64* pos) = 0;                                            // 6
};

class IComponent : public IPluginBase {
public:
  virtual tresult getControllerClassId(char* classId) = 0;                                          // 5
  virtual tresult setIoMode(IoMode mode) = 0;                                                       // 6
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;                                  // 7
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;      // 8
  virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;                    // 9
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;      // 10
  virtual tresult setActive(TBool state) = 0;                                                       // 11
  virtual tresult setState(IBStream* state) = 0;                                                    // 12
  virtual tresult getState(IBStream* state) = 0;                                                    // 13
};

class IAudioProcessor : public FUnknown {
public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;                                       // 3
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0; // 4
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;                          // 5
  virtual uint32 getLatencySamples() = 0;                                                      // 6
  virtual tresult setupProcessing(ProcessSetup* setup) = 0;                                    // 7
  virtual tresult setProcessing(TBool state) = 0;                                              // 8
  virtual tresult process(ProcessData* data) = 0;                                              // 9
  virtual uint32 getTailSamples() = 0;                                                         // 10
};

class IProcessContextRequirements : public FUnknown {
public:
  virtual uint32 getProcessContextRequirements() = 0; // 3
};

class IComponentHandler;
class IPlugView;

class IEditController : public IPluginBase {
public:
  virtual tresult setComponentState(IBStream* state) = 0;                                         // 5
  virtual tresult setState(IBStream* state) = 0;                                                  // 6
  virtual tresult getState(IBStream* state) = 0;                                                  // 7
  virtual int32 getParameterCount() = 0;                                                          // 8
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;                    // 9
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) = 0; // 10
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) = 0; // 11
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;          // 12
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;               // 13
  virtual ParamValue getParamNormalized(ParamID id) = 0;                                          // 14
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;                           // 15
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;                            // 16
  virtual IPlugView* createView(FIDString name) = 0;                                              // 17
};

class IEditController2 : public FUnknown {
public:
  virtual tresult setKnobMode(KnobMode mode) = 0;    // 3
  virtual tresult openHelp(TBool onlyCheck) = 0;     // 4
  virtual tresult openAboutBox(TBool onlyCheck) = 0; // 5
};

class IComponentHandler : public FUnknown {
public:
  virtual tresult beginEdit(ParamID id) = 0;                               // 3
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0; // 4
  virtual tresult endEdit(ParamID id) = 0;                                 // 5
  virtual tresult restartComponent(int32 flags) = 0;                       // 6
};

class IMessage;

class IConnectionPoint : public FUnknown {
public:
  virtual tresult connect(IConnectionPoint* other) = 0;    // 3
  virtual tresult disconnect(IConnectionPoint* other) = 0; // 4
  virtual tresult notify(IMessage* message) = 0;           // 5
};

class IHostApplication : public FUnknown {
public:
  virtual tresult getName(TChar* name) = 0;                              // 3
  virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;  // 4
};

class IParamValueQueue : public FUnknown {
public:
  virtual ParamID getParameterId() = 0;                                            // 3
  virtual int32 getPointCount() = 0;                                               // 4
  virtual tresult getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0; // 5
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;  // 6
};

class IParameterChanges : public FUnknown {
public:
  virtual int32 getParameterCount() = 0;                                     // 3
  virtual IParamValueQueue* getParameterData(int32 index) = 0;               // 4
  virtual IParamValueQueue* addParameterData(const ParamID* id, int32* index) = 0; // 5
};

class IPlugFrame;

class IPlugView : public FUnknown {
public:
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;               // 3
  virtual tresult attached(void* parent, FIDString type) = 0;                // 4
  virtual tresult removed() = 0;                                             // 5
  virtual tresult onWheel(float distance) = 0;                               // 6
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0; // 7
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;   // 8
  virtual tresult getSize(ViewRect* size) = 0;                               // 9
  virtual tresult onSize(ViewRect* newSize) = 0;                             // 10
  virtual tresult onFocus(TBool state) = 0;                                  // 11
  virtual tresult setFrame(IPlugFrame* frame) = 0;                           // 12
  virtual tresult canResize() = 0;                                           // 13
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;                   // 14
};

class IPlugFrame : public FUnknown {
public:
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0; // 3
};

class IEventHandler : public FUnknown {
public:
  virtual void onFDIsSet(FileDescriptor fd) = 0; // 3
};

class ITimerHandler : public FUnknown {
public:
  virtual void onTimer() = 0; // 3
};

class IRunLoop : public FUnknown {
public:
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0; // 3
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;                  // 4
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0; // 5
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;                           // 6
};

// ---- Small helpers (header-only, so that hosts in tools and tests need no library) ----------------------
// UTF-8 <-> UTF-16 for the interface's TChar strings; the output is always terminated.
// CopyField copies a text into a fixed 8-bit field, zero-filling the rest (the last byte always zero).
inline bool UidEquals(const void* p, const Uid& uid) {
  return p && std::memcmp(p, uid.bytes, sizeof(uid.bytes)) == 0;
}

inline void Utf8ToTChar(const char* utf8, TChar* out, int outCapacity) {
  if (!out || outCapacity <= 0) return;
  int n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s && n < outCapacity - 1) {
    uint32 cp;
    int extra;
    if (*s < 0x80) { cp = *s; extra = 0; }
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
    else { ++s; continue; } // stray continuation byte
    ++s;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*s & 0x3F);
    }
    if (!ok) continue;
    if (cp >= 0x10000) {
      if (n + 2 > outCapacity - 1) break;
      cp -= 0x10000;
      out[n++] = static_cast<TChar>(0xD800 + (cp >> 10));
      out[n++] = static_cast<TChar>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<TChar>(cp);
    }
  }
  out[n] = 0;
}

inline void TCharToUtf8(const TChar* in, int inCapacity, char* out, int outCapacity) {
  if (!out || outCapacity <= 0) return;
  int n = 0;
  for (int i = 0; in && i < inCapacity && in[i]; ++i) {
    uint32 cp = in[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < inCapacity && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32>(in[i + 1]) - 0xDC00);
      ++i;
    }
    char buf[4];
    int len;
    if (cp < 0x80) { buf[0] = static_cast<char>(cp); len = 1; }
    else if (cp < 0x800) { buf[0] = static_cast<char>(0xC0 | (cp >> 6)); buf[1] = static_cast<char>(0x80 | (cp & 0x3F)); len = 2; }
    else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12)); buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F)); len = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18)); buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); buf[3] = static_cast<char>(0x80 | (cp & 0x3F)); len = 4;
    }
    if (n + len > outCapacity - 1) break;
    std::memcpy(out + n, buf, static_cast<size_t>(len));
    n += len;
  }
  out[n] = 0;
}

inline void CopyField(char8* field, int size, const char* text) {
  if (!field || size <= 0) return;
  std::memset(field, 0, static_cast<size_t>(size));
  if (text) std::strncpy(field, text, static_cast<size_t>(size - 1));
}

// The interface iid of an object (with a reference for the caller), or nullptr.
template <class I>
I* Query(FUnknown* unknown, const Uid& iid) {
  void* obj = nullptr;
  if (!unknown || unknown->queryInterface(iid.Data(), &obj) != kResultOk) return nullptr;
  return static_cast<I*>(obj);
}

} // namespace vst3
} // namespace iplug
