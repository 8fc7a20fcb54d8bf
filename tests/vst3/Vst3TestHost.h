#pragma once
// A small VST3 host for tests: loads the built bundle's .so with dlopen and offers the host-side
// objects a plug-in meets (application, component handler, run loop, memory stream, parameter
// changes), written from the interface declarations only.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vst3Abi.h"

namespace vst3test {

using namespace iplug::vst3;

// Identity of the one plug-in class.
constexpr uint32 kClassWords[4] = {0xF2AEE70D, 0x00DE4F4E, 0x54767263 /* 'Tvrc' */, 0x517A6477 /* 'Qzdw' */};
inline Uid ClassId() { return Uid::FromWords(kClassWords[0], kClassWords[1], kClassWords[2], kClassWords[3]); }

template <class I>
I* Query(FUnknown* unknown, const Uid& iid) {
  void* obj = nullptr;
  if (!unknown || unknown->queryInterface(iid.Data(), &obj) != kResultOk) return nullptr;
  return static_cast<I*>(obj);
}

// The bundle's shared object, loaded once per test binary as hosts do.
class Module {
public:
  static Module& Get() {
    static Module module;
    return module;
  }
  bool Loaded() const { return mHandle && mGetFactory; }
  const std::string& Error() const { return mError; }
  void* Symbol(const char* name) const { return mHandle ? dlsym(mHandle, name) : nullptr; }
  IPluginFactory* Factory() const { return mGetFactory ? mGetFactory() : nullptr; }

private:
  Module() {
    mHandle = dlopen(TO_VST3_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
      const char* e = dlerror();
      mError = e ? e : "dlopen failed";
      return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry"));
    if (entry) entry(mHandle);
    mGetFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mHandle, "GetPluginFactory"));
  }
  // The module stays loaded until the process ends: the plug-in's static objects may outlive
  // a test, and hosts unload only after every object is gone.
  void* mHandle = nullptr;
  IPluginFactory* (*mGetFactory)() = nullptr;
  std::string mError;
};

// Stack-owned host objects: reference counts are nominal.
template <class I>
class HostObject : public I {
public:
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
};

class RunLoop : public HostObject<IRunLoop> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IRunLoop)) { *obj = this; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult registerEventHandler(IEventHandler* h, FileDescriptor) override { handlers.push_back(h); return kResultOk; }
  tresult unregisterEventHandler(IEventHandler* h) override { Remove(handlers, h); return kResultOk; }
  tresult registerTimer(ITimerHandler* h, TimerInterval) override { timers.push_back(h); return kResultOk; }
  tresult unregisterTimer(ITimerHandler* h) override { Remove(timers, h); return kResultOk; }
  // One round of the host's UI loop: every timer fires once.
  void Pump() {
    auto copy = timers;
    for (auto* t : copy) t->onTimer();
  }
  std::vector<ITimerHandler*> timers;
  std::vector<IEventHandler*> handlers;

private:
  template <class T> static void Remove(std::vector<T*>& v, T* x) {
    for (size_t i = 0; i < v.size(); ++i) if (v[i] == x) { v.erase(v.begin() + static_cast<long>(i)); return; }
  }
};

class HostApplication : public HostObject<IHostApplication> {
public:
  explicit HostApplication(const char* name = "Test Host", RunLoop* runLoop = nullptr) : mName(name), mRunLoop(runLoop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IHostApplication)) { *obj = static_cast<IHostApplication*>(this); return kResultOk; }
    if (mRunLoop && UidEquals(iid, iid::IRunLoop)) { *obj = mRunLoop; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult getName(TChar* name) override { Utf8ToTChar(mName.c_str(), name, 128); return kResultOk; }
  tresult createInstance(char*, char*, void** obj) override { *obj = nullptr; return kNoInterface; }

private:
  std::string mName;
  RunLoop* mRunLoop;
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

// A memory stream with knobs for the ways hosts' streams misbehave.
class MemoryStream : public HostObject<IBStream> {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<char> bytes) : data(std::move(bytes)) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IBStream)) { *obj = this; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    ++reads;
    int64 n = std::min<int64>(numBytes, static_cast<int64>(data.size()) - pos);
    if (maxPerRead > 0) n = std::min<int64>(n, maxPerRead);
    if (n < 0) n = 0;
    if (n > 0) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
    pos += n;
    if (numBytesRead) *numBytesRead = reportedRead >= -1000000 ? reportedRead : static_cast<int32>(n);
    return (failReadAt >= 0 && reads > failReadAt) ? kResultFalse : kResultOk;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (failWrites) { if (numBytesWritten) *numBytesWritten = 0; return kResultFalse; }
    int32 n = maxPerWrite > 0 ? std::min(numBytes, maxPerWrite) : numBytes;
    if (pos + n > static_cast<int64>(data.size())) data.resize(static_cast<size_t>(pos + n));
    std::memcpy(data.data() + pos, buffer, static_cast<size_t>(n));
    pos += n;
    if (numBytesWritten) *numBytesWritten = n;
    return kResultOk;
  }
  tresult seek(int64 p, int32 mode, int64* result) override {
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : static_cast<int64>(data.size());
    if (base + p < 0) return kInvalidArgument;
    pos = base + p;
    if (result) *result = pos;
    return kResultOk;
  }
  tresult tell(int64* p) override { if (p) *p = pos; return kResultOk; }
  void Rewind() { pos = 0; reads = 0; }

  std::vector<char> data;
  int64 pos = 0;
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
