// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportPage.h"

#include <QFile>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <cmath>
#include <cstdlib>

#include "analysis/AnalysisStretch.h"
#include "graph/ViewAxes.h"
#include "report/ReportFont.h"

namespace kavro {

namespace {

constexpr long double kNearestLimit = 1073741824.0L;  // 2^30

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// The first nearest(origin + k * step), k = 1, 2, ..., beyond `edge`. A
// step that does not move (an empty frame) leaves the anchor at the edge.
int AnchorBeyond(int origin, long double step, int edge) {
  if (!(step > 0)) return edge;
  long double k = std::floor((edge - origin) / step);
  if (k < 1) k = 1;
  for (int guard = 0; guard < 4 && Nearest(origin + k * step) <= edge; ++guard) k += 1;
  return Nearest(origin + k * step);
}

// The text block: one output line per CR LF, tabs to the next stop every
// ten average character widths, no wrapping; the painter clips.
void DrawTextBlock(QPainter& painter, const QString& text, const QRect& rect) {
  QFontMetrics fm = painter.fontMetrics();
  const int tabStop = std::max(1, 10 * fm.averageCharWidth());
  const int lineHeight = std::max(1, fm.height());
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = normalised.split(QLatin1Char('\n'));
  if (normalised.endsWith(QLatin1Char('\n'))) lines.removeLast();
  int y = rect.top();
  for (const QString& line : lines) {
    if (y > rect.bottom()) break;
    int x = rect.left();
    const QStringList pieces = line.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0) x = rect.left() + ((x - rect.left()) / tabStop + 1) * tabStop;
      if (!pieces[i].isEmpty()) {
        painter.drawText(QPoint(x, y + fm.ascent()), pieces[i]);
        x += fm.horizontalAdvance(pieces[i]);
      }
      if (x > rect.right()) break;
    }
    y += lineHeight;
  }
}

// The frequency curve's axis in the lower half: the frequency change at
// its bottom and at its top edge (swapped for a mass gain drawn upward),
// and whether its numbers are mass per area.
struct RightAxis {
  long double bottom = 0, top = 0;
  bool mass = false;
};
RightAxis RightAxisOf(const ReportInput& in) {
  const AxisScale& f = in.derived.frequencyAxis;
  const bool mass = in.crystal && in.crystal->showMass;
  if (mass && in.crystal->massUpward) return {f.max, f.min, true};
  return {f.min, f.max, mass};
}

// Mass per area in ng/cm2 of a frequency change in Hz.
long double MassShown(const CrystalSettings& crystal, long double frequencyChange) {
  return static_cast<long double>(crystal.MassPerArea(static_cast<double>(frequencyChange))) *
         kNanogramsPerSquareCentimetre;
}

