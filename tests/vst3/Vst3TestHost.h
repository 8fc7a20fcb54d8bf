#pragma once
// A small VST3 host for tests: loads the built bundle's module and offers the host-side
// objects a plug-in meets (application, component handler, run loop, memory stream, parameter
// changes), written from the interface declarations only.
#include "DynamicLibrary.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vst3HostObjects.h"

namespace vst3test {

using namespace iplug::vst3;
using host::HostApplication;
using host::HostObject;
using host::RunLoop;

// Identity of the one plug-in class.
constexpr uint32 kClassWords[4] = {0xF2AEE70D, 0x00DE4F4E, 0x54767263 /* 'Tvrc' */, 0x517A6477 /* 'Qzdw' */};
inline Uid ClassId() { return Uid::FromWords(kClassWords[0], kClassWords[1], kClassWords[2], kClassWords[3]); }

// The bundle's shared object, loaded once per test binary as hosts do.
class Module {
public:
  static Module& Get() {
    static Module module;
    return module;
  }
  bool Loaded() const { return mHandle && mGetFactory; }
  const std::string& Error() const { return mError; }
  void* Handle() const { return mHandle; }
  void* Symbol(const char* name) const { return tohost::FindSymbol(mHandle, name); }
  IPluginFactory* Factory() const { return mGetFactory ? mGetFactory() : nullptr; }

private:
  Module() {
    mHandle = tohost::OpenLibrary(TO_VST3_SO_PATH, mError);
    if (!mHandle) return;
#if defined(_WIN32)
    auto entry = reinterpret_cast<bool (*)()>(Symbol("InitDll"));
    if (entry) entry();
#else
    auto entry = reinterpret_cast<bool (*)(void*)>(Symbol("ModuleEntry"));
    if (entry) entry(mHandle);
#endif
    mGetFactory = reinterpret_cast<IPluginFactory* (*)()>(Symbol("GetPluginFactory"));
  }
  // The module stays loaded until the process ends: the plug-in's static objects may outlive
  // a test, and hosts unload only after every object is gone.
  void* mHandle = nullptr;
  IPluginFactory* (*mGetFactory)() = nullptr;
  std::string mError;
};

class ComponentHandler : public HostObject<IComponentHandler> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IComponentHandler)) { *obj = this; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { ++edits; return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32 flags) override {
    restartFlags.fetch_or(flags);
    ++restarts;
    return kResultOk;
  }
  std::atomic<int32> restartFlags{0};
  std::atomic<int> restarts{0};
  std::atomic<int> edits{0};
};

// The shared memory stream with knobs for the ways hosts' streams misbehave.
class MemoryStream : public host::MemoryStream {
public:
  using host::MemoryStream::MemoryStream;
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    ++reads;
    const int32 n = Take(buffer, maxPerRead > 0 ? std::min(numBytes, maxPerRead) : numBytes);
    if (numBytesRead) *numBytesRead = reportedRead >= -1000000 ? reportedRead : n;
    return (failReadAt >= 0 && reads > failReadAt) ? kResultFalse : kResultOk;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (failWrites) { if (numBytesWritten) *numBytesWritten = 0; return kResultFalse; }
    return host::MemoryStream::write(buffer, maxPerWrite > 0 ? std::min(numBytes, maxPerWrite) : numBytes, numBytesWritten);
  }
  void Rewind() { pos = 0; reads = 0; }

  int maxPerRead = 0;          // deliver at most this many bytes per read (0: as asked)
  int maxPerWrite = 0;         // accept at most this many bytes per write (0: all)
  int failReadAt = -1;         // reads after this many report kResultFalse (bytes still delivered)
  int32 reportedRead = -2000000; // a numBytesRead to report instead of the truth
  bool failWrites = false;
  int reads = 0;
};

