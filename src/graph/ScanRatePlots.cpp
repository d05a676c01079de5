// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/ScanRatePlots.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/SafeFile.h"

namespace kavro {

namespace {

// Ticks at 1, 2 or 5 times a power of ten, about five over [lo, hi].
std::vector<double> Ticks(double lo, double hi) {
  std::vector<double> ticks;
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double raw = span / 5;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  return ticks;
}

QString Number(double v) { return QString::number(v, 'g', 4); }

// A plot's frame: the box on the device and the data ranges it shows.
struct Frame {
  QRectF box;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  QPointF At(double x, double y) const {
    return {box.left() + (x - x0) / (x1 - x0) * box.width(), box.bottom() - (y - y0) / (y1 - y0) * box.height()};
  }
};

// Data range with a margin of 8 %, from zero when `fromZero`.
void Range(const std::vector<double>& v, bool fromZero, double& lo, double& hi) {
  lo = *std::min_element(v.begin(), v.end());
  hi = *std::max_element(v.begin(), v.end());
  if (fromZero) lo = std::min(lo, 0.0);
  double span = hi - lo;
  if (!(span > 0)) span = std::max(std::fabs(hi), 1e-12);
  hi += 0.08 * span;
  if (!fromZero) lo -= 0.08 * span;
}

// The axes, ticks, labels and title of a frame; the box fills what is left
// of `area` after the labels.
Frame DrawFrame(QPainter& p, const QRect& area, const std::vector<double>& xs, const std::vector<double>& ys,
                bool fromZero, const QString& title, const QString& xLabel, const QString& yLabel) {
  const QFontMetrics fm(p.font(), p.device());
  const int line = fm.height();
  Frame f;
  f.box = QRectF(area.left() + 5.5 * fm.averageCharWidth() + line, area.top() + 1.5 * line,
                 area.width() - 5.5 * fm.averageCharWidth() - 2 * line, area.height() - 4.2 * line);
  Range(xs, fromZero, f.x0, f.x1);
  Range(ys, fromZero, f.y0, f.y1);
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 0));
  p.drawRect(f.box);
  p.drawText(QRectF(area.left(), area.top(), area.width(), 1.4 * line), Qt::AlignCenter, title);
  const double tick = line / 3.0;
  for (double t : Ticks(f.x0, f.x1)) {
    const QPointF at = f.At(t, f.y0);
    p.drawLine(at, at - QPointF(0, tick));
    p.drawText(QRectF(at.x() - 4 * line, f.box.bottom() + 0.1 * line, 8 * line, line), Qt::AlignHCenter | Qt::AlignTop,
               Number(t));
  }
  for (double t : Ticks(f.y0, f.y1)) {
    const QPointF at = f.At(f.x0, t);
    p.drawLine(at, at + QPointF(tick, 0));
    p.drawText(QRectF(area.left(), at.y() - line / 2.0, f.box.left() - area.left() - 0.3 * line, line),
               Qt::AlignRight | Qt::AlignVCenter, Number(t));
  }
  p.drawText(QRectF(f.box.left(), f.box.bottom() + 1.2 * line, f.box.width(), line), Qt::AlignCenter, xLabel);
  p.translate(area.left() + 0.1 * line, f.box.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-f.box.height() / 2, 0, f.box.height(), line), Qt::AlignCenter, yLabel);
  p.restore();
  return f;
}

void DrawMarks(QPainter& p, const Frame& f, const std::vector<double>& xs, const std::vector<double>& ys) {
  const QFontMetrics fm(p.font(), p.device());
  const double r = fm.height() / 5.0;
  p.save();
  p.setPen(QPen(QColor(0, 0, 160), 0));
  p.setBrush(QColor(0, 0, 160));
  for (std::size_t k = 0; k < xs.size(); ++k) p.drawEllipse(f.At(xs[k], ys[k]), r, r);
  p.restore();
}

