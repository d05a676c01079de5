#include "graph/Drawing.h"

#include <QPainter>
#include <cstdlib>

namespace kavro {

QPen ThinPen(const QColor& colour, Qt::PenStyle style) {
  return QPen(QBrush(colour), 1, style, Qt::FlatCap, Qt::MiterJoin);
}

void Rectangle(QPainter& p, int left, int top, int right, int bottom) {
  if (right - left < 1 || bottom - top < 1) return;
  // Qt strokes a QRect one pixel beyond its right and bottom.
  p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void Line(QPainter& p, int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  if (dx == 0 && dy == 0) return;
  // Qt's one-pixel flat-cap line leaves out the end lying further right
  // (x-major, 45 degrees included) or further down (y-major), whatever the
  // direction of drawing.
  bool qtLeavesOutEnd = dx >= dy ? x1 > x0 : y1 > y0;
  if (qtLeavesOutEnd) {
    p.drawLine(x0, y0, x1, y1);
  } else if (dy == 0) {
    p.drawLine(x1 + 1, y0, x0 + 1, y0);
  } else if (dx == 0) {
    p.drawLine(x0, y1 + 1, x0, y0 + 1);
  } else {
    p.drawLine(x0, y0, x1, y1);
    p.drawPoint(x0, y0);
  }
}

}  // namespace kavro
