// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "graph/Drawing.h"

namespace kavro {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu, kInk = 0xFF102030u;

// The line pixel by pixel from its closed form, each pixel tested against
// the clip: the plain reference of the clipped, incremental raster line.
void ReferenceLine(QImage& im, const QRect& clip, int x0, int y0, int x1, int y1) {
  int64_t adx = std::abs(int64_t{x1} - x0), ady = std::abs(int64_t{y1} - y0);
  bool xMajor = adx >= ady;
  int64_t n = xMajor ? adx : ady, d = xMajor ? ady : adx;
  int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  for (int64_t i = 0; i < n; ++i) {
    int64_t m = (2 * i * d + n) / (2 * n);
    int64_t x = xMajor ? x0 + sx * i : x0 + sx * m;
    int64_t y = xMajor ? y0 + sy * m : y0 + sy * i;
    if (clip.contains(static_cast<int>(x), static_cast<int>(y))) im.setPixel(static_cast<int>(x), static_cast<int>(y), kInk);
  }
}

TEST(Drawing, RasterLineMatchesThePlainReferenceOnRandomSegments) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> near(-20, 140), far(-32000, 32000), coin(0, 3);
  for (int trial = 0; trial < 400; ++trial) {
    QImage fast(120, 100, QImage::Format_RGB32), ref(120, 100, QImage::Format_RGB32);
    fast.fill(kWhite);
    ref.fill(kWhite);
    QRect clip(QPoint(near(rng) % 60 + 10, near(rng) % 40 + 10), QPoint(near(rng) % 50 + 60, near(rng) % 40 + 50));
    auto coordinate = [&] { return coin(rng) == 0 ? far(rng) : near(rng); };
    int x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
    RasterCanvas t(fast, clip);
    t.SetColour(kInk);
    t.Line(x0, y0, x1, y1);
    ReferenceLine(ref, clip & ref.rect(), x0, y0, x1, y1);
    ASSERT_EQ(fast, ref) << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
    // The reported bounds hold every drawn pixel and stay in the clip.
    QRect bounds;
    for (int y = 0; y < ref.height(); ++y)
      for (int x = 0; x < ref.width(); ++x)
        if (ref.pixel(x, y) == kInk) bounds |= QRect(x, y, 1, 1);
    ASSERT_TRUE(t.Drawn().contains(bounds) || bounds.isEmpty());
    ASSERT_TRUE((clip & ref.rect()).contains(t.Drawn()) || t.Drawn().isEmpty());
  }
}

TEST(Drawing, LinesLeaveOutTheirEndInEveryDirection) {
  const QPoint centre(20, 20);
  for (QPoint end : {QPoint(30, 20), QPoint(10, 20), QPoint(20, 30), QPoint(20, 10), QPoint(30, 25),
                     QPoint(10, 15), QPoint(25, 30), QPoint(15, 10), QPoint(30, 30), QPoint(10, 30)}) {
    QImage raster(41, 41, QImage::Format_RGB32), painted(41, 41, QImage::Format_RGB32);
    raster.fill(kWhite);
    painted.fill(kWhite);
    RasterCanvas t(raster, raster.rect());
    t.SetColour(kInk);
    t.Line(centre.x(), centre.y(), end.x(), end.y());
    EXPECT_EQ(raster.pixel(centre), kInk) << end.x() << "," << end.y();
    EXPECT_EQ(raster.pixel(end), kWhite) << end.x() << "," << end.y();
    QPainter p(&painted);
    p.setPen(ThinPen(QColor::fromRgb(kInk)));
    Line(p, centre.x(), centre.y(), end.x(), end.y());
    p.end();
    EXPECT_EQ(painted.pixel(centre), kInk) << end.x() << "," << end.y();
    // Straight painter lines leave out their end too; oblique ones drawn
    // leftwards or upwards keep it.
    if (end.x() == centre.x() || end.y() == centre.y()) {
      EXPECT_EQ(painted.pixel(end), kWhite) << end.x() << "," << end.y();
    }
  }
}

// A client image on a screen of `ratio` device pixels per client pixel,
// as the graph keeps it: each client pixel a block of device pixels.
QImage BlockScaled(const QImage& client, int ratio) {
  QImage device(client.size() * ratio, QImage::Format_RGB32);
  for (int y = 0; y < device.height(); ++y)
    for (int x = 0; x < device.width(); ++x) device.setPixel(x, y, client.pixel(x / ratio, y / ratio));
  return device;
}

