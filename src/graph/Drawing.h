// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing primitives with the pixel rules the graph was laid out for: a
// rectangle (left, top, right, bottom) covers columns left..right-1 and
// rows top..bottom-1, a line leaves out its end pixel.

#include <QImage>
#include <QPen>
#include <QRect>
#include <cmath>
#include <cstdint>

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

// Drawing straight into the pixels of a 32-bit image, clipped to a
// rectangle (client pixels), in ordinary copy mode: the trace segments and
// the frame's rectangles, zero lines and grid. A segment is one Bresenham
// line leaving out its end pixel in the direction of drawing, whatever that
// direction is, clipped before stepping (a segment ending 32000 pixels off
// the plot costs only its visible part); the picking and the cursor rely
// on that end-pixel rule. Text stays with QPainter.
//
// Coordinates and the clip are client pixels whatever the image's device
// pixel ratio r: client pixel v covers the device pixels floor(v r) to
// floor((v + 1) r) - 1, so rectangles and straight lines cover whole
// blocks of device pixels, while a segment runs between the device pixels
// of its ends at device resolution, round(r) device pixels wide across its
// major axis. At r = 1 a device pixel is a client pixel.
class RasterCanvas {
 public:
  // `image` must be Format_RGB32 or ARGB32 and outlive the target; no
  // QPainter may be active on it while the target draws.
  RasterCanvas(QImage& image, const QRect& clip);
  void SetColour(QRgb colour) { colour_ = colour; }
  void Line(int x0, int y0, int x1, int y1);
  // Lines from now on dashed (kDashOn pixels drawn, kDashOff left, along
  // the major axis) from the phase `*phase`, which each line carries on so
  // that a trace of many short segments keeps its rhythm; nullptr: solid.
  static constexpr int kDashOn = 6, kDashOff = 4;
  void SetDash(int* phase) { dash_ = phase; }
  // The rectangle (left, top, right, bottom) filled with `fill` and
  // outlined in `outline`, as Rectangle() draws it.
  void Rectangle(int left, int top, int right, int bottom, QRgb outline, QRgb fill);
  // A horizontal or vertical line without its end pixel, in `style`
  // (solid, dash 4-2, dot 1-2, dash-dot, dash-dot-dot from its start; no
  // line for NoPen) with the gaps in `gap`.
  void StraightLine(int x0, int y0, int x1, int y1, QRgb colour, Qt::PenStyle style, QRgb gap);
  // Bounds holding what was drawn since construction, within the clip
  // (empty when nothing was drawn), in client pixels.
  QRect Drawn() const;

 private:
  void Span(int x0, int x1, int y, QRgb c);  // columns x0..x1 of row y, clipped
  // The device pixels x0..x1 of rows y0..y1, clipped.
  void Fill(int64_t x0, int64_t x1, int64_t y0, int64_t y1, QRgb c);
  // The first device pixel of client pixel v, and the client pixel that
  // holds device pixel d.
  int64_t Device(int64_t v) const {
    return unit_ ? v : static_cast<int64_t>(std::floor(static_cast<double>(v) * ratio_));
  }
  int64_t Client(int64_t d) const;

  uchar* bits_;
  qsizetype bytesPerLine_;
  qsizetype pixelsPerRow_;  // 32-bit images: rows hold whole pixels
  qreal ratio_;             // device pixels per client pixel
  bool unit_;               // ratio 1: a device pixel is a client pixel
  int width_;               // device pixels across a segment
  int clipLeft_, clipTop_, clipRight_, clipBottom_;  // inclusive clip bounds, client pixels
  int left_, top_, right_, bottom_;  // inclusive clip bounds, device pixels
  QRgb colour_ = 0xFF000000u;
  int* dash_ = nullptr;
  int minX_, minY_, maxX_, maxY_;    // device pixels
};

}  // namespace kavro
