#pragma once
// Drawing primitives with the pixel rules the graph was laid out for: a
// rectangle (left, top, right, bottom) covers columns left..right-1 and
// rows top..bottom-1, a line leaves out its end pixel.

#include <QPen>

class QPainter;

namespace kavro {

// A solid or styled pen one pixel wide with a flat cap (no end pixel).
QPen ThinPen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine);
// Outline with the pen on the outer columns and rows, filled with the brush.
void Rectangle(QPainter& p, int left, int top, int right, int bottom);
// From (x0, y0) to (x1, y1) without (x1, y1). Straight lines are exact in
// either direction; an oblique line drawn towards the left or upwards keeps
// its end pixel as well (in a connected trace the next segment's start).
void Line(QPainter& p, int x0, int y0, int x1, int y1);

}  // namespace kavro
