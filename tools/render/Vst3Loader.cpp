// Loads a VST3 bundle (the NAME.vst3 directory, or the module inside it) and drives
// its audio-effect class as a Linux host does: module entry, factory, initialize with a host
// application that offers a run loop, set-up, activation and 32-bit processing. Parameter
// changes reach the processor with the next block, as in any VST3 host.
#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../../framework/vst3/Vst3HostObjects.h"
#include "DynamicLibrary.h"
#include "PluginLoader.h"

namespace render {
namespace {

using namespace iplug::vst3;
using namespace iplug::vst3::host;

// True only when s is at least as long as the suffix and its last characters match it exactly. An
// empty suffix matches any string.
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

#if defined(_WIN32)
// On Windows both separators count, so the trailing-slash trim and the base-name scan treat either
// one as a boundary.
bool IsSlash(char c) { return c == '/' || c == '\\'; }
#else
bool IsSlash(char c) { return c == '/'; }
#endif

// The bundle directory NAME.vst3 -> NAME.vst3/Contents/<machine>-linux/NAME.so on Linux,
// NAME.vst3/Contents/x86_64-win/NAME.vst3 on Windows; a path to the module itself stays as is.
std::string BinaryPath(std::string path) {
  while (path.size() > 1 && IsSlash(path.back())) path.pop_back();
  // A path that does not end in .vst3, such as a .so inside a bundle, is taken as the module
  // itself. It is returned with only its trailing slashes removed.
  if (!EndsWith(path, ".vst3")) return path;
  // Scans back to just past the last separator, so base is the final path component. For
  // /plugins/Echo.vst3, base becomes Echo.vst3.
  size_t slash = path.size();
  while (slash > 0 && !IsSlash(path[slash - 1])) --slash;
  const std::string base = path.substr(slash);
#if defined(_WIN32)
  // On Windows a .vst3 path may be the bundle directory or a single-file module. Only an existing
  // directory gets the Contents path added.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  return path + "/Contents/x86_64-win/" + base;
#else
  utsname un{};
  // The architecture folder follows the running machine's name from uname. If that call fails, it
  // falls back to x86_64.
  const std::string machine = uname(&un) == 0 ? un.machine : "x86_64";
  // Drops the five characters of .vst3 from the base. /p/Echo.vst3 on an x86_64 machine yields
  // /p/Echo.vst3/Contents/x86_64-linux/Echo.so.
  return path + "/Contents/" + machine + "-linux/" + base.substr(0, base.size() - 5) + ".so";
#endif
}

#if defined(_WIN32)
// The Windows entry and exit take no arguments. The Linux entry below receives the library handle.
constexpr const char* kModuleEntry = "InitDll";
constexpr const char* kModuleExit = "ExitDll";
#else
constexpr const char* kModuleEntry = "ModuleEntry";
constexpr const char* kModuleExit = "ModuleExit";
#endif

// The module's exit call, then unloading.
void CloseModule(void* library) {
  // The exit symbol is optional, and the library is unloaded either way. Load calls this only
  // after the entry call succeeded, so entry and exit stay paired.
  if (auto moduleExit = reinterpret_cast<bool (*)()>(tohost::FindSymbol(library, kModuleExit))) moduleExit();
  tohost::CloseLibrary(library);
}

// Accepts every edit notification from the controller without recording it. Parameters are set by
// the renderer through Vst3Instance instead.
class ComponentHandler final : public HostObject<IComponentHandler> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IComponentHandler)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  // The latency is read again before playback; nothing else needs a restart here.
  tresult restartComponent(int32) override { return kResultOk; }
};

// The changes of one block: at most one point per parameter, at offset 0.
class ParamQueue final : public HostObject<IParamValueQueue> {
public:
  // ParamChanges creates each queue with 0.0, and the following addPoint overwrites that value.
  ParamQueue(ParamID id, ParamValue value) : mId(id), mValue(value) {}
  tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return 1; }
  tresult getPoint(int32 index, int32* offset, ParamValue* value) override {
    if (index != 0) return kInvalidArgument;
    *offset = 0;
    *value = mValue;
    return kResultOk;
  }
  // The sample offset is ignored and any earlier point is replaced. Several sets of one parameter
  // in a block therefore collapse to the last value, delivered at offset 0.
  tresult addPoint(int32, ParamValue value, int32* index) override {
    mValue = value;
    if (index) *index = 0;
    return kResultOk;
  }
  ParamID mId;
  ParamValue mValue;
};

