#pragma once
// Host-side objects for programs that load a VST3 module (the render tool, the host tests):
// the application with its run loop and an in-memory stream. Not part of the plug-in.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Vst3Abi.h"

namespace iplug::vst3::host {

// Host objects live as long as the instances that use them: nominal reference counts.
template <class I>
class HostObject : public I {
public:
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
};

class RunLoop : public HostObject<IRunLoop> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IRunLoop)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult registerEventHandler(IEventHandler* h, FileDescriptor) override {
    handlers.push_back(h);
    return kResultOk;
  }
  tresult unregisterEventHandler(IEventHandler* h) override {
    Remove(handlers, h);
    return kResultOk;
  }
  tresult registerTimer(ITimerHandler* h, TimerInterval) override {
    timers.push_back(h);
    return kResultOk;
  }
  tresult unregisterTimer(ITimerHandler* h) override {
    Remove(timers, h);
    return kResultOk;
  }
  // One round of the host's UI loop: every timer fires once (a timer may unregister itself).
  void Pump() {
    const auto copy = timers;
    for (auto* t : copy) t->onTimer();
  }
  std::vector<ITimerHandler*> timers;
  std::vector<IEventHandler*> handlers;

private:
  template <class T>
  static void Remove(std::vector<T*>& v, T* x) {
    const auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
  }
};

// The host application; it offers its run loop when it has one.
class HostApplication : public HostObject<IHostApplication> {
public:
  explicit HostApplication(const char* name, RunLoop* runLoop = nullptr) : mName(name), mRunLoop(runLoop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IHostApplication)) *obj = static_cast<IHostApplication*>(this);
    else if (mRunLoop && UidEquals(iid, iid::IRunLoop)) *obj = mRunLoop;
    else *obj = nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult getName(TChar* name) override {
    Utf8ToTChar(mName.c_str(), name, 128);
    return kResultOk;
  }
  tresult createInstance(char*, char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }

private:
  std::string mName;
  RunLoop* mRunLoop;
};

// A growable byte stream; Take and Put let a subclass shape how much each call moves.
class MemoryStream : public HostObject<IBStream> {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<char> bytes) : data(std::move(bytes)) {}
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IBStream)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    const int32 n = Take(buffer, numBytes);
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytes < 0) return kInvalidArgument;
    Put(buffer, numBytes);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult seek(int64 p, int32 mode, int64* result) override {
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : static_cast<int64>(data.size());
    if (base + p < 0) return kInvalidArgument;
    pos = base + p;
    if (result) *result = pos;
    return kResultOk;
  }
  tresult tell(int64* p) override {
    if (p) *p = pos;
    return kResultOk;
  }

  std::vector<char> data;
  int64 pos = 0;

protected:
  // Copies up to numBytes from the position on and advances it; returns the count moved.
  int32 Take(void* buffer, int64 numBytes) {
    const int64 n = std::max<int64>(0, std::min<int64>(numBytes, static_cast<int64>(data.size()) - pos));
    if (n > 0) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
    pos += n;
    return static_cast<int32>(n);
  }
  // Writes n (>= 0) bytes at the position, growing the stream as needed.
  void Put(const void* buffer, int32 n) {
    if (pos + n > static_cast<int64>(data.size())) data.resize(static_cast<size_t>(pos + n));
    if (n > 0) std::memcpy(data.data() + pos, buffer, static_cast<size_t>(n));
    pos += n;
  }
};

} // namespace iplug::vst3::host
