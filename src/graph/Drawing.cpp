// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/Drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <limits>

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

RasterCanvas::RasterCanvas(QImage& image, const QRect& clip)
    : bits_(image.bits()),
      bytesPerLine_(image.bytesPerLine()),
      pixelsPerRow_(image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))),
      ratio_(image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0),
      unit_(ratio_ == 1.0),
      width_(std::max(1, static_cast<int>(std::lround(ratio_)))) {
  // The clip within the client area the image holds (a clip given with
  // its corners swapped is taken as QRect's intersection takes it).
  const QRect client(0, 0, static_cast<int>(Client(image.width() - 1)) + 1,
                     static_cast<int>(Client(image.height() - 1)) + 1);
  const QRect lc = clip & client;
  clipLeft_ = lc.left();
  clipTop_ = lc.top();
  clipRight_ = lc.right();
  clipBottom_ = lc.bottom();
  // The clip in device pixels: whole blocks, within the image.
  QRect c;
  if (!lc.isEmpty())
    c = QRect(QPoint(static_cast<int>(Device(lc.left())), static_cast<int>(Device(lc.top()))),
              QPoint(static_cast<int>(Device(int64_t{lc.right()} + 1) - 1),
                     static_cast<int>(Device(int64_t{lc.bottom()} + 1) - 1))) &
        image.rect();
  left_ = c.left();
  top_ = c.top();
  right_ = c.right();
  bottom_ = c.bottom();
  if (c.isEmpty() || lc.isEmpty()) {  // nothing is inside
    right_ = left_ - 1;
    clipRight_ = clipLeft_ - 1;
  }
  minX_ = minY_ = std::numeric_limits<int>::max();
  maxX_ = maxY_ = std::numeric_limits<int>::min();
}

int64_t RasterCanvas::Client(int64_t d) const {
  if (unit_) return d;
  int64_t v = static_cast<int64_t>(std::floor(static_cast<double>(d) / ratio_));
  while (Device(v + 1) <= d) ++v;
  while (Device(v) > d) --v;
  return v;
}

QRect RasterCanvas::Drawn() const {
  if (minX_ > maxX_) return {};
  return QRect(QPoint(static_cast<int>(Client(minX_)), static_cast<int>(Client(minY_))),
               QPoint(static_cast<int>(Client(maxX_)), static_cast<int>(Client(maxY_))));
}

namespace {

// Ceiling of a / b for b > 0.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

}  // namespace

void RasterCanvas::Fill(int64_t x0, int64_t x1, int64_t y0, int64_t y1, QRgb c) {
  x0 = std::max<int64_t>(x0, left_);
  x1 = std::min<int64_t>(x1, right_);
  y0 = std::max<int64_t>(y0, top_);
  y1 = std::min<int64_t>(y1, bottom_);
  if (x0 > x1 || y0 > y1) return;
  for (int64_t y = y0; y <= y1; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(bits_ + y * bytesPerLine_);
    std::fill(row + x0, row + x1 + 1, c);
  }
  minX_ = std::min(minX_, static_cast<int>(x0));
  maxX_ = std::max(maxX_, static_cast<int>(x1));
  minY_ = std::min(minY_, static_cast<int>(y0));
  maxY_ = std::max(maxY_, static_cast<int>(y1));
}

void RasterCanvas::Span(int x0, int x1, int y, QRgb c) {
  if (x0 > x1) return;
  Fill(Device(x0), Device(int64_t{x1} + 1) - 1, Device(y), Device(int64_t{y} + 1) - 1, c);
}

void RasterCanvas::Rectangle(int left, int top, int right, int bottom, QRgb outline, QRgb fill) {
  if (right - left < 1 || bottom - top < 1) return;
  for (int y = top + 1; y < bottom - 1; ++y) Span(left + 1, right - 2, y, fill);
  Span(left, right - 1, top, outline);
  Span(left, right - 1, bottom - 1, outline);
  for (int y = top + 1; y < bottom - 1; ++y) {
    Span(left, left, y, outline);
    Span(right - 1, right - 1, y, outline);
  }
}