// Collects the parameter changes for the next process call. Vst3Instance clears the queues after
// each call, so every change is sent once.
class ParamChanges final : public HostObject<IParameterChanges> {
public:
  tresult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  // Indices out of range, negatives included, give nullptr instead of indexing the vector.
  IParamValueQueue* getParameterData(int32 index) override {
    return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID* id, int32* index) override {
    // A linear search keeps one queue per parameter id, so a second change to the same id reuses
    // that id's queue.
    for (size_t i = 0; i < queues.size(); ++i)
      if (queues[i].mId == *id) {
        if (index) *index = static_cast<int32>(i);
        return &queues[i];
      }
    // The returned pointer refers into the vector. SetParamNormalized uses it at once, before any
    // further queue is added.
    queues.emplace_back(*id, 0.0);
    if (index) *index = getParameterCount() - 1;
    return &queues.back();
  }
  std::vector<ParamQueue> queues;
};

class Vst3Instance final : public PluginInstance {
public:
  // Takes over the loaded library, the factory and the component, and the destructor releases all
  // three. Once the instance exists, Load no longer frees them itself.
  Vst3Instance(void* library, IPluginFactory* factory, IComponent* component)
      : mLibrary(library), mFactory(factory), mComponent(component), mHostApp("TarvicOrvantis render", &mRunLoop) {}

  // Teardown reverses set-up: stop processing, deactivate, terminate, release the interfaces, then
  // the factory. The module exit and unload come last, since the objects' code lives in that
  // library.
  ~Vst3Instance() override {
    if (mProcessor && mRunning) {
      mProcessor->setProcessing(0);
      mComponent->setActive(0);
    }
    if (mInitialized) mComponent->terminate();
    if (mController) mController->release();
    if (mProcessor) mProcessor->release();
    mComponent->release();
    mFactory->release();
    CloseModule(mLibrary);
  }

  // Initialises the component; the controller must be the same object (a single component).
  bool Init(std::string& error) {
    // The host application is passed as context. It carries the run loop that Idle pumps.
    if (mComponent->initialize(&mHostApp) != kResultOk) {
      error = "initialize failed";
      return false;
    }
    mInitialized = true;
    // Both interfaces must come from the component object itself. If either is missing, Init
    // fails, and the destructor still terminates the component because mInitialized is already
    // set.
    mProcessor = Query<IAudioProcessor>(mComponent, iid::IAudioProcessor);
    mController = Query<IEditController>(mComponent, iid::IEditController);
    if (!mProcessor || !mController) {
      error = "the class is not a single-component audio effect";
      return false;
    }
    mController->setComponentHandler(&mHandler);
    // Main buses plus an active sidechain, fed with silence like every further input.
    mComponent->activateBus(kAudio, kInput, 0, 1);
    mComponent->activateBus(kAudio, kOutput, 0, 1);
    // A second audio input bus is treated as the sidechain. With it, the instance reports four
    // inputs, and channels 2 and 3 feed bus 1.
    mAuxBus = mComponent->getBusCount(kAudio, kInput) > 1;
    if (mAuxBus) mComponent->activateBus(kAudio, kInput, 1, 1);
    // Parameter infos are read once and map the renderer's index to the plug-in's ParamID. Entries
    // whose info cannot be read are skipped, so indices may not match the plug-in's own.
    for (int32 i = 0; i < mController->getParameterCount(); ++i) {
      ParameterInfo info{};
      if (mController->getParameterInfo(i, &info) == kResultOk) mParams.push_back(info);
    }
    return true;
  }

  std::string Name() const override { return mName; }
  void SetName(const std::string& name) { mName = name; }
  int NumInputs() const override { return mAuxBus ? 4 : 2; }
  int NumOutputs() const override { return 2; }

  int NumParams() const override { return static_cast<int>(mParams.size()); }
  std::string ParamName(int idx) const override { return Text(Info(idx).title); }
  std::string ParamDisplay(int idx) const override {
    String128 s = {};
    const ParamID id = Info(idx).id;
    // The display uses the plug-in's own formatting of the controller's current value. Units are
    // appended after a space when present.
    mController->getParamStringByValue(id, mController->getParamNormalized(id), s);
    const std::string units = Text(Info(idx).units);
    return units.empty() ? Text(s) : Text(s) + " " + units;
  }
  double ParamNormalized(int idx) const override { return mController->getParamNormalized(Info(idx).id); }
  // The value is clamped to 0..1 and written to the controller so readback matches. It is also
  // queued, reaching the processor with the next block or with the flush in Prepare.
  void SetParamNormalized(int idx, double value) override {
    const ParamID id = Info(idx).id;
    value = std::clamp(value, 0.0, 1.0);
    mController->setParamNormalized(id, value);
    mPending.addParameterData(&id, nullptr)->addPoint(0, value, nullptr);
  }
  bool SetParamFromText(int idx, const std::string& text) override {
    String128 s = {};
    // The text is converted into a 128-unit String128 before parsing. The plug-in's parser decides
    // whether it is accepted.
    Utf8ToTChar(text.c_str(), s, 128);
    ParamValue v = 0.0;
    if (mController->getParamValueByString(Info(idx).id, s, &v) != kResultOk) return false;
    SetParamNormalized(idx, v);
    return true;
  }

