// The bundle's module entry and class factory, driven as a host's scanner does.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "Vst3Fixture.h"

using namespace vst3test;

namespace {

using Vst3Module = Vst3FactoryTest;

#if defined(_WIN32)
// On Windows the bundle path must end in the nested layout, with the module under
// Contents/x86_64-win and named like the bundle itself; find returning npos means the layout
// differs, and the full path is printed.
TEST(Vst3Bundle, LayoutIsNameDotVst3ContentsX86_64WinNameDotVst3) {
  const std::string path = TO_VST3_SO_PATH;
  EXPECT_NE(path.find("/TarvicOrvantis.vst3/Contents/x86_64-win/TarvicOrvantis.vst3"), std::string::npos) << path;
}

// The names in the loaded module's own export directory.
std::set<std::string> ExportedNames(const void* module) {
  // A loaded module's handle is its image base, so every relative address in the PE headers below
  // is added to it; e_lfanew locates the 64-bit NT headers.
  const auto* base = static_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  // A module with no export directory yields an empty set, which then fails the comparison with
  // the expected names.
  if (dir.Size == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  // AddressOfNames is an address relative to the base, pointing to an array of further relative
  // addresses, one per exported name.
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
  return names;
}

TEST(Vst3Bundle, ExportsOnlyTheModuleEntryPoints) {
  ASSERT_TRUE(Module::Get().Loaded()) << Module::Get().Error();
  // Set equality is exact, so an extra export fails as surely as a missing one, whatever order the
  // directory lists them in.
  EXPECT_EQ(ExportedNames(Module::Get().Handle()), (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll"}));
}

// The editor's fonts travel inside the module as "TTF" resources named after their files.
TEST(Vst3Bundle, CarriesTheThreeFontsAsTtfResources) {
  ASSERT_TRUE(Module::Get().Loaded()) << Module::Get().Error();
  auto module = static_cast<HMODULE>(Module::Get().Handle());
  for (const wchar_t* name : {L"ROBOTO-REGULAR.TTF", L"TITILLIUMWEB-REGULAR.TTF", L"OXANIUM-MEDIUM.TTF"}) {
    // Each font is looked up by file name under the custom resource type "TTF"; LockResource on
    // the loaded resource gives a pointer into the mapped module.
    HRSRC found = FindResourceW(module, name, L"TTF");
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(bytes, nullptr);
    // The size floor rejects an empty or stub resource that happens to begin with the right bytes.
    EXPECT_GT(size, 10000u);
    const unsigned char trueType[4] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes, trueType, 4), 0) << "a TrueType font";
  }
}

TEST(Vst3Bundle, InitDllExitDllSucceedRepeatedly) {
  ASSERT_TRUE(Module::Get().Loaded()) << Module::Get().Error();
  auto init = reinterpret_cast<bool (*)()>(Module::Get().Symbol("InitDll"));
  auto exit = reinterpret_cast<bool (*)()>(Module::Get().Symbol("ExitDll"));
  ASSERT_TRUE(init && exit);
  // Two rounds check that each InitDll/ExitDll pair leaves the module ready to be initialised
  // again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(init());
    EXPECT_TRUE(exit());
  }
}
#else
TEST(Vst3Bundle, LayoutIsNameDotVst3ContentsArchLinuxNameDotSo) {
  const std::string path = TO_VST3_SO_PATH;
  EXPECT_NE(path.find("/TarvicOrvantis.vst3/Contents/x86_64-linux/TarvicOrvantis.so"), std::string::npos) << path;
}

TEST(Vst3Bundle, ExportsOnlyTheModuleEntryPoints) {
  // nm -D --defined-only lists the shared object's dynamic symbols that it defines, one per line
  // as address, type and name.
  FILE* pipe = popen(("nm -D --defined-only '" + std::string(TO_VST3_SO_PATH) + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    char addr[64], type[8], name[900];
    // Only lines with all three fields contribute a name; the widths keep sscanf inside each
    // buffer.
    if (std::sscanf(line, "%63s %7s %899s", addr, type, name) == 3) symbols.insert(name);
  }
  const int status = pclose(pipe);
  // The test is skipped only when nm produced nothing and failed; an nm that runs but finds no
  // symbols still fails the comparison below.
  if (symbols.empty() && status != 0) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(symbols, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));
}

TEST(Vst3Bundle, InitDllExitDllModuleEntryModuleExitSucceedRepeatedly) {
  ASSERT_TRUE(Module::Get().Loaded()) << Module::Get().Error();
  auto init = reinterpret_cast<bool (*)()>(Module::Get().Symbol("InitDll"));
  auto exit = reinterpret_cast<bool (*)()>(Module::Get().Symbol("ExitDll"));
  auto entry = reinterpret_cast<bool (*)(void*)>(Module::Get().Symbol("ModuleEntry"));
  auto moduleExit = reinterpret_cast<bool (*)()>(Module::Get().Symbol("ModuleExit"));
  ASSERT_TRUE(init && exit && entry && moduleExit);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(init());
    EXPECT_TRUE(exit());
    // ModuleEntry is given a null handle here; each round must still pair with ModuleExit.
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(moduleExit());
  }
}
#endif

