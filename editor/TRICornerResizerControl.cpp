/*
 * Draws the corner resizer as a filled triangle with its right angle at the lower right corner.
 */
#include "TRICornerResizerControl.h"

#include "IGraphics.h"

using namespace iplug::igraphics;

const IColor TRICornerResizerControl::kColor(128, 255, 205, 67);

void TRICornerResizerControl::Draw(IGraphics& g) {
  g.FillTriangle(kColor, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}
