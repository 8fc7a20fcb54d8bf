// The corner handle scales the editor between half and double size; the editor reopens at the
// size and scale it was closed with.
#include <string>

#include "EditorFixture.h"

using namespace editortest;

namespace {

class ScalingTest : public EditorTest {
protected:
  // Drags the handle's corner to the window pixel (x, y).
  void DragResizerTo(float x, float y) {
    const IRECT r = g->GetCornerResizer()->GetRECT();
    const float s = g->GetDrawScale();
    const float grabX = r.MW() * s, grabY = r.MH() * s;
    g->OnMouseDown(grabX, grabY, IMouseMod::Left());
    const float offX = g->WindowWidth() - grabX, offY = g->WindowHeight() - grabY;
    g->OnMouseDrag(x - offX, y - offY, IMouseMod::Left());
    g->OnMouseUp(x - offX, y - offY, IMouseMod::Left());
  }
};

TEST_F(ScalingTest, FirstOpeningIs800By600AtScaleOne) {
  EXPECT_EQ(g->Width(), 800);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(g->FPS(), 60);
  EXPECT_FLOAT_EQ(g->MinScale(), 0.5f);
  EXPECT_FLOAT_EQ(g->MaxScale(), 2.f);
}

TEST_F(ScalingTest, DraggingTheHandleScalesBetweenHalfAndDoubleAndKeepsTheLayout) {
  const IRECT threshold = Row(14)->GetRECT();
  TVMeter* meter = plug->mInputMeterL;
  const struct { float x, y, scale; } cases[] = {
    {1200, 900, 1.5f}, {400, 300, 0.5f}, {100, 50, 0.5f}, {3000, 3000, 2.f}, {800, 600, 1.f}, {1000, 600, 1.25f}};
  for (const auto& c : cases) {
    DragResizerTo(c.x, c.y);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.scale) << c.x << "," << c.y;
    EXPECT_EQ(g->Width(), 800);
    EXPECT_EQ(g->Height(), 600);
    EXPECT_EQ(g->WindowWidth(), static_cast<int>(std::lround(800 * c.scale)));
    EXPECT_EQ(Row(14)->GetRECT(), threshold);
    EXPECT_EQ(g->NControls(), 36);
    EXPECT_EQ(plug->mInputMeterL, meter);
  }
}

TEST_F(ScalingTest, ReopensAtTheLastScaleAndControlsAnswerAtIt) {
  DragResizerTo(1200, 900);
  ASSERT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  Reopen();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.5f);
  EXPECT_EQ(g->WindowWidth(), 1200);
  EXPECT_EQ(g->WindowHeight(), 900);
  EXPECT_EQ(g->Width(), 800);
  // Clicks land in logical pixels: "Unlink L/R" at scale 1.5.
  ClickControl(Tagged(kCtrlTagUnlink));
  EXPECT_EQ(Param(kUnlinkLR), 1.0);
  // The corner handle follows the window corner, and the picture fills the larger buffer.
  const IRECT r = g->GetCornerResizer()->GetRECT();
  EXPECT_EQ(r, IRECT(781, 581, 799, 599));
  g->DrawAll();
  const IColor corner = g->GetPixel(1195, 895);
  EXPECT_GT(corner.R, 140);
  const std::string path = std::string(TO_EDITOR_PNG_DIR) + "/editor-scale-1.5.png";
  EXPECT_TRUE(g->WritePNG(path.c_str()));

  // Double click on the handle returns to scale 1, which the next opening keeps too.
  g->OnMouseDblClick(1195, 895, IMouseMod::Left());
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  Reopen();
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
}

} // namespace
