// Loads a VST2 plug-in (.so, .dll) and drives it through its effect record.
#include "DynamicLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "PluginLoader.h"
#include "Vst2Abi.h"

namespace render {
namespace {

class Vst2Instance;

// The host's side of one instance, reachable from the callback through the record's user field.
struct HostSide {
  // Process fills this before each processReplacing call, and audioMasterGetTime hands out its
  // address, so the plug-in reads the current block's transport.
  vst2::VstTimeInfo timeInfo{};
  // True only while processReplacing runs. During that time the callback reports the offline
  // process level, and the user level otherwise.
  std::atomic<bool> inProcess{false};
  // Counts the plug-in's audioMasterIOChanged requests. This file only increments it.
  std::atomic<int> ioChanged{0};
};

intptr_t HostCallback(vst2::AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  // With a null effect, host is null: time requests get 0 and IO changes go uncounted. Opcodes not
  // listed here return 0.
  HostSide* host = effect ? static_cast<HostSide*>(effect->user) : nullptr;
  switch (opcode) {
    case vst2::audioMasterVersion: return vst2::kVstVersion;
    case vst2::audioMasterGetTime: return host ? reinterpret_cast<intptr_t>(&host->timeInfo) : 0;
    case vst2::audioMasterIOChanged:
      if (host) ++host->ioChanged;
      return 1;
    case vst2::audioMasterGetCurrentProcessLevel:
      return host && host->inProcess ? vst2::kVstProcessLevelOffline : vst2::kVstProcessLevelUser;
    case vst2::audioMasterGetVendorString:
      // The host's vendor and product strings are cut to the interface's limits, and only when the
      // plug-in supplies a buffer.
      if (ptr) vst2::CopyCut(static_cast<char*>(ptr), "Tarvic", vst2::kVstMaxVendorStrLen);
      return 1;
    case vst2::audioMasterGetProductString:
      if (ptr) vst2::CopyCut(static_cast<char*>(ptr), "TarvicOrvantis render", vst2::kVstMaxProductStrLen);
      return 1;
    case vst2::audioMasterGetVendorVersion: return 1;
    case vst2::audioMasterCanDo:
      // Answers 1 only for these two capabilities and 0 for any other.
      return ptr && (!std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") ||
                     !std::strcmp(static_cast<const char*>(ptr), "startStopProcess"));
    case vst2::audioMasterUpdateDisplay: return 1;
    default: return 0;
  }
}

class Vst2Instance final : public PluginInstance {
public:
  // The instance owns both the library and the record. user is set before effOpen, so calls made
  // during opening already find HostSide.
  Vst2Instance(void* library, vst2::AEffect* effect) : mLibrary(library), mEffect(effect) {
    mEffect->user = &mHost;
    Dispatch(vst2::effOpen);
  }
  // The editor closes first. Processing is stopped and mains switched off only if Prepare ran.
  // Then effClose, and the library is unloaded last because the record's code lives in it.
  ~Vst2Instance() override {
    CloseEditor();
    if (mRunning) {
      Dispatch(vst2::effStopProcess);
      Dispatch(vst2::effMainsChanged, 0, 0);
    }
    Dispatch(vst2::effClose);
    tohost::CloseLibrary(mLibrary);
  }

  std::string Name() const override {
    const std::string name = Text(vst2::effGetEffectName, 0);
    return name.empty() ? Text(vst2::effGetProductString, 0) : name;
  }
  int NumInputs() const override { return mEffect->numInputs; }
  int NumOutputs() const override { return mEffect->numOutputs; }

