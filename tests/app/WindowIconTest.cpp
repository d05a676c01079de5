// SPDX-License-Identifier: GPL-3.0-or-later
// The window's icon is read by the PNG reader alone (no image-format plugin
// asked); it must be the very icon the general file reader makes of the
// icon file: the same sizes and the same pixels.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "app/MainWindow.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

TEST(WindowIcon, IsTheIconFileAsTheGeneralReaderReadsIt) {
  TestBench bench;
  const QIcon shown = bench.window().windowIcon();
  const QIcon general(QStringLiteral(":/icons/ICON_1.png"));
  ASSERT_FALSE(general.availableSizes().isEmpty());
  EXPECT_EQ(shown.availableSizes(), general.availableSizes());
  for (const QSize& size : general.availableSizes()) {
    const QImage a = shown.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = general.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b) << size.width() << "x" << size.height();
  }
}

}  // namespace
}  // namespace kavro::test
