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

}  // namespace
}  // namespace kavro
