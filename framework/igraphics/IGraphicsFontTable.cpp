// Fonts compiled into the binary (Linux): the generated table of the .ttf files.
#include <cctype>
#include <string>

#include "IGraphicsPlatform.h"

namespace iplug {
namespace igraphics {

// Generated from the .ttf files at build time.
extern const EmbeddedFont kEmbeddedFonts[];
extern const int kNumEmbeddedFonts;

namespace {
std::string Lower(const char* s) {
  std::string o(s ? s : "");
  for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}
} // namespace

const EmbeddedFont* FindEmbeddedFont(const char* name, void* /*module*/) {
  std::string want = Lower(name);
  const auto slash = want.find_last_of("/\\");
  if (slash != std::string::npos) want = want.substr(slash + 1);
  for (int i = 0; i < kNumEmbeddedFonts; ++i) {
    const std::string have = Lower(kEmbeddedFonts[i].fileName);
    if (want == have || want + ".ttf" == have) return &kEmbeddedFonts[i];
  }
  return nullptr;
}

const EmbeddedFont* FirstEmbeddedFont(void* /*module*/) { return kNumEmbeddedFonts > 0 ? &kEmbeddedFonts[0] : nullptr; }

} // namespace igraphics
} // namespace iplug