// The line y = slope x + intercept across the frame, clipped to its box.
void DrawLine(QPainter& p, const Frame& f, double slope, double intercept, Qt::PenStyle style) {
  p.save();
  p.setClipRect(f.box);
  p.setPen(QPen(QColor(200, 0, 0), 0, style));
  p.drawLine(f.At(f.x0, slope * f.x0 + intercept), f.At(f.x1, slope * f.x1 + intercept));
  p.restore();
}

void DrawNote(QPainter& p, const Frame& f, const QString& text) {
  const QFontMetrics fm(p.font(), p.device());
  p.drawText(QRectF(f.box.left() + 0.5 * fm.height(), f.box.top() + 0.3 * fm.height(), f.box.width(), fm.height()),
             Qt::AlignLeft | Qt::AlignTop, text);
}

void DrawEmpty(QPainter& p, const QRect& area, const QString& title) {
  p.drawText(area, Qt::AlignCenter, title + QStringLiteral("\n(not enough peaks)"));
}

// The current the fits take, with the peak they take it from.
const std::optional<double>& FittedCurrent(const SeriesAnalysis& a, const SeriesRun& r) {
  return a.peak == FittedPeak::Cathodic ? r.cathodicCurrent : r.anodicCurrent;
}

}  // namespace

void DrawSeriesPlot(QPainter& p, const QRect& area, const SeriesAnalysis& a, SeriesPlot which) {
  std::vector<double> xs, ys;
  const QString peak = a.peak == FittedPeak::Cathodic ? QStringLiteral("ipc") : QStringLiteral("ipa");
  switch (which) {
    case SeriesPlot::RootSpeed: {
      const QString title = QStringLiteral("|%1| against \u221Av").arg(peak);
      for (const SeriesRun& r : a.runs)
        if (const auto& i = FittedCurrent(a, r)) {
          xs.push_back(std::sqrt(r.speed));
          ys.push_back(std::fabs(*i) * 1e6);
        }
      if (xs.size() < 2) return DrawEmpty(p, area, title);
      const Frame f = DrawFrame(p, area, xs, ys, true, title, QStringLiteral("\u221Av / (V/s)^0.5"),
                                QStringLiteral("|%1| / uA").arg(peak));
      if (a.randlesSevcik) {
        DrawLine(p, f, a.randlesSevcik->fit.slope * 1e6, 0, Qt::SolidLine);
        DrawNote(p, f, QStringLiteral("R\u00B2 = %1").arg(a.randlesSevcik->fit.r2, 0, 'f', 5));
      }
      DrawMarks(p, f, xs, ys);
      return;
    }
    case SeriesPlot::LogLog: {
      const QString title = QStringLiteral("log |%1| against log v").arg(peak);
      for (const SeriesRun& r : a.runs)
        if (const auto& i = FittedCurrent(a, r); i && *i != 0 && r.speed > 0) {
          xs.push_back(std::log10(r.speed));
          ys.push_back(std::log10(std::fabs(*i)));
        }
      if (xs.size() < 2) return DrawEmpty(p, area, title);
      const Frame f = DrawFrame(p, area, xs, ys, false, title, QStringLiteral("log (v / (V/s))"),
                                QStringLiteral("log (|%1| / A)").arg(peak));
      if (a.logSlope) {
        DrawLine(p, f, a.logSlope->fit.slope, a.logSlope->fit.intercept, Qt::SolidLine);
        DrawNote(p, f,
                 QStringLiteral("slope %1 \u00B1 %2")
                     .arg(a.logSlope->fit.slope, 0, 'f', 3)
                     .arg(a.logSlope->fit.slopeError, 0, 'f', 3));
      }
      DrawMarks(p, f, xs, ys);
      return;
    }
    case SeriesPlot::Separation: {
      const QString title = QStringLiteral("\u0394Ep against v");
      for (const SeriesRun& r : a.runs)
        if (const auto s = r.separation()) {
          xs.push_back(r.speed * 1000);
          ys.push_back(*s * 1000);
        }
      if (xs.empty()) return DrawEmpty(p, area, title);
      const double reversible = ReversibleSeparation(a.couple.electrons, a.couple.temperature) * 1000;
      std::vector<double> withReversible = ys;
      withReversible.push_back(reversible);
      const Frame f =
          DrawFrame(p, area, xs, withReversible, true, title, QStringLiteral("v / (mV/s)"), QStringLiteral("\u0394Ep / mV"));
      DrawLine(p, f, 0, reversible, Qt::DashLine);
      DrawNote(p, f, QStringLiteral("reversible %1 mV").arg(reversible, 0, 'f', 1));
      DrawMarks(p, f, xs, ys);
      return;
    }
  }
}

