#pragma once
// The plug-in base: identity from the configuration, the preset slots and the parameter and
// preset (de)serialisers. Everything here runs on the host's or the editor's thread, never on
// the audio thread.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "IGEditorDelegate.h"
#include "IPlugConfig.h"
#include "IPlugStructs.h"

namespace iplug {

constexpr int kMaxPresetNameLen = 256; // 255 bytes and a terminator

struct IPreset {
  bool mInitialized = false;
  std::string mName = "empty";
  IByteChunk mChunk;
};

class IPluginBase : public igraphics::IGEditorDelegate {
public:
  IPluginBase(int nParams, int nPresets);
  ~IPluginBase() override;

  // ---- Identity ------------------------------------------------------------------------
  const char* GetPluginName() const { return mPluginName.c_str(); }
  const char* GetProductName() const { return mProductName.c_str(); }
  const char* GetMfrName() const { return mMfrName.c_str(); }
  int GetPluginVersion(bool decimal) const; // 0x00010001, or 10001 when decimal
  void GetPluginVersionStr(WDL_String& str) const;
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  bool DoesStateChunks() const { return mStateChunks; }
  const char* GetBundleID() const { return mBundleID.c_str(); }

  // ---- State -------------------------------------------------------------------------------
  // Appends the plug-in state; by default the raw parameter values.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  // Reads a state from startPos; returns the position after it, or a negative value on failure.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
  // One little-endian double per parameter, index order.
  bool SerializeParams(IByteChunk& chunk) const;
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // A state read aside: a bank's slot states go through one of these instead of the live
  // parameters. It starts as the instance is; each state read changes what that state names, as
  // UnserializeState would change the instance. This one reads and writes the raw layout; a
  // plug-in with a state of its own derives one from it. Host's or user-interface thread, inside
  // a load.
  class StateShadow {
  public:
    explicit StateShadow(IPluginBase& plug);
    virtual ~StateShadow() = default;
    StateShadow(const StateShadow&) = delete;
    StateShadow& operator=(const StateShadow&) = delete;
    // Reads a state from startPos; returns the position after it, or a negative value when the
    // state is refused (what the shadow holds is then unchanged). The raw layout: every value
    // must be there; a non-finite one names nothing.
    virtual int Read(const IByteChunk& chunk, int startPos);
    // Appends the state SerializeState would write were the instance as the shadow holds it.
    virtual bool Write(IByteChunk& chunk) const;
    // Sets the instance to what the states read named, as reading them into it one by one would
    // have (every parameter is announced).
    virtual void Apply();

  protected:
    // A state read names parameter idx with this value (limited to the parameter's range).
    void Name(int idx, double value);
    const double* Values() const { return mValues.data(); }

  private:
    IPluginBase& mPlug;
    std::vector<double> mValues;
    std::vector<bool> mNamed;
  };
  virtual std::unique_ptr<StateShadow> CreateStateShadow();

  // ---- Loads -------------------------------------------------------------------------------
  // Every operation that loads values into the instance (a host's state or chunk, a program
  // change, a bank, a preset recalled or a preset file loaded from the editor) runs whole inside
  // one of these, storing into the slots included. Loads nest. Any thread but the audio thread.
  class StateLoadScope {
  public:
    explicit StateLoadScope(IPluginBase& plug) : mPlug(plug) { mPlug.BeginStateLoad(); }
    ~StateLoadScope() { mPlug.EndStateLoad(); }
    StateLoadScope(const StateLoadScope&) = delete;
    StateLoadScope& operator=(const StateLoadScope&) = delete;

  private:
    IPluginBase& mPlug;
  };

  // ---- Presets -----------------------------------------------------------------------------
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  const char* PresetName(int idx) const;
  IPreset* GetPreset(int idx);
  const IPreset* GetPreset(int idx) const;

  // Records a preset from one value per parameter, in index order. Each argument is read as
  // the type it has (an int stays an int), then stored as a double.
  template <class... Values>
  void MakePreset(const char* name, Values... values) {
    static_assert((std::is_arithmetic_v<Values> && ...), "preset values are numbers");
    const double v[] = {static_cast<double>(values)...};
    MakePresetFromValues(name, v, static_cast<int>(sizeof...(Values)));
  }
  // Records a preset in which the named parameters (pairs of index and value) take the given
  // values and every other parameter its current value.
  template <class... Pairs>
  void MakePresetFromNamedParams(const char* name, int nParamsNamed, Pairs... pairs) {
    static_assert(sizeof...(Pairs) % 2 == 0, "index/value pairs");
    const double p[] = {0.0, static_cast<double>(pairs)...};
    MakePresetFromNamedValues(name, nParamsNamed, p + 1, static_cast<int>(sizeof...(Pairs)) / 2);
  }
  void MakePresetFromValues(const char* name, const double* values, int count);
  void MakePresetFromNamedValues(const char* name, int nParamsNamed, const double* pairs, int nPairs);

  bool RecallPreset(int idx);
  void ModifyCurrentPreset(const char* name = nullptr);
  void FillPresetSlots(const char* name, int count);
  void FillEmptyPresetSlots();
  bool LoadPresetFile(const char* path);
  bool SavePresetFile(const char* path) const;
  bool SerializePresets(IByteChunk& chunk) const;
  int UnserializePresets(const IByteChunk& chunk, int startPos);

  // Renames a slot (a longer name is cut to 255 bytes).
  void SetPresetName(int idx, const char* name);

  // The plug-in itself, not the host, changed the current preset and with it many values (the
  // editor recalled a preset or loaded a preset file): each format brings the host's view of
  // every value and of the current program up to date. UI thread.
  virtual void NotifyHostPresetChanged() {}

protected:
  void SetConfig(const Config& config);
  void SetCurrentPresetIdx(int idx) { mCurrentPresetIdx = idx; }
  // The start and end of every load (StateLoadScope), nested ones included. A plug-in whose
  // audio thread writes values of its own into parameters (a tempo it follows) keeps them out of
  // the loaded values. No-ops by default.
  virtual void BeginStateLoad() {}
  virtual void EndStateLoad() {}

private:
  IPreset* FirstUninitializedPreset();

  std::string mPluginName, mProductName, mMfrName, mBundleID;
  int mVersion = 0;
  int mUniqueID = 0;
  int mMfrID = 0;
  bool mStateChunks = false;

  std::vector<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
};

} // namespace iplug
