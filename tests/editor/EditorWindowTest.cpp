// The plug-in's editor in a real X11 window (virtual X server): a click with xdotool on "HELP"
// switches tooltips on, dragging the corner handle rescales the window, and the editor reopens
// in a new window at the last scale.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "EditorFixture.h"

using namespace editortest;

namespace {

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}
bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

bool Pump(IGraphics& g, int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    g.OnIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  g.OnIdle();
  return done();
}

int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(EditorWindow, HelpClickAndCornerDragWorkInTheWindowAndReopenKeepsTheScale) {
  if (!HaveDisplay() || !HaveXdotool()) GTEST_SKIP() << "needs DISPLAY and xdotool";
  auto plug = MakePlugin();
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  IGraphics* g = plug->Editor();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->HasWindow());
  const std::string win = std::to_string(g->WindowId());
  Pump(*g, 300, [] { return false; }); // mapped and drawn

  IControl* help = g->FindControlByTag(kCtrlTagHelp);
  const int hx = static_cast<int>(help->GetRECT().MW()), hy = static_cast<int>(help->GetRECT().MH());
  ASSERT_EQ(Sh("xdotool mousemove --window " + win + " " + std::to_string(hx) + " " + std::to_string(hy) +
               " click 1"), 0);
  EXPECT_TRUE(Pump(*g, 2000, [&] { return plug->mTooltipsEnabled; }));
  EXPECT_TRUE(g->TooltipsEnabled());

  // Drag the corner handle from (790, 590) to (1190, 890): scale 1.5.
  ASSERT_EQ(Sh("xdotool mousemove --window " + win + " 790 590 mousedown 1"), 0);
  Pump(*g, 100, [] { return false; });
  ASSERT_EQ(Sh("xdotool mousemove --window " + win + " 1000 800"), 0);
  Pump(*g, 100, [] { return false; });
  ASSERT_EQ(Sh("xdotool mousemove --window " + win + " 1190 890 mouseup 1"), 0);
  EXPECT_TRUE(Pump(*g, 2000, [&] { return g->GetDrawScale() > 1.45f; })) << "scale " << g->GetDrawScale();

  plug->CloseWindow();
  EXPECT_EQ(plug->Editor(), nullptr);
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  g = plug->Editor();
  EXPECT_NEAR(g->GetDrawScale(), 1.5f, 0.05f);
  EXPECT_TRUE(g->TooltipsEnabled());
  EXPECT_GT(g->FindControlByTag(kCtrlTagHelp)->GetValue(), 0.5);
  plug->CloseWindow();
}

} // namespace