  // The VST3 build offers no program lists.
  int NumPresets() const override { return 0; }
  std::string PresetName(int) const override { return ""; }
  bool SelectPreset(int) override { return false; }

  // The bytes are copied out only when getState succeeds; otherwise state is left untouched.
  bool GetState(std::vector<uint8_t>& state) override {
    MemoryStream s;
    if (mComponent->getState(&s) != kResultOk) return false;
    state.assign(s.data.begin(), s.data.end());
    return true;
  }
  bool SetState(const std::vector<uint8_t>& state) override {
    MemoryStream s;
    s.data.assign(state.begin(), state.end());
    if (mComponent->setState(&s) != kResultOk) return false;
    // The controller reads the same bytes again, so the stream is rewound to the start between the
    // two calls.
    s.pos = 0;
    return mController->setComponentState(&s) == kResultOk;
  }

  bool Prepare(double sampleRate, int maxBlockSize) override {
    // Only 32-bit float processing is driven, so a plug-in that cannot do it is refused before any
    // set-up.
    if (mProcessor->canProcessSampleSize(kSample32) != kResultTrue) return false;
    // The same arrangement is requested for every bus, matching the two channels per bus that
    // Process passes. The sidechain entry is counted only when mAuxBus is set.
    SpeakerArrangement ins[2] = {0x3, 0x3}, outs[1] = {0x3};
    mProcessor->setBusArrangements(ins, mAuxBus ? 2 : 1, outs, 1);
    // maxBlockSize bounds the nFrames of later Process calls.
    ProcessSetup setup{kRealtime, kSample32, maxBlockSize, sampleRate};
    if (mProcessor->setupProcessing(&setup) != kResultOk) return false;
    // mRunning is set only after activation succeeds, so the destructor deactivates only a
    // component that was activated.
    if (mComponent->setActive(1) != kResultOk) return false;
    mProcessor->setProcessing(1);
    mRunning = true;
    // Settings made before playback reach the processor now, as a host's parameter flush.
    ProcessData flush{};
    flush.symbolicSampleSize = kSample32;
    flush.inputParameterChanges = &mPending;
    mProcessor->process(&flush);
    mPending.queues.clear();
    return true;
  }
  // Read from the processor each time it is asked, so a value the plug-in changes later is picked
  // up on the next call.
  int Latency() const override { return static_cast<int>(mProcessor->getLatencySamples()); }

  void Process(float** inputs, float** outputs, int nFrames, const Transport& t) override {
    // in[1] always points at channels 2 and 3. numInputs below exposes it only when a sidechain
    // bus exists.
    AudioBusBuffers in[2]{}, out[1]{};
    in[0].numChannels = 2;
    in[0].channelBuffers32 = inputs;
    in[1].numChannels = 2;
    in[1].channelBuffers32 = inputs + 2;
    out[0].numChannels = 2;
    out[0].channelBuffers32 = outputs;
    ProcessContext context{};
    // kPlaying is added only while the transport plays. Tempo, musical position, bar start and
    // time signature are always marked valid.
    context.state = kTempoValid | kProjectTimeMusicValid | kBarPositionValid | kTimeSigValid | (t.playing ? static_cast<uint32>(kPlaying) : 0u);
    context.sampleRate = t.sampleRate;
    context.projectTimeSamples = t.samplePos;
    context.projectTimeMusic = t.PpqPos();
    // Gives quarter notes per bar: 7/8 gives 7 × 4 / 8 = 3.5. The denominator is held at 1 or
    // more, so it never divides by zero.
    const double beatsPerBar = t.numerator * 4.0 / std::max(t.denominator, 1);
    // The bar start is the last whole bar at or before the position. At 9.2 quarters in 4/4,
    // floor(9.2 / 4) × 4 = 8.
    context.barPositionMusic = std::floor(context.projectTimeMusic / beatsPerBar) * beatsPerBar;
    context.tempo = t.tempo;
    context.timeSigNumerator = t.numerator;
    context.timeSigDenominator = t.denominator;
    ProcessData d{};
    d.processMode = kOffline;
    d.symbolicSampleSize = kSample32;
    d.numSamples = nFrames;
    d.numInputs = mAuxBus ? 2 : 1;
    d.numOutputs = 1;
    d.inputs = in;
    d.outputs = out;
    d.inputParameterChanges = &mPending;
    d.processContext = &context;
    mProcessor->process(&d);
    // Clearing after every block means each parameter change is sent in exactly one block.
    mPending.queues.clear();
  }
  // The host's user-interface loop: the plug-in's run-loop timers.
  void Idle() override { mRunLoop.Pump(); }

private:
  // at() turns a bad index into a std::out_of_range exception instead of a wild read.
  const ParameterInfo& Info(int idx) const { return mParams.at(static_cast<size_t>(idx)); }
  // Reads at most 128 units, the size of a String128 field, into a 512-byte UTF-8 buffer.
  static std::string Text(const TChar* s) {
    char buf[512];
    TCharToUtf8(s, 128, buf, sizeof buf);
    return buf;
  }