TEST_F(Vst3Module, FactoryInfoNamesTheVendorAndIsUnicode) {
  PFactoryInfo info;
  // Filling with 0x7F makes any byte the factory leaves unwritten visible, which the check on
  // vendor[63] relies on.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Tarvic");
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(info.vendor[63], 0);
  EXPECT_NE(std::strlen(info.url), 0u);
  EXPECT_NE(std::strlen(info.email), 0u);
}

// The class identifier's bytes: words most significant byte first (Linux) and as a Windows GUID
// (first word and the halves of the second least significant byte first).
const unsigned char kWordOrder[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                      0x54, 0x76, 0x72, 0x63, 0x51, 0x7A, 0x64, 0x77};
const unsigned char kGuidOrder[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                      0x54, 0x76, 0x72, 0x63, 0x51, 0x7A, 0x64, 0x77};
#if defined(_WIN32)
const unsigned char* const kOwnOrder = kGuidOrder;
const unsigned char* const kOtherOrder = kWordOrder;
#else
const unsigned char* const kOwnOrder = kWordOrder;
const unsigned char* const kOtherOrder = kGuidOrder;
#endif

TEST_F(Vst3Module, AnnouncesOneAudioEffectClassWithItsIdentity) {
  ASSERT_EQ(factory->countClasses(), 1);
  // f2 and f3 are released at the end of the test, after every check that uses them.
  auto* f2 = Query<IPluginFactory2>(factory, iid::IPluginFactory2);
  ASSERT_NE(f2, nullptr);
  PClassInfo2 info;
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(f2->getClassInfo2(0, &info), kResultOk);
  Uid cid;
  // Copying the raw 16 bytes into a Uid lets the four words be read back in the platform's order
  // and compared with kClassWords.
  std::memcpy(cid.bytes, info.cid, 16);
  // Hosts read the words back in the platform's order: on Linux each most significant byte
  // first, on Windows as a GUID (first word and the halves of the second least significant first).
  for (int w = 0; w < 4; ++w) EXPECT_EQ(cid.Word(w), kClassWords[w]) << "word " << w;
  // The raw bytes must also match this platform's byte order, and not merely yield the same words.
  EXPECT_EQ(std::memcmp(info.cid, kOwnOrder, 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "TarvicOrvantis");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Fx");
  EXPECT_STREQ(info.version, "1.0.1");
  EXPECT_STREQ(info.sdkVersion, "VST 3.6.13");
  // Under the 0x7F fill, a zero in the last byte shows that the factory zero-filled the field
  // beyond the string.
  EXPECT_EQ(info.sdkVersion[63], 0); // zero-filled field

  PClassInfo plain;
  ASSERT_EQ(factory->getClassInfo(0, &plain), kResultOk);
  EXPECT_EQ(std::memcmp(plain.cid, kOwnOrder, 16), 0);
  EXPECT_STREQ(plain.category, "Audio Module Class");
  // Index 1 lies past the single class, so the plain query must fail.
  EXPECT_NE(factory->getClassInfo(1, &plain), kResultOk);

  auto* f3 = Query<IPluginFactory3>(factory, iid::IPluginFactory3);
  ASSERT_NE(f3, nullptr);
  PClassInfoW wide;
  ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
  char name[64];
  // The wide name is converted to UTF-8 before comparing; subCategories is a narrow field even in
  // PClassInfoW.
  TCharToUtf8(wide.name, 64, name, sizeof name);
  EXPECT_STREQ(name, "TarvicOrvantis");
  TCharToUtf8(wide.sdkVersion, 64, name, sizeof name);
  EXPECT_STREQ(name, "VST 3.6.13");
  EXPECT_STREQ(wide.subCategories, "Fx");
  f3->release();
  f2->release();
}

// The fixture holds one reference, and this call adds a second, so addRef answers 3; release
// returns it to 2, and releasing again leaves only the fixture's, which TearDown drops.
TEST_F(Vst3Module, SecondGetPluginFactoryReturnsTheSameFactoryWithOneMoreReference) {
  IPluginFactory* again = Module::Get().Factory();
  EXPECT_EQ(again, factory);
  // addRef/release answer the new count: ours plus the second call's.
  const uint32 count = factory->addRef();
  factory->release();
  EXPECT_EQ(count, 3u);
  again->release();
}

TEST_F(Vst3Module, FullyReleasedFactoryIsRebuiltWorkingOnTheNextCall) {
  // This drops the only reference, so the factory's count reaches zero; the next Factory call must
  // build a working one, which TearDown then releases.
  factory->release();
  factory = Module::Get().Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->countClasses(), 1);
  Instance inst = Instance::Create(factory);
  EXPECT_TRUE(inst.Valid());
}

