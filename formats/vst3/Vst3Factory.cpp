/*
 * Implements the module's single class factory and the creation of plug-in instances.
 * GetPluginFactory reaches Acquire, which hands out the one shared factory under gFactoryLock.
 * Release takes the same lock, so freeing the object and clearing gFactory happen in one step. The
 * host reads vendor and class information through getFactoryInfo and the getClassInfo calls, all
 * of which describe class index 0. It then calls createInstance with the class id, which builds a
 * TarvicOrvantis through CreateVst3Instance and hands back the interface asked for.
 */
#include "Vst3Factory.h"

#include <cstring>
#include <mutex>
#include <new>

#include "TarvicOrvantis.h"

namespace tarvic_vst3 {

using namespace iplug::vst3;

namespace {

std::mutex gFactoryLock;          // guards gFactory and its last release
// Null until the first Acquire and again after the last release; it holds no reference of its own,
// the initial count belonging to the first caller.
Vst3Factory* gFactory = nullptr;

constexpr const char* kVendor = "Tarvic";
constexpr const char* kVendorUrl = "https://www.tarvic.com";
constexpr const char* kVendorEmail = "mailto:support@tarvic.com";
constexpr const char* kClassName = "TarvicOrvantis";
constexpr const char* kSubCategories = "Fx";
constexpr const char* kVersion = "1.0.1";
constexpr const char* kSdkVersion = "VST 3.6.13";
constexpr uint32 kClassFlags = kSimpleModeSupported;

} // namespace

// Built afresh on each call from the four words; createInstance compares the host's cid with it
// and FillCommonClassInfo copies its bytes.
Uid PluginClassId() {
  return Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(iplug::MakeFourCC('T', 'v', 'r', 'c')),
                        static_cast<uint32>(iplug::MakeFourCC('Q', 'z', 'd', 'w')));
}

// The context argument is unused. Construction is serialised across threads by the function-local
// mutex, while the timer is started after that mutex is released.
IAudioProcessor* CreateVst3Instance(void* /*context*/) {
  static std::mutex sCreationLock;
  TarvicOrvantis* plug = nullptr;
  {
    std::lock_guard<std::mutex> lock(sCreationLock);
    try {
      plug = new TarvicOrvantis(iplug::InstanceInfo());
    } catch (...) {
      plug = nullptr;
    }
  }
  if (!plug) return nullptr;
  // The object is complete: its 20 ms timer may start ticking now.
  try {
    plug->StartTimer();
  } catch (...) { // no thread could be started: no instance either
    // An instance whose timer cannot start is released and never handed out.
    static_cast<IAudioProcessor*>(plug)->release();
    return nullptr;
  }
  return static_cast<IAudioProcessor*>(plug);
}

// Only the first call, or the first after the last release, builds a factory, whose initial count
// of 1 is the caller's; later calls add one reference each. Returns null when the nothrow
// allocation fails.
Vst3Factory* Vst3Factory::Acquire() {
  std::lock_guard<std::mutex> lock(gFactoryLock);
  if (gFactory) {
    gFactory->addRef();
    return gFactory;
  }
  gFactory = new (std::nothrow) Vst3Factory();
  return gFactory;
}

tresult Vst3Factory::queryInterface(const char* iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  // One pointer answers all four identifiers because the class derives from IPluginFactory3, which
  // carries the earlier interfaces; each success adds the reference the caller will release.
  if (UidEquals(iidBytes, iid::FUnknown) || UidEquals(iidBytes, iid::IPluginFactory) ||
      UidEquals(iidBytes, iid::IPluginFactory2) || UidEquals(iidBytes, iid::IPluginFactory3)) {
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Relaxed ordering suffices here; release does the ordering, and the count changes under
// gFactoryLock whenever Acquire could race with it.
uint32 Vst3Factory::addRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3Factory::release() {
  std::lock_guard<std::mutex> lock(gFactoryLock);
  // Done under gFactoryLock so that Acquire cannot addRef between the count reaching zero and the
  // delete. Example: with count 2, two releases return 1 then 0, and the second deletes.
  const uint32 left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    if (gFactory == this) gFactory = nullptr;
    delete this;
  }
  return left;
}

tresult Vst3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  CopyField(info->vendor, sizeof info->vendor, kVendor);
  CopyField(info->url, sizeof info->url, kVendorUrl);
  CopyField(info->email, sizeof info->email, kVendorEmail);
  info->flags = kUnicode;
  return kResultOk;
}

namespace {
// The fields every form of the class information shares.
template <class Info>
void FillCommonClassInfo(Info* info) {
  // Zeroing first leaves every field not set below empty or zero, in each of the three info
  // layouts.
  std::memset(info, 0, sizeof(*info));
  std::memcpy(info->cid, PluginClassId().bytes, sizeof info->cid);
  info->cardinality = kManyInstances;
  CopyField(info->category, sizeof info->category, kVstAudioEffectClass);
}
} // namespace

tresult Vst3Factory::getClassInfo(int32 index, PClassInfo* info) {
  // Index 0 is the only class, matching countClasses.
  if (!info || index != 0) return kInvalidArgument;
  FillCommonClassInfo(info);
  CopyField(info->name, sizeof info->name, kClassName);
  return kResultOk;
}

tresult Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index != 0) return kInvalidArgument;
  FillCommonClassInfo(info);
  CopyField(info->name, sizeof info->name, kClassName);
  info->classFlags = kClassFlags;
  CopyField(info->subCategories, sizeof info->subCategories, kSubCategories);
  CopyField(info->vendor, sizeof info->vendor, "");
  CopyField(info->version, sizeof info->version, kVersion);
  CopyField(info->sdkVersion, sizeof info->sdkVersion, kSdkVersion);
  return kResultOk;
}

tresult Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index != 0) return kInvalidArgument;
  FillCommonClassInfo(info);
  // The wide-character fields are converted from the UTF-8 constants, while subCategories stays a
  // narrow string.
  Utf8ToTChar(kClassName, info->name, 64);
  info->classFlags = kClassFlags;
  CopyField(info->subCategories, sizeof info->subCategories, kSubCategories);
  Utf8ToTChar("", info->vendor, 64);
  Utf8ToTChar(kVersion, info->version, 64);
  Utf8ToTChar(kSdkVersion, info->sdkVersion, 64);
  return kResultOk;
}

tresult Vst3Factory::createInstance(FIDString cid, FIDString iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // A missing or different class id yields kNoInterface with *obj already null.
  if (!cid || !iidBytes || !UidEquals(cid, PluginClassId())) return kNoInterface;
  IAudioProcessor* created = CreateVst3Instance(nullptr);
  if (!created) return kNoInterface;
  const tresult result = created->queryInterface(iidBytes, obj);
  created->release(); // the host keeps only the reference of the interface it asked for
  // A failed query leaves *obj null, and every failure is reported as kNoInterface.
  if (result != kResultOk) *obj = nullptr;
  return result == kResultOk ? kResultOk : kNoInterface;
}

// The context serves to find the host's Linux run loop. Windows has none, and ExitDll does
// nothing: a reference kept there would never be released, so none is kept.
tresult Vst3Factory::setHostContext(FUnknown* context) {
#if defined(_WIN32)
  (void)context;
#else
  iplug::IPlugVST3::SetModuleHostContext(context); // released by the module's last ModuleExit
#endif
  return kResultOk;
}

} // namespace tarvic_vst3