QImage DeviceImage(QSize client, int ratio) {
  QImage image(client * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(kWhite);
  return image;
}

// Rectangles and straight lines, in every style and either direction and
// cut by the clip, cover whole blocks of device pixels: exactly the client
// drawing made larger.
TEST(Drawing, StraightFiguresCoverWholeBlocksOfDevicePixels) {
  const QRect clip(3, 4, 50, 30);
  auto draw = [&](QImage& image) {
    RasterCanvas t(image, clip);
    t.Rectangle(5, 6, 45, 30, kInk, 0xFFE0E0E0u);
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                   Qt::DashDotDotLine};
    int k = 0;
    for (Qt::PenStyle style : styles) {
      t.StraightLine(0, 8 + 2 * k, 60, 8 + 2 * k, kInk, style, 0xFF00FF00u);
      t.StraightLine(60, 9 + 2 * k, 1, 9 + 2 * k, kInk, style, 0xFF00FF00u);
      t.StraightLine(10 + 3 * k, 0, 10 + 3 * k, 40, kInk, style, 0xFF0000FFu);
      t.StraightLine(11 + 3 * k, 40, 11 + 3 * k, 2, kInk, style, 0xFF0000FFu);
      ++k;
    }
    return t.Drawn();
  };
  QImage client(64, 48, QImage::Format_RGB32);
  client.fill(kWhite);
  const QRect clientDrawn = draw(client);
  for (int ratio : {2, 3}) {
    QImage device = DeviceImage(client.size(), ratio);
    EXPECT_EQ(draw(device), clientDrawn) << ratio;
    device.setDevicePixelRatio(1);
    EXPECT_EQ(device, BlockScaled(client, ratio)) << ratio;
  }
}

// A segment between the device pixels of its ends, at device resolution,
// `ratio` pixels wide across its major axis (towards larger coordinates),
// each pixel tested against the clip's device blocks: the plain reference.
void ReferenceDeviceLine(QImage& im, const QRect& clientClip, int ratio, int x0, int y0, int x1,
                         int y1) {
  const QRect clip(clientClip.topLeft() * ratio, clientClip.size() * ratio);
  const int64_t X0 = int64_t{x0} * ratio, Y0 = int64_t{y0} * ratio;
  const int64_t X1 = int64_t{x1} * ratio, Y1 = int64_t{y1} * ratio;
  const int64_t adx = std::abs(X1 - X0), ady = std::abs(Y1 - Y0);
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady, d = xMajor ? ady : adx;
  const int sx = X1 < X0 ? -1 : 1, sy = Y1 < Y0 ? -1 : 1;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t m = (2 * i * d + n) / (2 * n);
    for (int a = 0; a < ratio; ++a) {
      const int64_t x = xMajor ? X0 + sx * i : X0 + sx * m + a;
      const int64_t y = xMajor ? Y0 + sy * m + a : Y0 + sy * i;
      if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom())
        im.setPixel(static_cast<int>(x), static_cast<int>(y), kInk);
    }
  }
}

TEST(Drawing, SegmentsRunAtDeviceResolutionAsWideAsAClientPixel) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> near(-20, 140), far(-32000, 32000), coin(0, 3);
  for (int ratio : {2, 3}) {
    for (int trial = 0; trial < 300; ++trial) {
      QImage raster = DeviceImage(QSize(120, 100), ratio);
      QImage ref(raster.size(), QImage::Format_RGB32);
      ref.fill(kWhite);
      const QRect clip(QPoint(near(rng) % 50 + 12, near(rng) % 30 + 12),
                       QPoint(near(rng) % 40 + 70, near(rng) % 30 + 60));
      auto coordinate = [&] { return coin(rng) == 0 ? far(rng) : near(rng); };
      const int x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();
      RasterCanvas t(raster, clip);
      t.SetColour(kInk);
      t.Line(x0, y0, x1, y1);
      ReferenceDeviceLine(ref, clip & QRect(0, 0, 120, 100), ratio, x0, y0, x1, y1);
      raster.setDevicePixelRatio(1);
      ASSERT_EQ(raster, ref) << ratio << ": (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
      // The bounds, in client pixels, hold the block of every drawn pixel
      // and stay in the clip.
      QRect blocks;
      for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
          if (ref.pixel(x, y) == kInk) blocks |= QRect(x / ratio, y / ratio, 1, 1);
      ASSERT_TRUE(t.Drawn().contains(blocks) || blocks.isEmpty()) << ratio << " trial " << trial;
      ASSERT_TRUE(clip.contains(t.Drawn()) || t.Drawn().isEmpty()) << ratio << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace kavro