  void* mLibrary;
  IPluginFactory* mFactory;
  IComponent* mComponent;
  IAudioProcessor* mProcessor = nullptr;
  IEditController* mController = nullptr;
  // mRunLoop is declared before mHostApp because the host application is built with its address,
  // and members are initialised in declaration order.
  RunLoop mRunLoop;
  HostApplication mHostApp;
  ComponentHandler mHandler;
  ParamChanges mPending;
  std::vector<ParameterInfo> mParams;
  std::string mName;
  // These flags record how far set-up got, so the destructor undoes only the steps that were
  // reached.
  bool mInitialized = false;
  bool mRunning = false;
  bool mAuxBus = false;
};

class Vst3Loader final : public PluginLoader {
public:
  const char* FormatName() const override { return "vst3"; }
  // Accepts a bundle directory, or a .so inside a bundle's Contents folder. Trailing slashes are
  // ignored.
  bool CanLoad(const std::string& path) const override {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return EndsWith(p, ".vst3") || (p.find(".vst3/Contents/") != std::string::npos && EndsWith(p, ".so"));
  }

  std::unique_ptr<PluginInstance> Load(const std::string& path, std::string& error) const override {
    const std::string binary = BinaryPath(path);
    void* library = tohost::OpenLibrary(binary, error);
    if (!library) return nullptr;
    // GetPluginFactory is looked up before the entry call, and both results are checked together
    // afterwards.
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(tohost::FindSymbol(library, "GetPluginFactory"));
#if defined(_WIN32)
    auto entry = reinterpret_cast<bool (*)()>(tohost::FindSymbol(library, kModuleEntry));
    const bool entered = entry && entry();
#else
    auto entry = reinterpret_cast<bool (*)(void*)>(tohost::FindSymbol(library, kModuleEntry));
    const bool entered = entry && entry(library);
#endif
    // The library is closed without the exit call, since no entry call succeeded.
    if (!getFactory || !entered) {
      error = std::string("not a VST3 module for this platform (") + kModuleEntry + " / GetPluginFactory): " + binary;
      tohost::CloseLibrary(library);
      return nullptr;
    }
    IPluginFactory* factory = getFactory();
    if (!factory) {
      error = "the module gave no factory";
      CloseModule(library);
      return nullptr;
    }
    // The first class with the audio effect category that yields an IComponent is used. Classes
    // that fail either test are skipped.
    for (int32 i = 0; i < factory->countClasses(); ++i) {
      PClassInfo info{};
      // category is a fixed 32-character field with no guaranteed terminator, hence the bounded
      // comparison.
      if (factory->getClassInfo(i, &info) != kResultOk || std::strncmp(info.category, kVstAudioEffectClass, 32) != 0) continue;
      void* obj = nullptr;
      if (factory->createInstance(info.cid, iid::IComponent.Data(), &obj) != kResultOk || !obj) continue;
      auto instance = std::make_unique<Vst3Instance>(library, factory, static_cast<IComponent*>(obj));
      // name may also fill its array, so strnlen bounds the copy.
      instance->SetName(std::string(info.name, strnlen(info.name, sizeof info.name)));
      // If Init fails, the unique_ptr destroys the instance. That releases the component and
      // factory and closes the module, so nothing more is freed here.
      if (!instance->Init(error)) return nullptr; // the instance closes the module
      return instance;
    }
    // Reached when no class qualified. The factory and module are released here because no
    // instance took them over.
    error = "no audio effect class could be created";
    factory->release();
    CloseModule(library);
    return nullptr;
  }
};

// Built during static initialisation, handing a loader object to LoaderRegistration.
const LoaderRegistration kRegistration(std::make_unique<Vst3Loader>());

} // namespace
} // namespace render
