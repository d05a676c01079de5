// The graph's frame image, in huge-page memory when it is large, against
// the plain QImage it stands for: same format, size and rows, the same
// pixels after the same drawing, and copies that detach on write.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <iterator>
#include <random>
#include <vector>

#include "graph/FrameImage.h"

namespace kavro::test {
namespace {

void DrawSomething(QImage& image, std::mt19937& rng) {
  image.fill(QColor(212, 208, 200));
  QPainter p(&image);
  std::uniform_int_distribution<int> x(0, image.width() - 1), y(0, image.height() - 1);
  for (int i = 0; i < 20; ++i) {
    p.setPen(QColor::fromRgb(static_cast<QRgb>(rng())));
    p.drawLine(x(rng), y(rng), x(rng), y(rng));
  }
  p.end();
  for (int i = 0; i < 200; ++i) image.setPixel(x(rng), y(rng), static_cast<QRgb>(rng()) | 0xFF000000u);
}

TEST(FrameImage, MatchesThePlainImageOnRandomSizes) {
  std::mt19937 rng(20261222);
  // Small frames (ordinary memory) and large ones (huge pages), odd widths.
  const QSize fixed[] = {{1, 1}, {100, 30}, {724, 724}, {725, 724}, {1210, 698}, {1921, 1081}};
  std::vector<QSize> sizes(std::begin(fixed), std::end(fixed));
  std::uniform_int_distribution<int> side(1, 2200);
  for (int i = 0; i < 12; ++i) sizes.emplace_back(side(rng), side(rng));
  for (const QSize& size : sizes) {
    QImage frame = NewFrameImage(size);
    QImage plain(size, QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull()) << size.width() << "x" << size.height();
    EXPECT_EQ(frame.format(), plain.format());
    EXPECT_EQ(frame.size(), plain.size());
    EXPECT_EQ(frame.bytesPerLine(), plain.bytesPerLine());
    const auto seed = rng();
    std::mt19937 a(seed), b(seed);
    DrawSomething(frame, a);
    DrawSomething(plain, b);
    EXPECT_EQ(frame, plain) << size.width() << "x" << size.height();
  }
}

TEST(FrameImage, CopiesDetachOnWriteAndOutliveTheFrame) {
  QImage frame = NewFrameImage(QSize(1210, 698));
  frame.fill(Qt::white);
  QImage copy = frame;
  frame.setPixel(10, 10, qRgb(1, 2, 3));
  EXPECT_EQ(copy.pixel(10, 10), qRgb(255, 255, 255));
  EXPECT_EQ(frame.pixel(10, 10), qRgb(1, 2, 3));
  QImage kept = frame;
  frame = NewFrameImage(QSize(10, 10));  // the large frame lives on in `kept`
  EXPECT_EQ(kept.pixel(10, 10), qRgb(1, 2, 3));
  EXPECT_EQ(kept.pixel(1209, 697), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace kavro::test