TEST_F(Vst3Module, ConcurrentFirstCallsShareOneFactory) {
  factory->release(); // the module has no factory now
  factory = nullptr;
  std::array<IPluginFactory*, 8> got{};
  std::vector<std::thread> threads;
  // Eight threads ask at once with no factory in existence; every call must return the same
  // object, each with its own reference.
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = Module::Get().Factory(); });
  for (auto& t : threads) t.join();
  for (auto* f : got) EXPECT_EQ(f, got[0]);
  // Seven of the eight references are returned, and the eighth becomes the fixture's for TearDown.
  for (size_t i = 1; i < got.size(); ++i) got[i]->release();
  factory = got[0];
}

TEST_F(Vst3Module, FactoryCallsRacingItsLastReleaseNeverTouchAFreedFactory) {
  factory->release();
  factory = nullptr;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Each loop takes and drops a reference, so the count keeps reaching zero while other
      // threads are calling Factory; a freed factory would show up as a crash or a wrong class
      // count.
      for (int i = 0; i < 300; ++i) {
        IPluginFactory* f = Module::Get().Factory();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->countClasses(), 1);
        f->release();
      }
    });
  for (auto& t : threads) t.join();
  // The fixture takes a reference again so that TearDown has one to release.
  factory = Module::Get().Factory();
  EXPECT_EQ(factory->countClasses(), 1);
}

// A host context with a real reference count, as hosts' objects have.
class CountedContext : public IHostApplication {
public:
  // A successful query hands out a reference, as COM rules require, so the count tracks every
  // reference the module holds.
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IHostApplication)) ? this : nullptr;
    if (!*obj) return kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++count; }
  // release only decrements; the object is static and is never deleted, so a stray release cannot
  // free it.
  uint32 release() override { return --count; }
  tresult getName(TChar* name) override {
    Utf8ToTChar("Counting host", name, 128);
    return kResultOk;
  }
  tresult createInstance(char*, char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  std::atomic<uint32> count{1};
};