namespace {

// On and off lengths of the dash styles of a one-pixel pen.
std::vector<int> DashPattern(Qt::PenStyle style) {
  switch (style) {
    case Qt::DashLine: return {4, 2};
    case Qt::DotLine: return {1, 2};
    case Qt::DashDotLine: return {4, 2, 1, 2};
    case Qt::DashDotDotLine: return {4, 2, 1, 2, 1, 2};
    default: return {};
  }
}

}  // namespace

void RasterCanvas::StraightLine(int x0, int y0, int x1, int y1, QRgb colour, Qt::PenStyle style,
                                QRgb gap) {
  if (style == Qt::NoPen || (x0 != x1 && y0 != y1) || (x0 == x1 && y0 == y1)) return;
  const std::vector<int> pattern = DashPattern(style);
  const bool horizontal = y0 == y1;
  const int n = horizontal ? std::abs(x1 - x0) : std::abs(y1 - y0);
  const int step = (horizontal ? x1 - x0 : y1 - y0) < 0 ? -1 : 1;
  // Pixel i lies at start + step * i along the line; keep the i inside the clip.
  const int start = horizontal ? x0 : y0, across = horizontal ? y0 : x0;
  const int lo = horizontal ? clipLeft_ : clipTop_, hi = horizontal ? clipRight_ : clipBottom_;
  const int acrossLo = horizontal ? clipTop_ : clipLeft_, acrossHi = horizontal ? clipBottom_ : clipRight_;
  if (across < acrossLo || across > acrossHi || hi < lo) return;
  int iLo = std::max(0, step > 0 ? lo - start : start - hi);
  int iHi = std::min(n - 1, step > 0 ? hi - start : start - lo);
  if (iLo > iHi) return;
  int period = 0;
  for (int len : pattern) period += len;
  // Runs of pixels of one colour, each filled at once (a whole line when solid).
  auto colourAt = [&](int i) {
    if (pattern.empty()) return colour;
    int phase = i % period, piece = 0;
    while (phase >= pattern[piece]) phase -= pattern[piece++];
    return piece % 2 == 0 ? colour : gap;
  };
  for (int i = iLo; i <= iHi;) {
    const QRgb c = colourAt(i);
    int j = i;
    while (j < iHi && colourAt(j + 1) == c) ++j;
    const int a = start + step * i, b = start + step * j;
    const int from = std::min(a, b), to = std::max(a, b);
    if (horizontal)
      Span(from, to, y0, c);
    else
      Fill(Device(x0), Device(int64_t{x0} + 1) - 1, Device(from), Device(int64_t{to} + 1) - 1, c);
    i = j + 1;
  }
}