  int NumParams() const override { return mEffect->numParams; }
  // The name interface cuts names at 8 characters; the properties' label holds the full name
  // where the plug-in fills it.
  std::string ParamName(int idx) const override {
    vst2::VstParameterProperties props{};
    // The properties are used only when the dispatcher returns exactly 1 and the label is
    // non-empty. The label's last byte is forced to zero first.
    if (Dispatch(vst2::effGetParameterProperties, idx, 0, &props) == 1) {
      props.label[sizeof props.label - 1] = '\0';
      if (props.label[0]) return props.label;
    }
    return Text(vst2::effGetParamName, idx);
  }
  std::string ParamDisplay(int idx) const override {
    std::string text = Text(vst2::effGetParamDisplay, idx);
    const std::string label = Text(vst2::effGetParamLabel, idx);
    // The unit is appended after a space, so "-20.0" with "dB" becomes "-20.0 dB".
    return label.empty() ? text : text + " " + label;
  }
  double ParamNormalized(int idx) const override { return mEffect->getParameter(mEffect, idx); }
  void SetParamNormalized(int idx, double value) override {
    // The value is clamped to 0..1 and passed on as float.
    mEffect->setParameter(mEffect, idx, static_cast<float>(std::clamp(value, 0.0, 1.0)));
  }
  bool SetParamFromText(int idx, const std::string& text) override {
    // Makes a NUL-terminated, writable copy for the dispatcher. A nonzero reply means the plug-in
    // accepted the text.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return Dispatch(vst2::effString2Parameter, idx, 0, buf.data()) != 0;
  }

  int NumPresets() const override { return mEffect->numPrograms; }
  std::string PresetName(int idx) const override { return Text(vst2::effGetProgramNameIndexed, idx); }
  bool SelectPreset(int idx) override {
    // The change is wrapped in begin/end calls, and it succeeds only if the plug-in then reports
    // the requested program.
    if (idx < 0 || idx >= mEffect->numPrograms) return false;
    Dispatch(vst2::effBeginSetProgram);
    Dispatch(vst2::effSetProgram, 0, idx);
    Dispatch(vst2::effEndSetProgram);
    return Dispatch(vst2::effGetProgram) == idx;
  }

  // The state is the plug-in's program chunk.
  bool GetState(std::vector<uint8_t>& state) override {
    void* data = nullptr;
    // Index 1 asks for the program chunk. The plug-in keeps the memory, so its bytes are copied at
    // once.
    const intptr_t size = Dispatch(vst2::effGetChunk, 1, 0, &data);
    if (size <= 0 || !data) return false;
    state.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return true;
  }
  bool SetState(const std::vector<uint8_t>& state) override {
    // The copy gives the dispatcher a non-const pointer without touching the caller's data.
    std::vector<uint8_t> copy(state);
    return !copy.empty() && Dispatch(vst2::effSetChunk, 1, static_cast<intptr_t>(copy.size()), copy.data()) != 0;
  }

  bool Prepare(double sampleRate, int maxBlockSize) override {
    // Sets rate, block size and 32-bit precision before switching mains on and starting
    // processing. mRunning is set even when the result is false, so the destructor still stops
    // processing.
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    Dispatch(vst2::effSetBlockSize, 0, maxBlockSize);
    Dispatch(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision32);
    Dispatch(vst2::effMainsChanged, 0, 1);
    Dispatch(vst2::effStartProcess);
    mRunning = true;
    return (mEffect->flags & vst2::effFlagsCanReplacing) && mEffect->processReplacing;
  }
  // Reads initialDelay with a relaxed atomic builtin rather than a plain load.
  int Latency() const override { return __atomic_load_n(&mEffect->initialDelay, __ATOMIC_RELAXED); }