// The numbers at the ticks of the lower half (potential along the bottom,
// current at the left edge, frequency change at the right), the potential's
// unit at the bottom right and a legend of the two curves at the top left,
// inside the frame; the legend's samples are polylines in the curves' pens.
void DrawAxisNumbers(QPainter& painter, const ReportGeometry& g, const ReportInput& in,
                     const QPen& currentPen, const QPen& frequencyPen) {
  const AxisScale& e = in.derived.potentialAxis;
  const AxisScale& i = in.derived.currentAxis;
  const AxisScale& f = in.derived.frequencyAxis;
  const int half = g.bottom - g.ymid;
  if (g.w <= 0 || half <= 0) return;
  painter.setClipping(false);  // every number lies inside the frame
  painter.setPen(QPen(Qt::black));
  const QFontMetrics fm(painter.font(), painter.device());
  const int fh = fm.height(), gap = std::max(fh / 4, 1);
  const std::vector<ReportNumber> numbers = ReportAxisNumbers(g, in, fh);
  for (const ReportNumber& number : numbers) {
    const QString text = QString::fromStdString(number.text);
    const int at = number.position;
    if (number.axis == ReportNumber::Axis::Potential) {
      painter.drawText(QRect(at - 4 * fh, g.bottom - g.ty - gap - fh, 8 * fh, fh), Qt::AlignHCenter | Qt::AlignBottom, text);
    } else {
      const QRect row(g.left + g.tx + gap, at - fh / 2, g.w - 2 * (g.tx + gap), fh);
      painter.drawText(row, (number.axis == ReportNumber::Axis::Current ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       text);
    }
  }
  const ShownUnit current = UnitFor(std::max(std::fabs(i.min), std::fabs(i.max)), "A");
  const ShownUnit frequency = UnitFor(std::max(std::fabs(f.min), std::fabs(f.max)), "Hz");
  const RightAxis right = RightAxisOf(in);
  QString potentialUnit = QString::fromStdString(e.unitText);
  if (in.crystal) potentialUnit += QString::fromStdString(VersusReference(*in.crystal));
  painter.drawText(QRect(g.left, g.bottom - g.ty - 2 * gap - 2 * fh, g.w - g.tx - gap, fh), Qt::AlignRight,
                   QStringLiteral("E / ") + potentialUnit);
  // Legend: a sample of each curve's pen and its axis.
  const int sample = 3 * fh, x = g.left + g.tx + 2 * gap + 4 * fh;
  const struct {
    const QPen& pen;
    QString text;
  } entries[] = {{currentPen, QStringLiteral("I / ") + QString::fromStdString(current.text)},
                 {frequencyPen, right.mass ? QStringLiteral("\u0394m / ng cm\u207b\u00b2")
                                : QString(in.derived.baseFrequency == 0 ? QStringLiteral("f / ") : QStringLiteral("\u0394f / ")) +
                                      QString::fromStdString(frequency.text)}};
  int y = g.ymid + g.ty + gap;
  for (const auto& entry : entries) {
    painter.setPen(entry.pen);
    painter.drawPolyline(QPolygon{QPoint(x, y + fh / 2), QPoint(x + sample, y + fh / 2)});
    painter.setPen(QPen(Qt::black));
    painter.drawText(QRect(x + sample + gap, y, 10 * fh, fh), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    y += fh;
  }
}

}  // namespace

int Nearest(long double v) {
  if (std::isnan(v)) return 0;
  if (v > kNearestLimit) v = kNearestLimit;
  if (v < -kNearestLimit) v = -kNearestLimit;
  long double whole = std::floor(v);
  long double fraction = v - whole;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  return static_cast<int>(whole);
}

std::vector<ReportNumber> ReportAxisNumbers(const ReportGeometry& g, const ReportInput& in, int fontHeight) {
  std::vector<ReportNumber> out;
  const AxisScale& e = in.derived.potentialAxis;
  const AxisScale& i = in.derived.currentAxis;
  const AxisScale& f = in.derived.frequencyAxis;
  const int half = g.bottom - g.ymid;
  if (g.w <= 0 || half <= 0) return out;
  const int fh = fontHeight;
  // The fraction of its axis a tick stands for: the ticks are laid a
  // tenth of the axis apart from the zero line (or from the right and the
  // bottom edge), so a tick is a whole number of those steps from there.
  // Taken from the drawn position, a number would carry the rounding of
  // the zero line and of the tick (up to 1.5 device units).
  auto fraction = [](int at, int origin, long double originFraction, long double step) {
    return originFraction + std::round((at - origin) / step) / 10;
  };
  auto along = [](long double low, long double high, long double fractionOfAxis) {
    return low + (high - low) * fractionOfAxis;
  };
  const long double e0 = g.x0 ? -e.min / (e.max - e.min) : 1;
  const long double i0 = g.y0 ? -i.min / (i.max - i.min) : 0;
  // The numbers of one axis as written: with its step's decimals, and more
  // where a number would stand more than a device unit's worth off its
  // tick (the frequency's ticks are the current's, and need not fall on
  // its own steps).
  auto texts = [](ReportNumber::Axis axis, const std::vector<std::pair<int, long double>>& ticks,
                  long double step, long double unit, std::vector<ReportNumber>& to) {
    std::vector<long double> shown;
    for (const auto& tick : ticks) shown.push_back(tick.second);
    const int decimals = DecimalsToShow(shown, DecimalsForStep(step), unit);
    for (const auto& [at, value] : ticks) to.push_back({axis, at, TickText(value, 1, decimals)});
  };
  std::vector<std::pair<int, long double>> potentials;
  for (int x : g.potentialTicks)
    if (x > g.left && x < g.right) potentials.push_back({x, along(e.min, e.max, fraction(x, g.x0.value_or(g.right), e0, g.sx)) / e.divisor});
  const long double eSpan = (e.max - e.min) / e.divisor;
  // The ticks are a tenth of each axis apart.
  texts(ReportNumber::Axis::Potential, potentials, eSpan / 10, eSpan / g.w, out);

  const ShownUnit current = UnitFor(std::max(std::fabs(i.min), std::fabs(i.max)), "A");
  const ShownUnit frequency = UnitFor(std::max(std::fabs(f.min), std::fabs(f.max)), "Hz");
  const RightAxis right = RightAxisOf(in);
  // Masses are those of the change from the frequency reference; without
  // one (no base frequency, no point) the mass axis has no numbers.
  const long double f0 = in.derived.baseFrequency;
  const bool massKnown = f0 != 0 || !in.points.empty();
  const long double massOffset = massKnown ? f0 - ReferenceFrequency(in.points, f0).frequency : 0;
  // A number on the right as written: ng/cm2, or the frequency over its
  // divisor.
  auto rightShown = [&](long double change) {
    return right.mass ? MassShown(*in.crystal, change + massOffset) : change / frequency.divisor;
  };
  std::vector<std::pair<int, long double>> currents, rights;
  for (int y : g.currentTicks) {
    if (y <= g.ymid + fh || y >= g.bottom - fh) continue;
    // Upwards from the bottom: rows count downwards.
    const long double up = fraction(-y, -g.y0.value_or(g.bottom), i0, g.sy);
    if (i.max != i.min) currents.push_back({y, along(i.min, i.max, up) / current.divisor});
    if (f.max != f.min && (massKnown || !right.mass)) rights.push_back({y, rightShown(along(right.bottom, right.top, up))});
  }
  const long double iSpan = (i.max - i.min) / current.divisor;
  texts(ReportNumber::Axis::Current, currents, iSpan / 10, iSpan / half, out);
  const long double fSpan = rightShown(right.top) - rightShown(right.bottom);
  texts(ReportNumber::Axis::RightHand, rights, fSpan / 10, fSpan / half, out);
  return out;
}

ReportGeometry ComputeReportGeometry(const PageSetup& page, int dpiX, int dpiY,
                                     const AxisScale& potential, const AxisScale& current) {
  ReportGeometry g;
  const long double ux = dpiX / 2.54L, uy = dpiY / 2.54L;
  g.left = Nearest(page.leftMargin * ux);
  g.right = Nearest((page.leftMargin + page.frameWidth) * ux);
  g.top = Nearest(page.topMargin * uy);
  g.bottom = Nearest((page.topMargin + page.frameHeight) * uy);
  g.w = g.right - g.left;
  g.h = g.bottom - g.top;
  g.ymid = (g.top + g.bottom) / 2;
  g.titleBottom = g.top + g.h / 12;
  g.textLeft = g.left + g.w / 24;
  g.textRight = g.right - g.w / 24;
  g.textTop = g.top + g.h / 10;
  g.tx = g.w / 160;
  g.ty = g.h / 240;
  g.sx = g.w / 10.0L;
  g.sy = g.h / 20.0L;

  g.ax = g.right;
  g.ay = g.bottom;
  const long double imin = current.min, imax = current.max;
  const long double emin = potential.min, emax = potential.max;
  if (imin * imax < 0) {
    g.y0 = g.bottom + Nearest(imin * 0.5L * g.h / (imax - imin));
    g.ay = AnchorBeyond(*g.y0, g.sy, g.bottom);
  }
  if (emin * emax < 0) {
    g.x0 = g.left - Nearest(emin * g.w / (emax - emin));
    g.ax = AnchorBeyond(*g.x0, g.sx, g.right);
  }
  for (int i = 1; i <= 10; ++i) {
    g.potentialTicks[i - 1] = g.ax - Nearest(i * g.sx);
    g.currentTicks[i - 1] = g.ay - Nearest(i * g.sy);
  }
  return g;
}

int ReportFontHeight(const LogFont& font, int dpiY) {
  return Nearest(dpiY * 0.01L * font.height);
}

std::string ReportText(const ReportInput& in) {
  const MethodParameters& p = in.parameters;
  const DerivedQuantities& d = in.derived;
  const std::string crlf = "\r\n";
  std::string file;
  if (!in.untitled) {
    std::size_t slash = in.fileName.find_last_of("/\\:");
    file = slash == std::string::npos ? in.fileName : in.fileName.substr(slash + 1);
  }
  std::string t;
  t += "File:  " + file + crlf;
  t += p.description.str() + crlf;
  t += crlf;
  t += "Number of electrodes: " + std::to_string(p.electrodes) + crlf;
  t += "SweepSpeed: " + p.sweepSpeedText.str() + crlf;
  t += "Number of cycles: " + std::to_string(p.cycles) + crlf;
  t += "Base frequency: " + p.baseFrequencyText.str() + crlf;
  t += "Potential axis: \t" + d.potentialAxisTexts[0].str() + " .. " +
       d.potentialAxisTexts[1].str() + crlf;
  t += "Current axis: \t" + p.currentMinText.str() + " .. " + p.currentMaxText.str() + crlf;
  t += "Frequency axis: \t" + p.frequencyMinText.str() + " .. " + p.frequencyMaxText.str() + crlf;
  return t;
}

void DrawReport(QPainter& painter, const ReportInput& in, ReportInk ink) {
  QPaintDevice* device = painter.device();
  const int dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
  const ReportGeometry g = ComputeReportGeometry(in.pageSetup, dpiX, dpiY,
                                                 in.derived.potentialAxis, in.derived.currentAxis);
  const QFont font =
      DeviceFontOfLogFont(in.pageSetup.reportFont, ReportFontHeight(in.pageSetup.reportFont, dpiY));
  // Pen widths are in the units of the 300-dpi printers the report was laid
  // out for: a unit is 0.085 mm on any device (4 device units of a 1200-dpi
  // PDF), where the coordinates are the device's own.
  const qreal unit = dpiX / 300.0;
  const QPen axisPen(Qt::black, kAxisPenUnits * unit, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  const bool monochrome = ink == ReportInk::Monochrome;
  const QColor frequencyColour = ink == ReportInk::Colour ? QColor(0, 0, 255) : QColor(Qt::black);
  const QColor currentColour = monochrome ? QColor(Qt::black) : QColorOfRgb(in.pageSetup.lineColour);
  const QPen frequencyPen(frequencyColour, kFrequencyPenUnits * unit, monochrome ? Qt::DashLine : Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin);
  const QPen currentPen(currentColour, kCurrentPenUnits * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(axisPen);
  painter.drawRect(QRect(g.left, g.top, g.w, g.h));
  painter.drawLine(g.left, g.titleBottom, g.right, g.titleBottom);
  painter.drawLine(g.right, g.ymid, g.left, g.ymid);
  if (g.y0) painter.drawLine(g.left, *g.y0, g.right, *g.y0);
  if (g.x0) painter.drawLine(*g.x0, g.bottom, *g.x0, g.ymid);
  for (int x : g.potentialTicks) {
    painter.drawLine(x, g.ymid, x, g.ymid + g.ty);
    painter.drawLine(x, g.bottom, x, g.bottom - g.ty);
    if (g.y0) painter.drawLine(x, *g.y0 - g.ty, x, *g.y0 + g.ty);
  }
  for (int y : g.currentTicks) {
    painter.drawLine(g.left, y, g.left + g.tx, y);
    painter.drawLine(g.right, y, g.right - g.tx, y);
    if (g.x0) painter.drawLine(*g.x0 - g.tx, y, *g.x0 + g.tx, y);
  }

  painter.setFont(font);
  painter.setPen(QPen(Qt::black));
  painter.drawText(QRect(QPoint(g.left, g.top), QPoint(g.right - 1, g.titleBottom - 1)),
                   Qt::AlignCenter | Qt::TextSingleLine,
                   in.title.empty() ? QStringLiteral("Kavro") : QString::fromStdString(in.title));
  const QRect textRect(QPoint(g.textLeft, g.textTop), QPoint(g.textRight - 1, g.ymid - 1));
  painter.setClipRect(textRect);
  DrawTextBlock(painter, Latin1(ReportText(in)), textRect);

  painter.setClipRect(QRect(g.left, g.ymid, g.w, g.bottom - g.ymid));
  const AxisScale& e = in.derived.potentialAxis;
  const AxisScale& i = in.derived.currentAxis;
  const AxisScale& f = in.derived.frequencyAxis;
  const bool drawCurrent = i.max != i.min, drawFrequency = f.max != f.min;
  if (e.max != e.min && (drawCurrent || drawFrequency)) {
    const long double kx = g.w / (e.max - e.min);
    const long double kI = drawCurrent ? 0.5L * g.h / (i.max - i.min) : 0;
    const RightAxis right = RightAxisOf(in);
    const long double kF = drawFrequency ? 0.5L * g.h / (right.top - right.bottom) : 0;
    const long double f0 = in.derived.baseFrequency;
    QPoint lastI, lastF;
    bool first = true;
    for (const MeasurePoint& pt : in.points) {
      const int x = g.left + Nearest((pt.potential - e.min) * kx);
      const QPoint nowI(x, g.bottom - Nearest((pt.current - i.min) * kI));
      const QPoint nowF(x, g.bottom - Nearest((pt.frequency - f0 - right.bottom) * kF));
      if (!first) {
        if (drawCurrent) {
          painter.setPen(currentPen);
          painter.drawLine(lastI, nowI);
        }
        if (drawFrequency) {
          painter.setPen(frequencyPen);
          painter.drawLine(lastF, nowF);
        }
      }
      first = false;
      lastI = nowI;
      lastF = nowF;
    }
  }
  DrawAxisNumbers(painter, g, in, currentPen, frequencyPen);
  painter.restore();
}

bool WriteReportPdf(const std::string& path, const ReportInput& in, std::string& reason) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    reason = file.errorString().toStdString();
    return false;
  }
  {
    QPdfWriter pdf(&file);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Point));
    pdf.setResolution(1200);
    pdf.setTitle(QStringLiteral("Kavro"));
    QPainter painter;
    if (!painter.begin(&pdf)) {
      reason = "the page cannot be drawn";
      return false;
    }
    // A PDF is read on a screen: the colour printer's inks.
    DrawReport(painter, in, ReportInk::Colour);
    painter.end();
  }
  // The writer does not say whether its bytes reached the file: the file
  // keeps the error of a write that failed, and of the last flush.
  bool written = file.error() == QFileDevice::NoError && file.flush();
  if (written) {
    file.close();
    written = file.error() == QFileDevice::NoError;
  }
  if (!written) reason = file.errorString().toStdString();
  return written;
}

}  // namespace kavro
