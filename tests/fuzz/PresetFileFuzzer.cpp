// Feeds arbitrary bytes to the preset-file loader through a real file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "TestTempFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sPath = testfiles::TempPath("fuzz-preset.fxp").string();
  FILE* f = std::fopen(sPath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TarvicOrvantis& p = fuzz::Plug();
  p.LoadPresetFile(sPath.c_str());
  std::remove(sPath.c_str());
  fuzz::CheckInvariants(p);
  return 0;
}