class ParamQueue : public HostObject<IParamValueQueue> {
public:
  ParamQueue(ParamID id) : mId(id) {}
  tresult queryInterface(const char*, void** obj) override { *obj = nullptr; return kNoInterface; }
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return static_cast<int32>(points.size()); }
  tresult getPoint(int32 index, int32* offset, ParamValue* value) override {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    *offset = points[static_cast<size_t>(index)].first;
    *value = points[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  tresult addPoint(int32 offset, ParamValue value, int32* index) override {
    points.emplace_back(offset, value);
    if (index) *index = getPointCount() - 1;
    return kResultOk;
  }
  std::vector<std::pair<int32, ParamValue>> points;

private:
  ParamID mId;
};

class ParamChanges : public HostObject<IParameterChanges> {
public:
  tresult queryInterface(const char*, void** obj) override { *obj = nullptr; return kNoInterface; }
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* getParameterData(int32 index) override {
    return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t>(index)].get() : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID* id, int32* index) override {
    queues.push_back(std::make_unique<ParamQueue>(*id));
    if (index) *index = getParameterCount() - 1;
    return queues.back().get();
  }
  void Add(ParamID id, int32 offset, ParamValue value) {
    for (auto& q : queues)
      if (q->getParameterId() == id) { q->addPoint(offset, value, nullptr); return; }
    addParameterData(&id, nullptr)->addPoint(offset, value, nullptr);
  }
  void Clear() { queues.clear(); }
  std::vector<std::unique_ptr<ParamQueue>> queues;
};

// One plug-in instance as a host holds it: the component and its other interfaces.
struct Instance {
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;

  static Instance Create(IPluginFactory* factory) {
    Instance inst;
    void* obj = nullptr;
    if (factory->createInstance(ClassId().Data(), iid::IComponent.Data(), &obj) != kResultOk) return inst;
    inst.component = static_cast<IComponent*>(obj);
    inst.processor = Query<IAudioProcessor>(inst.component, iid::IAudioProcessor);
    inst.controller = Query<IEditController>(inst.component, iid::IEditController);
    return inst;
  }
  Instance() = default;
  Instance(Instance&& o) noexcept { *this = std::move(o); }
  Instance& operator=(Instance&& o) noexcept {
    std::swap(component, o.component);
    std::swap(processor, o.processor);
    std::swap(controller, o.controller);
    return *this;
  }
  ~Instance() {
    if (controller) controller->release();
    if (processor) processor->release();
    if (component) component->release();
  }
  bool Valid() const { return component && processor && controller; }
};

// Audio buffers for one process call: main in, aux in, output (each up to 2 channels).
template <class T>
struct Buffers {
  explicit Buffers(int frames, int mainCh = 2, int auxCh = 2, int outCh = 2) : n(frames) {
    for (auto& v : storage) v.assign(static_cast<size_t>(frames), T(0));
    for (int c = 0; c < 2; ++c) {
      mainPtrs[c] = storage[c].data();
      auxPtrs[c] = storage[2 + c].data();
      outPtrs[c] = storage[4 + c].data();
    }
    SetBus(ins[0], mainPtrs, mainCh);
    SetBus(ins[1], auxPtrs, auxCh);
    SetBus(outs[0], outPtrs, outCh);
  }
  static void SetBus(AudioBusBuffers& b, T** ptrs, int ch) {
    b.numChannels = ch;
    b.silenceFlags = 0;
    if constexpr (std::is_same_v<T, float>) b.channelBuffers32 = ptrs;
    else b.channelBuffers64 = ptrs;
  }
  T* Main(int c) { return storage[c].data(); }
  T* Aux(int c) { return storage[2 + c].data(); }
  T* Out(int c) { return storage[4 + c].data(); }

  ProcessData Data(IParameterChanges* changes = nullptr, ProcessContext* context = nullptr) {
    ProcessData d{};
    d.processMode = kRealtime;
    d.symbolicSampleSize = std::is_same_v<T, float> ? kSample32 : kSample64;
    d.numSamples = n;
    d.numInputs = 2;
    d.numOutputs = 1;
    d.inputs = ins;
    d.outputs = outs;
    d.inputParameterChanges = changes;
    d.processContext = context;
    return d;
  }

  int n;
  std::vector<T> storage[6];
  T* mainPtrs[2];
  T* auxPtrs[2];
  T* outPtrs[2];
  AudioBusBuffers ins[2];
  AudioBusBuffers outs[1];
};

} // namespace vst3test