  void Process(float** inputs, float** outputs, int nFrames, const Transport& t) override {
    vst2::VstTimeInfo& ti = mHost.timeInfo;
    ti.samplePos = static_cast<double>(t.samplePos);
    ti.sampleRate = t.sampleRate;
    ti.ppqPos = t.PpqPos();
    ti.tempo = t.tempo;
    // Bar length is in quarter notes: 4/4 gives 4 and 6/8 gives 3. A denominator of 0 is treated
    // as 1. In 4/4 a position of 9.5 puts the bar start at 8.
    const double beatsPerBar = t.numerator * 4.0 / std::max(t.denominator, 1);
    ti.barStartPos = std::floor(ti.ppqPos / beatsPerBar) * beatsPerBar;
    ti.timeSigNumerator = t.numerator;
    ti.timeSigDenominator = t.denominator;
    // Tempo, position, bars and time signature are always flagged valid; playing is flagged only
    // when the transport is playing.
    ti.flags = vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstBarsValid | vst2::kVstTimeSigValid |
               (t.playing ? vst2::kVstTransportPlaying : 0);
    mHost.inProcess = true;
    mEffect->processReplacing(mEffect, inputs, outputs, nFrames);
    mHost.inProcess = false;
  }
  void Idle() override { Dispatch(vst2::effEditIdle); }

  bool OpenEditor(void* parentWindow, int& width, int& height) override {
    vst2::ERect* rect = nullptr;
    // The editor is refused when it is already open, when the plug-in has no editor flag, or when
    // there is no parent window.
    if (mEditorOpen || !(mEffect->flags & vst2::effFlagsHasEditor) || !parentWindow) return false;
    Dispatch(vst2::effEditGetRect, 0, 0, &rect);
    // An empty or inverted rectangle is refused, so the width and height are always positive.
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    mEditorOpen = Dispatch(vst2::effEditOpen, 0, 0, parentWindow) != 0;
    return mEditorOpen;
  }
  void CloseEditor() override {
    if (mEditorOpen) Dispatch(vst2::effEditClose);
    mEditorOpen = false;
  }

private:
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) const {
    return mEffect->dispatcher(mEffect, op, index, value, ptr, opt);
  }
  // Plug-ins often write past the interface's text limits: a large zeroed buffer, cut at its end.
  std::string Text(int32_t op, int idx) const {
    // The 256-byte buffer starts zeroed, and its last byte is forced to zero, so the text always
    // ends inside it.
    char buf[256] = {};
    Dispatch(op, idx, 0, buf);
    buf[sizeof buf - 1] = '\0';
    return buf;
  }

  void* mLibrary;
  vst2::AEffect* mEffect;
  HostSide mHost;
  bool mRunning = false;
  bool mEditorOpen = false;
};

class Vst2Loader final : public PluginLoader {
public:
  const char* FormatName() const override { return "vst2"; }
  bool CanLoad(const std::string& path) const override {
    auto endsWith = [&](const char* ext) {
      const size_t n = std::strlen(ext);
      // n must be smaller than the path's length, so a bare ".so" is rejected. The match is
      // case-sensitive apart from the ".DLL" spelling.
      return path.size() > n && path.compare(path.size() - n, n, ext) == 0;
    };
    return endsWith(".so") || endsWith(".dll") || endsWith(".DLL");
  }
  std::unique_ptr<PluginInstance> Load(const std::string& path, std::string& error) const override {
    void* library = tohost::OpenLibrary(path, error);
    if (!library) return nullptr;
    // Looks for VSTPluginMain first and falls back to main.
    auto entry = reinterpret_cast<vst2::EntryProc>(tohost::FindSymbol(library, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<vst2::EntryProc>(tohost::FindSymbol(library, "main"));
    vst2::AEffect* effect = entry ? entry(&HostCallback) : nullptr;
    // The record must carry the VST2 magic and a dispatcher. On any failure the library is closed
    // before returning.
    if (!effect || effect->magic != vst2::kEffectMagic || !effect->dispatcher) {
      error = entry ? "the entry point gave no valid effect record" : "no VSTPluginMain or main in " + path;
      tohost::CloseLibrary(library);
      return nullptr;
    }
    return std::make_unique<Vst2Instance>(library, effect);
  }
};

// A static object that registers this loader when the program starts.
const LoaderRegistration kRegistration(std::make_unique<Vst2Loader>());

} // namespace
} // namespace render
