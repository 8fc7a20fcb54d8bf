#pragma once
// A small VST2 host for tests: loads a plug-in module (.so, .dll), answers the plug-in's callback
// and drives an instance through the calls a real host makes.
#include "HostMessages.h"
#include "DynamicLibrary.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Vst2Abi.h"

namespace testhost {

// What the plug-ins told the host; shared by every instance of a test binary.
struct HostLog {
  std::atomic<double> tempo{120.0};
  std::atomic<bool> playing{true};
  std::atomic<int> ioChanged{0};
  std::atomic<int> ioChangedOnAudioThread{0};
  std::atomic<int> updateDisplay{0};
  std::atomic<int> automate{0};
  void Reset() {
    ioChanged = 0;
    ioChangedOnAudioThread = 0;
    updateDisplay = 0;
    automate = 0;
  }
};

inline HostLog& Log() {
  static HostLog log;
  return log;
}

inline bool& InAudioCall() {
  thread_local bool inAudio = false;
  return inAudio;
}

inline intptr_t HostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case vst2::audioMasterVersion: return vst2::kVstVersion;
    case vst2::audioMasterGetTime: {
      thread_local vst2::VstTimeInfo ti;
      std::memset(&ti, 0, sizeof ti);
      ti.sampleRate = 48000.0;
      ti.tempo = Log().tempo.load();
      ti.timeSigNumerator = 4;
      ti.timeSigDenominator = 4;
      ti.flags = vst2::kVstTempoValid | vst2::kVstTimeSigValid | (Log().playing ? vst2::kVstTransportPlaying : 0);
      return reinterpret_cast<intptr_t>(&ti);
    }
    case vst2::audioMasterIOChanged:
      ++Log().ioChanged;
      if (InAudioCall()) ++Log().ioChangedOnAudioThread;
      return 1;
    case vst2::audioMasterUpdateDisplay: ++Log().updateDisplay; return 1;
    case vst2::audioMasterAutomate: ++Log().automate; return 0;
    case vst2::audioMasterGetSampleRate: return 48000;
    case vst2::audioMasterGetBlockSize: return 512;
    case vst2::audioMasterGetCurrentProcessLevel:
      return InAudioCall() ? vst2::kVstProcessLevelRealtime : vst2::kVstProcessLevelUser;
    case vst2::audioMasterGetVendorString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "Tarvic tests");
      return 1;
    case vst2::audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "Test host");
      return 1;
    case vst2::audioMasterGetVendorVersion: return 1;
    case vst2::audioMasterCanDo:
      return ptr && (!std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") ||
                     !std::strcmp(static_cast<const char*>(ptr), "startStopProcess"));
    default: return 0;
  }
}

class Module {
public:
  explicit Module(const std::string& path) {
    mHandle = tohost::OpenLibrary(path, mError);
    if (!mHandle) return;
    mEntry = reinterpret_cast<vst2::EntryProc>(tohost::FindSymbol(mHandle, "VSTPluginMain"));
    mMain = reinterpret_cast<vst2::EntryProc>(tohost::FindSymbol(mHandle, "main"));
  }
  // The library stays loaded for the rest of the process, as in hosts that keep a plug-in's
  // module once they have used it: state the module keeps for the process (the graphics
  // layer's font faces) is not unloaded under it.
  ~Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Loaded() const { return mHandle && (mEntry || mMain); }
  const std::string& Error() const { return mError; }
  vst2::EntryProc Entry() const { return mEntry ? mEntry : mMain; }
  vst2::EntryProc MainEntry() const { return mMain; }

private:
  void* mHandle = nullptr;
  vst2::EntryProc mEntry = nullptr;
  vst2::EntryProc mMain = nullptr;
  std::string mError;
};

// One opened instance; closed (and freed by the plug-in) on destruction.
class Effect {
public:
  explicit Effect(vst2::EntryProc entry) : Effect(entry ? entry(&HostCallback) : nullptr) {}
  // Takes over a record an entry call returned, and opens it.
  explicit Effect(vst2::AEffect* effect) : e(effect) {
    if (e) Dispatch(vst2::effOpen);
  }
  ~Effect() {
    if (!e) return;
    if (mStarted) {
      Dispatch(vst2::effStopProcess);
      Dispatch(vst2::effMainsChanged, 0, 0);
    }
    Dispatch(vst2::effClose);
  }
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  }
  bool Has(int32_t flag) const { return (e->flags & flag) != 0; }

  // The host's start-up sequence up to running processing; `beforeResume` runs where hosts
  // restore a project (rate and block size known, processing still off).
  void Start(double sampleRate, int maxBlock, bool doublePrecision = false,
             const std::function<void()>& beforeResume = {}) {
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    Dispatch(vst2::effSetBlockSize, 0, maxBlock);
    Dispatch(vst2::effSetProcessPrecision, 0, doublePrecision ? vst2::kVstProcessPrecision64 : vst2::kVstProcessPrecision32);
    if (beforeResume) beforeResume();
    Dispatch(vst2::effMainsChanged, 0, 1);
    Dispatch(vst2::effStartProcess);
    mStarted = true;
  }

  // Gives the plug-in's own timer time to apply what the start-up left pending (a plug-in may
  // hand settings to the audio thread on its timer), so that two runs process alike.
  static void Settle() { tohost::SleepPumping(100); }

  // Texts through a generous zeroed buffer, forced to end within it (a robust host).
  std::string Text(int32_t op, int32_t index = 0) {
    char buf[512] = {};
    Dispatch(op, index, 0, buf);
    buf[sizeof buf - 1] = '\0';
    return buf;
  }

  template <class T>
  void Process(std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int nFrames, int offset = 0) {
    std::vector<T*> ip, op;
    for (auto& c : in) ip.push_back(c.empty() ? nullptr : c.data() + offset);
    for (auto& c : out) op.push_back(c.data() + offset);
    InAudioCall() = true;
    if constexpr (std::is_same_v<T, double>)
      e->processDoubleReplacing(e, ip.data(), op.data(), nFrames);
    else
      e->processReplacing(e, ip.data(), op.data(), nFrames);
    InAudioCall() = false;
  }

  vst2::AEffect* e;

private:
  bool mStarted = false;
};

// A test signal: a decaying 110 Hz burst every beat plus a quiet high tone, per channel.
inline std::vector<std::vector<double>> TestSignal(int channels, int frames, double sampleRate = 48000.0) {
  std::vector<std::vector<double>> s(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
  const int beat = static_cast<int>(sampleRate / 2.0);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i) {
      const double t = i / sampleRate;
      const double env = std::exp(-static_cast<double>(i % beat) / (0.05 * sampleRate));
      s[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          0.8 * env * std::sin(2.0 * M_PI * 110.0 * t) + 0.05 * std::sin(2.0 * M_PI * (3000.0 + 500.0 * c) * t);
    }
  return s;
}

// The third-party VST2 plug-in used to check our declarations against a real one: a stereo
// compressor from the Debian package zam-plugins, found through the package's file list.
inline std::string ThirdPartyPluginPath() {
  FILE* p = popen("dpkg -L zam-plugins 2>/dev/null", "r");
  if (!p) return {};
  std::string found;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.size() >= 17 && s.compare(s.size() - 17, 17, "/ZamCompX2-vst.so") == 0) found = s;
  }
  pclose(p);
  return found;
}

} // namespace testhost
