#pragma once
// The editor's corner handle: the framework's resizer (dragging rescales, double click returns
// to scale 1) drawn as a translucent yellow triangle, the same in every state.
#include "IControl.h"

class TRICornerResizerControl : public iplug::igraphics::ICornerResizerControl {
public:
  // Bounds: the size x size square at the lower right corner of graphicsBounds, 1 pixel in.
  TRICornerResizerControl(const iplug::igraphics::IRECT& graphicsBounds, float size)
    : ICornerResizerControl(graphicsBounds, size) {}
  ~TRICornerResizerControl() override = default;

  void Draw(iplug::igraphics::IGraphics& g) override;

  static const iplug::igraphics::IColor kColor;
};