void DrawSeriesPlots(QPainter& p, const QRect& area, const SeriesAnalysis& a) {
  const int w = area.width() / 3;
  const SeriesPlot plots[] = {SeriesPlot::RootSpeed, SeriesPlot::LogLog, SeriesPlot::Separation};
  for (int k = 0; k < 3; ++k) DrawSeriesPlot(p, QRect(area.left() + k * w, area.top(), w, area.height()), a, plots[k]);
}

void DrawSeriesReport(QPainter& p, const QRect& page, const SeriesAnalysis& a, const QString& title) {
  p.save();
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  // The table's 72 columns fill the page's width.
  mono.setPixelSize(std::max(1, int(page.width() / 72 / 0.62)));
  QFont plain = mono;
  plain.setStyleHint(QFont::SansSerif);
  plain.setFamily(QStringLiteral("Sans Serif"));
  QFont bold = plain;
  bold.setPixelSize(mono.pixelSize() * 3 / 2);
  bold.setBold(true);
  p.setPen(Qt::black);
  p.setFont(bold);
  const int titleHeight = QFontMetrics(bold, p.device()).height() * 2;
  p.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
  int y = page.top() + titleHeight;
  p.setFont(mono);
  const int line = QFontMetrics(mono, p.device()).height();
  for (const std::string& text : SeriesTableLines(a)) {
    p.drawText(QPoint(page.left(), y + line), QString::fromStdString(text));
    y += line;
  }
  y += line;
  for (const std::string& text : SeriesSummaryLines(a)) {
    p.drawText(QPoint(page.left(), y + line), QString::fromStdString(text));
    y += line;
  }
  y += line;
  // The plots one under the other in what is left.
  p.setFont(plain);
  const int h = (page.bottom() - y) / 3;
  const SeriesPlot plots[] = {SeriesPlot::RootSpeed, SeriesPlot::LogLog, SeriesPlot::Separation};
  for (int k = 0; k < 3 && h > 3 * line; ++k)
    DrawSeriesPlot(p, QRect(page.left(), y + k * h, page.width() * 2 / 3, h - line / 2), a, plots[k]);
  p.restore();
}

bool WriteSeriesPlots(const std::string& path, const SeriesAnalysis& a, std::string& reason) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  const QSize size(1500, 500);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (suffix == QLatin1String("png")) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      QFont font = p.font();
      font.setPixelSize(15);
      p.setFont(font);
      DrawSeriesPlots(p, QRect(QPoint(0, 0), size), a);
    }
    if (!image.save(&buffer, "PNG")) {
      reason = "the image could not be encoded";
      return false;
    }
  } else if (suffix == QLatin1String("svg")) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Scan-rate series"));
    QPainter p(&svg);
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    DrawSeriesPlots(p, QRect(QPoint(0, 0), size), a);
    p.end();
  } else {
    reason = "the plots are written as .png or .svg";
    return false;
  }
  return WriteFileSafely(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), reason);
}

bool WriteSeriesReportPdf(const std::string& path, const SeriesAnalysis& a, const QString& title, std::string& reason) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setTitle(title);
    QPainter p(&pdf);
    DrawSeriesReport(p, QRect(QPoint(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size()), a, title);
  }
  return WriteFileSafely(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), reason);
}

}  // namespace kavro
