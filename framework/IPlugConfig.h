#pragma once
// The compile-time configuration a plug-in hands to its format wrapper, and the opaque record a
// format entry passes through to the wrapper when it creates an instance.
namespace iplug {

struct Config {
  int nParams = 0;
  int nPresets = 0;
  const char* channelIOStr = "";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;  // major << 16 | minor << 8 | fix
  int uniqueID = 0;       // four-character code, first character most significant
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = 0;       // 0 = audio effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
};

// Filled by the format entry; the plug-in passes it to its base unchanged.
struct InstanceInfo {
  // VST2: the host's callback (audioMasterCallback), null elsewhere.
  void* mVSTHostCallback = nullptr;
  // When true the framework's timer never ticks the instance: the caller ticks the UI timer by
  // hand through IPlugAPIBase::HandleUITimer (tests, hosts that drive it themselves).
  bool mManualTimer = false;
};

// Four-character code with the first character in the most significant byte.
constexpr int MakeFourCC(char a, char b, char c, char d) {
  return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(a)) << 24) |
                          (static_cast<unsigned>(static_cast<unsigned char>(b)) << 16) |
                          (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8) |
                          static_cast<unsigned>(static_cast<unsigned char>(d)));
}

} // namespace iplug
