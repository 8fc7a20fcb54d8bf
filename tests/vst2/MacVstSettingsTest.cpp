// The macOS bundle's graphics settings and Cocoa class names, checked on any platform.
#include <gtest/gtest.h>

#include <set>

#include "MacVstSettings.h"

// The graphics settings come from a plain function, so the expected editor size, frame rate, scale
// and bundle identifiers are checked without a Mac or a running editor.
TEST(MacVstSettings, EditorContextIs800x600At60FpsWithTheBundleIdentifier) {
  const macvst::MacGraphicsSettings s = macvst::GraphicsSettings();
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_EQ(s.fps, 60);
  EXPECT_FLOAT_EQ(s.scale, 1.0f);
  EXPECT_STREQ(s.bundleID, "com.Tarvic.vst.TarvicOrvantis");
  EXPECT_STREQ(s.sharedResourcesSubPath, "TarvicOrvantis");
}

TEST(MacVstSettings, EveryCocoaClassCarriesThePluginAndFormatSuffix) {
  const auto names = macvst::CocoaClassNames();
  // Exactly nine names are expected, and the first and last entries fix both ends of the list.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), "IGraphicsView_vTarvicOrvantis_vst");
  EXPECT_EQ(names.back(), "MNVGtexture_vTarvicOrvantis_vst");
  const std::string suffix = "_vTarvicOrvantis_vst";
  for (const auto& n : names) {
    // A name must be longer than the suffix, so the bare suffix alone fails here before the ending
    // is compared.
    ASSERT_GT(n.size(), suffix.size());
    EXPECT_EQ(n.substr(n.size() - suffix.size()), suffix) << n;
  }
  // Building a set from the names drops duplicates, so equal sizes mean every class name is
  // distinct.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}