// The module lets go of the context the factory was given once the host is done with it: the
// factory released and the module exited (Windows: ExitDll; Linux: the last ModuleExit).
TEST_F(Vst3Module, HostContextGivenToTheFactoryIsNotKeptAfterTheModuleExits) {
  static CountedContext context; // outlives the test whatever the module keeps
  // The baseline count of 1 is the object's own; after the exit, any reference the module still
  // holds would leave it above 1.
  ASSERT_EQ(context.count.load(), 1u);
  auto* f3 = Query<IPluginFactory3>(factory, iid::IPluginFactory3);
  ASSERT_NE(f3, nullptr);
  ASSERT_EQ(f3->setHostContext(&context), kResultOk);
  f3->release();
  factory->release();
  factory = nullptr;
#if defined(_WIN32)
  auto exitDll = reinterpret_cast<bool (*)()>(Module::Get().Symbol("ExitDll"));
  ASSERT_NE(exitDll, nullptr);
  EXPECT_TRUE(exitDll());
  EXPECT_EQ(context.count.load(), 1u);
  // InitDll is called again so that the tests that follow find the module initialised.
  reinterpret_cast<bool (*)()>(Module::Get().Symbol("InitDll"))();
#else
  // This binary entered the module once when it loaded it: that entry's exit is the last.
  auto moduleExit = reinterpret_cast<bool (*)()>(Module::Get().Symbol("ModuleExit"));
  ASSERT_NE(moduleExit, nullptr);
  EXPECT_TRUE(moduleExit());
  EXPECT_EQ(context.count.load(), 1u);
  // The module is entered again with its own handle, restoring the entry made at load that the
  // ModuleExit above closed.
  reinterpret_cast<bool (*)(void*)>(Module::Get().Symbol("ModuleEntry"))(Module::Get().Handle());
#endif
  // The fixture gets a factory back for TearDown to release.
  factory = Module::Get().Factory();
}

TEST_F(Vst3Module, UnknownClassIdOrInterfaceYieldsNoInstance) {
  // Starting from a non-null value shows that a failed call writes nullptr into obj, rather than
  // leaving it untouched.
  void* obj = reinterpret_cast<void*>(0x1);
  // This identifier keeps the first three class words and takes a fixed value as its fourth.
  const Uid other = Uid::FromWords(kClassWords[0], kClassWords[1], kClassWords[2], 0x517A6478);
  EXPECT_NE(factory->createInstance(other.Data(), iid::IComponent.Data(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  // The other platform's byte order of the same words is another identifier.
  obj = reinterpret_cast<void*>(0x1);
  // The same 16 bytes laid out in the other platform's order must be refused as an unknown class.
  EXPECT_NE(factory->createInstance(reinterpret_cast<const char*>(kOtherOrder), iid::IComponent.Data(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(0x1);
#if defined(_WIN32)
  // Windows hosts compare with COM's E_NOINTERFACE.
  EXPECT_EQ(factory->createInstance(ClassId().Data(), iid::IPlugView.Data(), &obj), static_cast<tresult>(0x80004002L));
#else
  // The known class asked for an interface it does not implement must fail with no-interface and a
  // null obj.
  EXPECT_EQ(factory->createInstance(ClassId().Data(), iid::IPlugView.Data(), &obj), kNoInterface);
#endif
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3Module, InstanceAnswersEveryInterfaceOfOneObject) {
  Instance inst = Instance::Create(factory);
  ASSERT_TRUE(inst.Valid());
  auto* unknown1 = Query<FUnknown>(inst.component, iid::FUnknown);
  auto* unknown2 = Query<FUnknown>(inst.controller, iid::FUnknown);
  // The FUnknown returned through the component and through the controller is one pointer, so both
  // interfaces belong to one object.
  EXPECT_EQ(unknown1, unknown2); // one identity through every interface
  for (const Uid* id : {&iid::IPluginBase, &iid::IComponent, &iid::IAudioProcessor, &iid::IEditController,
                        &iid::IEditController2, &iid::IConnectionPoint, &iid::IProcessContextRequirements}) {
    auto* p = Query<FUnknown>(inst.processor, *id);
    EXPECT_NE(p, nullptr);
    // Each successful query holds a reference, released at once so that the counts checked below
    // stay predictable.
    if (p) p->release();
  }
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(inst.component->queryInterface(iid::IPlugView.Data(), &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
  // Reference counts move together whichever interface is used.
  const uint32 a = inst.processor->addRef();
  const uint32 b = inst.controller->addRef();
  // Reference counts are shared, so an addRef through the controller answers one more than the one
  // just made through the processor.
  EXPECT_EQ(b, a + 1);
  inst.processor->release();
  inst.controller->release();
  // Releases the two addRefs and the two references held by the FUnknown queries, leaving only the
  // reference owned by inst.
  unknown1->release();
  unknown2->release();
}

} // namespace