// Pixel i (0 <= i < n, n = the longer extent) of the line lies i steps
// along the major axis and m(i) = floor((2 i d + n) / (2 n)) steps along the
// minor axis (d = the shorter extent): the Bresenham line with halves
// rounded up. Clipping narrows the range of i first on the major axis and
// then, since m(i) never decreases, on the minor axis.
void RasterCanvas::Line(int cx0, int cy0, int cx1, int cy1) {
  if (right_ < left_) return;
  // The ends' device pixels; the segment is width_ device pixels wide,
  // reaching from its Bresenham pixel towards larger minor coordinates.
  const int64_t x0 = Device(cx0), y0 = Device(cy0), x1 = Device(cx1), y1 = Device(cy1);
  const int64_t reach = width_ - 1;
  if (std::max(x0, x1) + reach < left_ || std::min(x0, x1) > right_ ||
      std::max(y0, y1) + reach < top_ || std::min(y0, y1) > bottom_)
    return;
  const int64_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
  if (adx == 0 && ady == 0) return;
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady, d = xMajor ? ady : adx;
  const int sMajor = (xMajor ? x1 - x0 : y1 - y0) < 0 ? -1 : 1;
  const int sMinor = (xMajor ? y1 - y0 : x1 - x0) < 0 ? -1 : 1;
  const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
  const int64_t majorLo = xMajor ? left_ : top_, majorHi = xMajor ? right_ : bottom_;
  // A pixel whose reach across touches the clip is drawn in part.
  const int64_t minorLo = (xMajor ? top_ : left_) - reach, minorHi = xMajor ? bottom_ : right_;
  const int64_t minorClipLo = minorLo + reach;

  // i from the major-axis clip: major0 + sMajor * i within [majorLo, majorHi].
  int64_t iLo = 0, iHi = n - 1;
  if (sMajor > 0) {
    iLo = std::max(iLo, majorLo - major0);
    iHi = std::min(iHi, majorHi - major0);
  } else {
    iLo = std::max(iLo, major0 - majorHi);
    iHi = std::min(iHi, major0 - majorLo);
  }
  // Minor offsets allowed: minor0 + sMinor * m within [minorLo, minorHi].
  int64_t mLo = sMinor > 0 ? minorLo - minor0 : minor0 - minorHi;
  int64_t mHi = sMinor > 0 ? minorHi - minor0 : minor0 - minorLo;
  if (d == 0) {
    if (mLo > 0 || mHi < 0) return;
  } else {
    // m(i) >= mLo  <=>  i >= ceil((2 n mLo - n) / (2 d))
    if (mLo > 0) iLo = std::max(iLo, CeilDiv(2 * n * mLo - n, 2 * d));
    // m(i) <= mHi  <=>  i < ceil((2 n (mHi + 1) - n) / (2 d)); m(i) never
    // exceeds d, so a segment whose far end lies within needs no division.
    if (mHi < 0) return;
    if (mHi < d) iHi = std::min(iHi, CeilDiv(2 * n * (mHi + 1) - n, 2 * d) - 1);
  }
  if (iLo > iHi) return;

  const int64_t twoN = 2 * n, twoD = 2 * d;
  // m(iLo) and the remainder that steps it; m(0) = 0 with remainder n.
  int64_t m = 0, r = n;
  if (iLo > 0) {
    const int64_t num = twoD * iLo + n;
    m = num / twoN;
    r = num % twoN;
  }
  int64_t major = major0 + sMajor * iLo;
  int64_t minor = minor0 + sMinor * m;
  const int64_t minorA = minor;
  int64_t minorB = minor;
  const QRgb c = colour_;
  const int64_t phase = dash_ ? *dash_ : 0;
  if (dash_) *dash_ = static_cast<int>((phase + n) % (kDashOn + kDashOff));
  for (int64_t i = iLo; i <= iHi; ++i) {
    minorB = minor;
    const bool drawn = !dash_ || (phase + i) % (kDashOn + kDashOff) < kDashOn;
    if (drawn && reach == 0) {
      int px = static_cast<int>(xMajor ? major : minor);
      int py = static_cast<int>(xMajor ? minor : major);
      reinterpret_cast<QRgb*>(bits_ + py * bytesPerLine_)[px] = c;
    } else if (drawn) {
      const int64_t from = std::max(minor, minorClipLo), to = std::min(minor + reach, minorHi);
      for (int64_t across = from; across <= to; ++across) {
        const int64_t px = xMajor ? major : across, py = xMajor ? across : major;
        reinterpret_cast<QRgb*>(bits_ + py * bytesPerLine_)[px] = c;
      }
    }
    major += sMajor;
    r += twoD;
    if (r >= twoN) {
      r -= twoN;
      minor += sMinor;
    }
  }
  // Bounds of the visible part: its first and last pixel.
  const int64_t majorA = major0 + sMajor * iLo, majorB = major0 + sMajor * iHi;
  const int64_t minorMin = std::max(std::min(minorA, minorB), minorClipLo);
  const int64_t minorMax = std::min(std::max(minorA, minorB) + reach, minorHi);
  const int64_t majorMin = std::min(majorA, majorB), majorMax = std::max(majorA, majorB);
  minX_ = std::min(minX_, static_cast<int>(xMajor ? majorMin : minorMin));
  maxX_ = std::max(maxX_, static_cast<int>(xMajor ? majorMax : minorMax));
  minY_ = std::min(minY_, static_cast<int>(xMajor ? minorMin : majorMin));
  maxY_ = std::max(maxY_, static_cast<int>(xMajor ? minorMax : majorMax));
}

}  // namespace kavro
