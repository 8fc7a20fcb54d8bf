#pragma once
// The module's class factory: announces the one audio-effect class and creates its instances.
// Reference counting is atomic; the last release removes the module's factory under the same
// lock that GetPluginFactory takes, so a new call never sees a factory being destroyed.
#include <atomic>

#include "Vst3Abi.h"

namespace tarvic_vst3 {

using iplug::vst3::FUnknown;

// The class identifier words: 0xF2AEE70D, 0x00DE4F4E, the maker code 'Tvrc', the plug-in code 'Qzdw'.
iplug::vst3::Uid PluginClassId();

// Creates one plug-in instance under the creation lock and starts its timer. Returns its
// IAudioProcessor interface with one reference, or nullptr when the instance could not be made.
iplug::vst3::IAudioProcessor* CreateVst3Instance(void* context);

class Vst3Factory final : public iplug::vst3::IPluginFactory3 {
public:
  // The module's factory with one more reference for the caller (GetPluginFactory).
  static Vst3Factory* Acquire();

  iplug::vst3::tresult queryInterface(const char* iid, void** obj) override;
  iplug::vst3::uint32 addRef() override;
  iplug::vst3::uint32 release() override;

  iplug::vst3::tresult getFactoryInfo(iplug::vst3::PFactoryInfo* info) override;
  iplug::vst3::int32 countClasses() override { return 1; }
  iplug::vst3::tresult getClassInfo(iplug::vst3::int32 index, iplug::vst3::PClassInfo* info) override;
  iplug::vst3::tresult createInstance(iplug::vst3::FIDString cid, iplug::vst3::FIDString iid, void** obj) override;
  iplug::vst3::tresult getClassInfo2(iplug::vst3::int32 index, iplug::vst3::PClassInfo2* info) override;
  iplug::vst3::tresult getClassInfoUnicode(iplug::vst3::int32 index, iplug::vst3::PClassInfoW* info) override;
  iplug::vst3::tresult setHostContext(FUnknown* context) override;

private:
  Vst3Factory() = default;
  ~Vst3Factory() = default;
  std::atomic<iplug::vst3::uint32> mRefCount{1};
};

} // namespace tarvic_vst3
