// SPDX-License-Identifier: GPL-3.0-or-later
// A program of the drawing libraries alone, as the command line draws: the
// report page and the scan-rate plots onto images under a GUI application
// without widgets. Exit status 0 when both drew something dark on white.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "graph/ScanRatePlots.h"
#include "report/ReportPage.h"

namespace {

int DarkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
  return dark;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  using namespace kavro;
  const DisplaySettings display = DisplaySettings::Defaults();
  const MethodParameters parameters = MethodParameters::Defaults();
  DerivedQuantities derived;
  derived.potentialAxis = {-0.2L, 0.2L};
  derived.currentAxis = {-1e-6L, 1e-6L};
  derived.frequencyAxis = {-100, 100};
  PointCollection points;
  for (int k = 0; k <= 40; ++k) points.Append({1, -0.2L + 0.01L * k, (k - 20) * 4e-8L, 5e6L + k});
  const std::string name = "drawn.kvr";
  const ReportInput input{display.pageSetup, parameters, derived, name, false, points};

  QImage page(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    DrawReport(painter, input);
  }
  QImage plots(1500, 500, QImage::Format_RGB32);
  plots.fill(Qt::white);
  {
    QPainter painter(&plots);
    DrawSeriesPlots(painter, plots.rect(), SeriesAnalysis{});
  }
  const int reportDark = DarkPixels(page), plotsDark = DarkPixels(plots);
  std::printf("report page: %d dark pixels; scan-rate plots: %d\n", reportDark, plotsDark);
  return reportDark > 0 && plotsDark > 0 ? 0 : 1;
}
