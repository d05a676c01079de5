// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/GraphPreview.h"

#include <QPainter>
#include <cmath>

#include "graph/Drawing.h"
#include "graph/Graph.h"
#include "graph/PlotGeometry.h"

namespace kavro {

// Works between save and restore, so the caller's pen, brush and background come back unchanged;
// the trace is drawn last, over the grid.
void DrawGraphPreview(QPainter& p, const GraphSettings& g) {
  QColor background = ColourOf(g.backgroundColour);
  p.save();
  p.setBackgroundMode(Qt::OpaqueMode);  // dash gaps in the background colour
  p.setBackground(background);
  p.setPen(ThinPen(Qt::black));
  p.setBrush(background);
  Rectangle(p, 136, 38, 234, 128);
  p.setBrush(Qt::NoBrush);
  Qt::PenStyle style = PenStyleOf(g.markStyle);
  if (style != Qt::NoPen) {
    p.setPen(ThinPen(ColourOf(g.markColour), style));
    // The end pixel is left out, so columns 137..232 are drawn and the frame's right border at 233
    // stays whole.
    for (int y : {61, 83, 105}) Line(p, 137, y, 233, y);
    for (int x : {161, 185, 209}) Line(p, x, 39, x, 127);
  }
  p.setPen(ThinPen(ColourOf(g.traceColour)));
  int x = 137, y = 83;
  for (int i = 0; i <= 96; ++i) {
    int nx = 137 + i;
    // Subtracted because y grows downwards: i = 24 gives sin(1.6) * 30, rounded to 30, so y = 53,
    // above the middle line at 83.
    int ny = 83 - RoundHalfEven(30.0L * std::sin(i / 15.0L));
    Line(p, x, y, nx, ny);
    x = nx;
    y = ny;
  }
  p.restore();
}

}  // namespace kavro
