// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/Graph.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "data/Readouts.h"
#include "analysis/Analysis.h"
#include "analysis/EqcmAnalysis.h"
#include "graph/Drawing.h"
#include "graph/ViewAxes.h"
#include "data/QuantityParser.h"
#include "data/SafeFile.h"
#include "resources/StatusField.h"

namespace kavro {

namespace {

QRect ClientRect(const PlotRect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int16_t Narrow16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// Half-sizes of the cursor crosses and the marker cross.
constexpr int kCurrentCross = 10;
constexpr int kFrequencyCross = 6;

void Cross(QPainter& p, int x, int y, int half) {
  Line(p, x - half, y, x + half, y);
  Line(p, x, y + half, x, y - half);
}

// `text` in the painter's pen on `fill`, its cell (advance by the font's
// height) placed in `box` by `align` and clipped to it. Returns the cell.
QRect DrawText(QPainter& p, const QRect& box, const QString& text, Qt::Alignment align,
               const QColor& fill) {
  const QFontMetrics fm(p.font());
  const int w = fm.horizontalAdvance(text), h = fm.height();
  const int x = align.testFlag(Qt::AlignRight)     ? box.right() + 1 - w
                : align.testFlag(Qt::AlignHCenter) ? box.left() + (box.width() - w) / 2
                                                   : box.left();
  const int y = align.testFlag(Qt::AlignVCenter) ? box.top() + (box.height() - h) / 2 : box.top();
  const QRect cell(x, y, w, h);
  p.setClipRect(box);
  p.fillRect(cell & box, fill);
  p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  p.setClipping(false);
  return cell;
}

// A number's value at each grid line of one axis and at its two ends
// (and at the anchor, when it is a zero line inside), sorted by pixel: the
// anchor's value plus the line's steps of span / n.
struct TickValue {
  int32_t position;
  long double value;
};
std::vector<TickValue> TickValues(int lowPixel, int highPixel, long double lowValue,
                                  long double highValue, int32_t anchor, long double anchorValue,
                                  bool anchorLabelled, int n) {
  std::vector<TickValue> out{{lowPixel, lowValue}, {highPixel, highValue}};
  if (anchorLabelled && lowPixel < anchor && anchor < highPixel) out.push_back({anchor, anchorValue});
  const long double step = n > 0 ? (highValue - lowValue) / n : 0;
  for (const GridLine& line : GridLines(lowPixel, highPixel, anchor, n))
    out.push_back({line.position, anchorValue + line.step * step});
  std::sort(out.begin(), out.end(), [](const TickValue& a, const TickValue& b) { return a.position < b.position; });
  return out;
}

// "uA" as the method's texts spell it, "µA" as a title does.
QString UnitText(const std::string& unit) {
  QString text = QString::fromStdString(unit);
  if (text.startsWith('u')) text[0] = QChar(0x00B5);
  return text;
}

}  // namespace

QRgb SeriesColour(int k) {
  static constexpr QRgb kPalette[8] = {
      qRgb(0, 114, 178),   qRgb(213, 94, 0),   qRgb(0, 158, 115), qRgb(204, 121, 167),
      qRgb(230, 159, 0),   qRgb(86, 180, 233), qRgb(0, 0, 0),     qRgb(240, 228, 66)};
  return kPalette[((k % 8) + 8) % 8];
}

QRgb FileColour(std::size_t k) {
  if (k == 0) return qRgb(0, 0, 0);
  // The palette without its black (index 6), then grey.
  static constexpr int kOrder[] = {0, 1, 2, 3, 4, 5, 7};
  if (k <= std::size(kOrder)) return SeriesColour(kOrder[k - 1]);
  return qRgb(128, 128, 128);
}

Qt::PenStyle PenStyleOf(int16_t markStyle) {
  switch (markStyle) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

QColor ColourOf(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

Rgb RgbOf(const QColor& c) {
  return Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
             static_cast<uint8_t>(c.blue()), 0};
}

Graph::Graph(GraphSources sources, GraphHost& host)
    : src_(sources), host_(host), labelFont_(QGuiApplication::font()) {
  CreateTracePen();
}

void Graph::CreateTracePen() {
  tracePen_ = ColourOf(src_.displaySettings->graphSettings.traceColour).rgb();
  drawCurrent_ = tracePen_;
}

const MethodParameters& Graph::Measured() const {
  if (src_.measuredWith && *src_.measuredWith) return **src_.measuredWith;
  return *src_.parameters;
}

long double Graph::MeasuredTimePerPoint() const {
  const MethodParameters& m = Measured();
  if (&m == src_.parameters) return TimePerPoint(m.potentialStep, src_.derived->sweepSpeed);
  long double speed = 0;
  if (!ParseSweepSpeed(m.sweepSpeedText.str(), speed)) speed = 0;
  return TimePerPoint(m.potentialStep, speed);
}

bool Graph::CycleColoured() const {
  // Compared files are told apart by their colours instead.
  if (!src_.view || !src_.view->cycleColours || HasOverlays()) return false;
  if (Measured().cycles > 1) return true;
  const PointCollection& points = *src_.points;
  for (std::size_t k = 1; k < points.size(); ++k)
    if (points[k].cycle != points[0].cycle) return true;
  return false;
}

void Graph::Resize(int clientWidth, int clientHeight) {
  QSize size(std::max(clientWidth, 1), std::max(clientHeight, 1));
  const QSize device(static_cast<int>(std::ceil(size.width() * ratio_)),
                     static_cast<int>(std::ceil(size.height() * ratio_)));
  if (clientSize_ == size && image_.size() == device && image_.devicePixelRatio() == ratio_) return;
  clientSize_ = size;
  // A fresh client area shows the window colour until the frame is drawn.
  image_ = QImage(device, QImage::Format_RGB32);
  image_.setDevicePixelRatio(ratio_);
  image_.fill(QGuiApplication::palette().color(QPalette::Base));
  MarkDirty(ClientArea());
}

bool Graph::SetDevicePixelRatio(qreal ratio) {
  if (!(ratio > 0) || ratio == ratio_) return false;
  ratio_ = ratio;
  Resize(clientSize_.width(), clientSize_.height());
  return true;
}

void Graph::SetUp(int clientWidth, int clientHeight) {
  Resize(clientWidth, clientHeight);
  plotRect_ = PlotRectAtSetUp(clientWidth, clientHeight);
}

void Graph::OnSize(int clientWidth, int clientHeight) {
  Resize(clientWidth, clientHeight);
  plotRect_ = PlotRectOnSize(clientWidth, clientHeight);
}

PlotTransform Graph::Transform() const { return PlotTransform{plotRect_, ShownAxes(), scales_}; }

AxisLimits Graph::ShownAxes() const {
  if (zoom_) return Oriented(*zoom_);
  const DerivedQuantities& d = *src_.derived;
  return Oriented(AxisLimits::Of(d.potentialAxis, d.currentAxis, d.frequencyAxis));
}

AxisLimits Graph::Oriented(AxisLimits a) const {
  if (MassUpward()) std::swap(a.fmin, a.fmax);
  return a;
}

namespace {

// The smallest widths Fit gives an axis whose points all share one value.
constexpr long double kFitMinimumPotential = 1e-3L;  // V
constexpr long double kFitMinimumCurrent = 1e-9L;    // A
constexpr long double kFitMinimumFrequency = 1;      // Hz

}  // namespace

bool Graph::ZoomAbout(int x, int y, long double potentialFactor, long double currentFactor) {
  const PlotRect& r = plotRect_;
  AxisLimits a = ShownAxes();
  AxisRange e{a.emin, a.emax}, i{a.imin, a.imax}, f{a.fmin, a.fmax};
  // Every axis changes or none: a refused zoom leaves the picture alone.
  AxisRange e2 = e, i2 = i, f2 = f;
  if (potentialFactor != 1 && !ZoomRange(e2, ValueAtPixel(e, r.left, r.right, x), potentialFactor))
    return false;
  if (currentFactor != 1 && (!ZoomRange(i2, ValueAtPixel(i, r.bottom, r.top, y), currentFactor) ||
                             !ZoomRange(f2, ValueAtPixel(f, r.bottom, r.top, y), currentFactor)))
    return false;
  if (e2 == e && i2 == i) return false;
  if (!zoom_) frequencyOffset_ = 0;
  zoom_ = Oriented(AxisLimits{e2.low, e2.high, i2.low, i2.high, f2.low, f2.high});
  return true;
}

bool Graph::ZoomTo(const QRect& rect) {
  const PlotRect& r = plotRect_;
  const QRect& n = rect;
  if (n.width() < 2 || n.height() < 2) return false;
  const AxisLimits a = ShownAxes();
  const AxisRange e{a.emin, a.emax}, i{a.imin, a.imax}, f{a.fmin, a.fmax};
  // Left and bottom of the rectangle become the low ends.
  const AxisLimits z{ValueAtPixel(e, r.left, r.right, n.left()), ValueAtPixel(e, r.left, r.right, n.right()),
                     ValueAtPixel(i, r.bottom, r.top, n.bottom()), ValueAtPixel(i, r.bottom, r.top, n.top()),
                     ValueAtPixel(f, r.bottom, r.top, n.bottom()), ValueAtPixel(f, r.bottom, r.top, n.top())};
  if (z.emin == z.emax || z.imin == z.imax || z.fmin == z.fmax) return false;
  if (!zoom_) frequencyOffset_ = 0;
  zoom_ = Oriented(z);
  return true;
}

bool Graph::Pan(int dx, int dy) {
  const PlotRect& r = plotRect_;
  if ((dx == 0 && dy == 0) || r.right == r.left || r.bottom == r.top) return false;
  AxisLimits a = ShownAxes();
  const long double de = (a.emax - a.emin) * dx / (r.right - r.left);
  const long double di = (a.imax - a.imin) * dy / (r.bottom - r.top);
  const long double df = (a.fmax - a.fmin) * dy / (r.bottom - r.top);
  a = {a.emin - de, a.emax - de, a.imin + di, a.imax + di, a.fmin + df, a.fmax + df};
  if (!zoom_) frequencyOffset_ = 0;
  zoom_ = Oriented(a);
  return true;
}

bool Graph::FitToData(bool potentialToo) {
  const long double f0 = src_.derived->baseFrequency;
  const long double reference = ReferenceFrequency(*src_.points, f0).frequency;
  // Every point shown: the measurement's and the overlays', each file's
  // frequency change from its own reference.
  bool any = false;
  long double elo = 0, ehi = 0, ilo = 0, ihi = 0, flo = 0, fhi = 0;
  auto take = [&](const PointCollection& points, long double from) {
    for (std::size_t k = 0; k < points.size(); ++k) {
      const MeasurePoint& p = points[k];
      const long double df = p.frequency - from;
      if (!any) {
        elo = ehi = p.potential;
        ilo = ihi = p.current;
        flo = fhi = df;
        any = true;
      }
      elo = std::min<long double>(elo, p.potential);
      ehi = std::max<long double>(ehi, p.potential);
      ilo = std::min<long double>(ilo, p.current);
      ihi = std::max<long double>(ihi, p.current);
      flo = std::min(flo, df);
      fhi = std::max(fhi, df);
    }
  };
  take(*src_.points, reference);
  if (HasOverlays())
    for (const Overlay& o : *src_.overlays) take(o.points, ReferenceFrequency(o.points, o.baseFrequency).frequency);
  if (!any) return false;
  const int n = std::max<int>(src_.displaySettings->graphSettings.partitionCount, 1);
  AxisLimits a = ShownAxes();
  if (potentialToo) {
    const AxisRange e = FitRange(elo, ehi, kFitMinimumPotential, n, a.emin > a.emax);
    a.emin = e.low;
    a.emax = e.high;
  }
  const AxisRange i = FitRange(ilo, ihi, kFitMinimumCurrent, n, a.imin > a.imax);
  const AxisRange f = FitRange(flo, fhi, kFitMinimumFrequency, n, a.fmin > a.fmax);
  // The trace is drawn at F - F0; its axis is held so, and its values are
  // shown from the reference.
  const long double offset = f0 - reference;
  a.imin = i.low;
  a.imax = i.high;
  a.fmin = f.low - offset;
  a.fmax = f.high - offset;
  zoom_ = Oriented(a);
  frequencyOffset_ = offset;
  return true;
}

bool Graph::ResetView() {
  if (!zoom_) return false;
  zoom_.reset();
  frequencyOffset_ = 0;
  return true;
}

void Graph::DrawGraphFrame() {
  const GraphSettings& g = src_.displaySettings->graphSettings;
  scales_ = ComputeScales(plotRect_, ShownAxes());
  PlotTransform t = Transform();
  const PlotRect& r = plotRect_;

  QColor background = ColourOf(g.backgroundColour);
  QColor mark = ColourOf(g.markColour);
  const QPalette& system = QGuiApplication::palette();

  // Rectangles and lines straight into the pixels; no clipping but the
  // client area's own edges.
  RasterCanvas dc(image_, ClientArea());
  const QRgb black = qRgb(0, 0, 0);
  if (toolbarStrip_)
    dc.Rectangle(480, 22, 1300, 47, black, system.color(QPalette::Button).rgb());  // the rest of the toolbar row
  dc.Rectangle(r.left, r.top, r.right, r.bottom, black, background.rgb());

  int32_t xZero = t.XZero();
  if (r.left < xZero && xZero < r.right)
    dc.StraightLine(xZero, r.top, xZero, r.bottom, mark.rgb(), Qt::SolidLine, background.rgb());
  int32_t yZero = t.YZero();
  if (r.top < yZero && yZero < r.bottom)
    dc.StraightLine(r.left, yZero, r.right, yZero, mark.rgb(), Qt::SolidLine, background.rgb());

  // The gaps of a dotted or dashed grid line show the plot background.
  Qt::PenStyle gridStyle = PenStyleOf(g.markStyle);
  if (gridStyle != Qt::NoPen) {
    for (int32_t x : GridColumns(t, g.partitionCount))
      dc.StraightLine(x, r.top, x, r.bottom, mark.rgb(), gridStyle, background.rgb());
    for (int32_t y : GridRows(t, g.partitionCount))
      dc.StraightLine(r.left, y, r.right, y, mark.rgb(), gridStyle, background.rgb());
  }

  QPainter p(&image_);
  BeginLabels(p);
  if (Numbers()) {
    DrawTickLabels(p, t);
    for (LabelText& label : labels_) label.text.clear();
  } else {
    // Labels: the padding blanks on the opaque background wipe out the
    // rest of a longer label drawn before.
    const std::array<QString, 6> ends = EndLabels();
    DrawLabel(p, 0, QRect(r.left, r.bottom, 60, 20), ends[0], false);
    DrawLabel(p, 1, QRect(r.right - 60, r.bottom, 60, 20), ends[1], true);
    DrawLabel(p, 2, QRect(0, r.bottom - 10, r.left - 2, 20), ends[2], true);
    DrawLabel(p, 3, QRect(0, r.top - 10, r.left - 2, 20), ends[3], true);
    DrawLabel(p, 4, QRect(r.right + 2, r.top - 10, 94, 20), ends[4], false);
    DrawLabel(p, 5, QRect(r.right + 2, r.bottom - 10, 94, 20), ends[5], false);
  }
  p.end();
  MarkDirty(ClientArea());

  for (int field = Id(StatusField::Potential); field <= Id(StatusField::Point); ++field) host_.SetStatus(field, QString());
  cursor_.cursorX = cursor_.cursorCurrentY = -1;
  cursor_.markerX = cursor_.markerY = -1;
  cursor_.cursorShown = cursor_.markerShown = false;
  cursor_.fitShown = false;
}

void Graph::BeginLabels(QPainter& p) {
  p.setFont(labelFont_);
  p.setPen(Qt::black);
  ticks_.clear();
  titles_ = {};
  legend_.clear();
}

void Graph::DrawTickLabels(QPainter& p, const PlotTransform& t) {
  const PlotRect& r = plotRect_;
  const AxisLimits& a = t.axes;
  const QColor window = QGuiApplication::palette().color(QPalette::Base);
  const int n = src_.displaySettings->graphSettings.partitionCount;
  const int w = clientSize_.width(), h = clientSize_.height();
  // The margins are wiped first: no number of an earlier drawing lingers.
  p.fillRect(QRect(0, r.top - 10, r.left, r.bottom - r.top + 20), window);
  p.fillRect(QRect(r.right, r.top - 10, std::max(w - r.right, 0), r.bottom - r.top + 20), window);
  p.fillRect(QRect(0, r.bottom, w, std::max(h - r.bottom, 0)), window);

  const AxisScale& e = src_.derived->potentialAxis;
  const ShownUnit current = UnitFor(std::max(std::fabs(a.imin), std::fabs(a.imax)), "A");
  const long double off = ShownFrequencyOffset();
  const ShownUnit frequency =
      UnitFor(std::max(std::fabs(a.fmin + off), std::fabs(a.fmax + off)), "Hz");
  const bool mass = ShowsMass();
  // A mass is that of the change from the frequency reference; without
  // one (no base frequency, no point yet) the mass axis has no numbers.
  const std::optional<long double> rightOffset = mass ? MassOffset() : std::optional<long double>(off);
  // Mass per area (ng/cm2) of a frequency change.
  auto massOf = [this](long double fdiff) {
    return static_cast<long double>(src_.crystal->MassPerArea(static_cast<double>(fdiff))) *
           kNanogramsPerSquareCentimetre;
  };
  // A number as written: base units over the divisor, a mass in ng/cm2.
  auto shownNumber = [&](TickAxis axis, long double value) {
    return axis == TickAxis::Potential ? value / e.divisor
           : axis == TickAxis::Current ? value / current.divisor
           : mass                      ? massOf(value)
                                       : value / frequency.divisor;
  };
  const int nn = std::max(n, 1);
  const int width = std::max(r.right - r.left, 1), height = std::max(r.bottom - r.top, 1);
  // The decimals of an axis: its step's, and more where a number would
  // stand more than a pixel's worth off its line.
  auto decimals = [&](TickAxis axis, const std::vector<TickValue>& values, long double low, long double high,
                      int pixels) {
    std::vector<long double> shown;
    for (const TickValue& v : values) shown.push_back(shownNumber(axis, v.value));
    const long double span = shownNumber(axis, high) - shownNumber(axis, low);
    return DecimalsToShow(shown, DecimalsForStep(span / nn), span / pixels);
  };

  // Potential: under the plot, centred on its column but kept between the
  // plot's edges, clear of the current's and the right-hand axis's end
  // numbers beside the bottom corners; one that would touch the number
  // before it is left out.
  const int32_t column = ColumnAnchor(t);
  const bool columnZero = column == t.XZero();
  const std::vector<TickValue> potentials =
      TickValues(r.left, r.right, a.emin, a.emax, column, columnZero ? 0 : a.emin, columnZero, n);
  const int eDecimals = decimals(TickAxis::Potential, potentials, a.emin, a.emax, width);
  int lastRight = std::numeric_limits<int>::min();
  for (const TickValue& v : potentials) {
    const QString text = QString::fromStdString(TickText(v.value, e.divisor, eDecimals));
    const int textWidth = QFontMetrics(p.font()).horizontalAdvance(text);
    const int left = std::clamp(v.position - textWidth / 2, int{r.left}, std::max(r.right - textWidth, int{r.left}));
    if (left <= lastRight + 4) continue;
    const QRect cell = DrawText(p, QRect(left, r.bottom + 1, textWidth, 20), text, Qt::AlignLeft, window);
    lastRight = left + textWidth;
    ticks_.push_back({TickAxis::Potential, v.position, text, cell});
  }
  // Current to the left, right-hand axis to the right, each number on its
  // row. Rows run downwards from the top (the high end); the right-hand
  // axis shares the current's rows, so its number at 0 A's row is its
  // value there.
  const int32_t row = RowAnchor(t);
  const bool rowZero = row == t.YZero();
  const long double fraction = rowZero && a.imax != a.imin ? (a.imax - 0) / (a.imax - a.imin) : 0;
  const int textHeight = QFontMetrics(p.font()).height();
  for (TickAxis axis : {TickAxis::Current, TickAxis::RightHand}) {
    const bool isCurrent = axis == TickAxis::Current;
    if (!isCurrent && !rightOffset) continue;
    const long double top = isCurrent ? a.imax : a.fmax + *rightOffset;
    const long double bottom = isCurrent ? a.imin : a.fmin + *rightOffset;
    const long double anchor = isCurrent ? (rowZero ? 0 : a.imax) : top + (bottom - top) * fraction;
    const std::vector<TickValue> values = TickValues(r.top, r.bottom, top, bottom, row, anchor, rowZero, n);
    const int places = decimals(axis, values, bottom, top, height);
    int lastBottom = std::numeric_limits<int>::min();
    for (const TickValue& v : values) {
      const int y = v.position - textHeight / 2;
      if (y <= lastBottom) continue;
      const QString text = QString::fromStdString(
          isCurrent ? TickText(v.value, current.divisor, places)
          : mass    ? TickText(massOf(v.value), 1, places)
                    : TickText(v.value, frequency.divisor, places));
      const QRect box = isCurrent ? QRect(0, y, r.left - 2, textHeight) : QRect(r.right + 2, y, 94, textHeight);
      const QRect cell = DrawText(p, box, text, isCurrent ? Qt::AlignRight : Qt::AlignLeft, window);
      lastBottom = y + textHeight;
      ticks_.push_back({axis, v.position, text, cell & box});
    }
  }
  const bool absolute = FrequencyItself();
  titles_ = {QStringLiteral("E / ") + UnitText(e.unitText) +
                 (src_.crystal ? QString::fromStdString(VersusReference(*src_.crystal)) : QString()),
             QStringLiteral("I / ") + QString::fromStdString(current.text),
             mass       ? QStringLiteral("\u0394m / ng cm\u207b\u00b2")
             : absolute ? QStringLiteral("f / ") + QString::fromStdString(frequency.text)
                        : QStringLiteral("\u0394f / ") + QString::fromStdString(frequency.text)};
}

std::vector<LegendEntry> Graph::LegendEntries() const {
  const QString right = ShowsMass()        ? QStringLiteral("\u0394m")
                        : FrequencyItself() ? QStringLiteral("f")
                                            : QStringLiteral("\u0394f");
  const QString key = QStringLiteral("I solid, %1 dashed").arg(right);
  if (HasOverlays()) {
    const QString own = src_.measurementName && !src_.measurementName->empty()
                            ? QString::fromStdString(*src_.measurementName)
                            : QStringLiteral("Measurement");
    std::vector<LegendEntry> out{{own, FileColour(0), true}};
    for (std::size_t j = 0; j < src_.overlays->size(); ++j)
      out.push_back({QString::fromStdString((*src_.overlays)[j].name), FileColour(j + 1), true});
    out.push_back({key, qRgb(0, 0, 0), false});
    return out;
  }
  if (!CycleColoured())
    return {{QStringLiteral("I"), tracePen_, false}, {right, frequencyPen_, false}};
  // Each cycle measured (the method's count while a run has few yet), at
  // most 12 lines; the key of the two line kinds last.
  std::vector<LegendEntry> out;
  int highest = Measured().cycles;
  for (std::size_t k = 0; k < src_.points->size(); ++k) highest = std::max<int>(highest, (*src_.points)[k].cycle);
  constexpr int kMostCycles = 12;
  for (int c = 1; c <= std::min(highest, kMostCycles); ++c)
    out.push_back({QStringLiteral("Cycle %1").arg(c), SeriesColour(c - 1), true});
  if (highest > kMostCycles)
    out.push_back({QStringLiteral("Cycles %1 to %2").arg(kMostCycles + 1).arg(highest), SeriesColour(kMostCycles), true});
  out.push_back({key, qRgb(0, 0, 0), false});
  return out;
}

void Graph::DrawAnnotations() {
  if (!Numbers() && !(src_.view && src_.view->legend)) return;
  QPainter p(&image_);
  DrawAnnotations(p);
}

void Graph::DrawAnnotations(QPainter& p) {
  if (!Numbers() && !(src_.view && src_.view->legend)) return;
  const PlotRect& r = plotRect_;
  const GraphSettings& g = src_.displaySettings->graphSettings;
  const QColor background = ColourOf(g.backgroundColour);
  p.setFont(labelFont_);
  p.setPen(Qt::black);
  const QRect inside(r.left + 3, r.top + 2, std::max(r.right - r.left - 6, 0), std::max(r.bottom - r.top - 4, 0));
  const int height = QFontMetrics(labelFont_).height();
  int legendTop = inside.top();
  if (Numbers()) {
    // The current's unit over its axis at the top left, the right-hand
    // axis's at the top right, the potential's at the bottom right.
    DrawText(p, inside, titles_[1], Qt::AlignLeft, background);
    DrawText(p, inside, titles_[2], Qt::AlignRight, background);
    DrawText(p, QRect(inside.left(), inside.bottom() + 1 - height, inside.width(), height), titles_[0],
             Qt::AlignRight, background);
    legendTop += height + 2;
  }
  if (!src_.view || !src_.view->legend) return;
  legend_ = LegendEntries();
  // A box at the top right: per line a sample (solid, and dashed for the
  // frequency when both are shown) and its text.
  constexpr int kSample = 28, kGap = 4, kPad = 3;
  const QFontMetrics fm(labelFont_);
  int textWidth = 0;
  for (const LegendEntry& e : legend_) textWidth = std::max(textWidth, fm.horizontalAdvance(e.text));
  const int boxWidth = kPad + kSample + kGap + textWidth + kPad;
  const int boxHeight = kPad + static_cast<int>(legend_.size()) * height + kPad;
  const QRect box(inside.right() + 1 - boxWidth, legendTop, boxWidth, boxHeight);
  p.setClipRect(inside);
  p.fillRect(box, background);
  p.setPen(ThinPen(ColourOf(g.markColour)));
  p.setBrush(Qt::NoBrush);
  Rectangle(p, box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  for (std::size_t k = 0; k < legend_.size(); ++k) {
    const LegendEntry& e = legend_[k];
    const int y = box.top() + kPad + static_cast<int>(k) * height;
    const int mid = y + height / 2;
    const int x = box.left() + kPad;
    p.setPen(ThinPen(QColor(e.colour)));
    if (e.bothLines) {
      Line(p, x, mid, x + kSample / 2 - 2, mid);
      p.setPen(ThinPen(QColor(e.colour), Qt::DashLine));
      Line(p, x + kSample / 2 + 1, mid, x + kSample, mid);
    } else {
      Line(p, x, mid, x + kSample, mid);
    }
    p.setPen(Qt::black);
    p.drawText(QRect(x + kSample + kGap, y, textWidth, height), Qt::AlignLeft | Qt::AlignTop, e.text);
  }
  p.setClipping(false);
}

std::array<QString, 6> Graph::EndLabels() const {
  const DerivedQuantities& d = *src_.derived;
  const MethodParameters& m = *src_.parameters;
  const QString blanks13(13, ' ');
  const QString blanks14(14, ' ');
  auto text = [](const ParamText& t) { return QString::fromLatin1(t.str()); };
  // The method's texts stand only where frequency is shown, at its own
  // ends; a mass label is the mass at the end as drawn.
  const AxisLimits a = ShownAxes();
  if (!zoom_)
    return {text(d.potentialAxisTexts[0]) + blanks14, blanks13 + text(d.potentialAxisTexts[1]),
            blanks13 + text(m.currentMinText), blanks13 + text(m.currentMaxText),
            FrequencyLabel(a.fmax, text(m.frequencyMaxText)) + blanks13,
            FrequencyLabel(a.fmin, text(m.frequencyMinText)) + blanks13};
  // The view's ends, the low one as a number and the high one with its
  // unit, as the method's texts are written.
  const int n = src_.displaySettings->graphSettings.partitionCount;
  auto end = [n](long double value, long double span, long double divisor) {
    return QString::fromStdString(TickText(value, divisor, DecimalsForStep(ReadableStep(span, n) / divisor)));
  };
  const long double eSpan = a.emax - a.emin;
  const AxisScale& e = d.potentialAxis;
  const ShownUnit i = UnitFor(std::max(std::fabs(a.imin), std::fabs(a.imax)), "A");
  const long double off = frequencyOffset_;
  const ShownUnit f = UnitFor(std::max(std::fabs(a.fmin + off), std::fabs(a.fmax + off)), "Hz");
  auto unit = [](const std::string& u) { return " " + QString::fromStdString(u); };
  return {end(a.emin, eSpan, e.divisor) + blanks14,
          blanks13 + end(a.emax, eSpan, e.divisor) + unit(e.unitText),
          blanks13 + end(a.imin, a.imax - a.imin, i.divisor),
          blanks13 + end(a.imax, a.imax - a.imin, i.divisor) + unit(i.text),
          FrequencyLabel(a.fmax, end(a.fmax + off, a.fmax - a.fmin, f.divisor) + unit(f.text)) + blanks13,
          FrequencyLabel(a.fmin, end(a.fmin + off, a.fmax - a.fmin, f.divisor)) + blanks13};
}

QString Graph::FrequencyLabel(long double fdiff, const QString& frequencyText) const {
  if (!ShowsMass()) return frequencyText;
  const std::optional<long double> offset = MassOffset();
  return offset ? QString::fromStdString(MassReadOut(fdiff + *offset, *src_.crystal)) : QString();
}

std::optional<long double> Graph::MassOffset() const {
  const long double f0 = src_.derived->baseFrequency;
  if (f0 == 0 && src_.points->empty()) return std::nullopt;
  return f0 - ReferenceFrequency(*src_.points, f0).frequency;
}

// One text-drawing call: the text's cell (its advance by the font's
// height) filled with the window colour and the text in black over it,
// both clipped to the label's rectangle. The laid-out text is kept per
// label and made again only when the text or the font changes.
void Graph::DrawLabel(QPainter& p, int slot, const QRect& box, const QString& text, bool alignRight) {
  if (box.width() <= 0 || box.height() <= 0) return;
  LabelText& label = labels_[slot];
  if (label.text != text || label.font != labelFont_ || label.layout.text().isNull()) {
    label.text = text;
    label.font = labelFont_;
    label.layout = QStaticText(text);
    label.layout.setTextFormat(Qt::PlainText);
    label.layout.prepare(QTransform(), labelFont_);
    QFontMetrics fm(labelFont_);
    label.width = fm.horizontalAdvance(text);
    label.height = fm.height();
  }
  int x = alignRight ? box.right() + 1 - label.width : box.left();
  QRect cell(x, box.top(), label.width, label.height);
  p.setClipRect(box);
  p.fillRect(cell & box, QGuiApplication::palette().color(QPalette::Base));
  p.drawStaticText(QPoint(x, box.top()), label.layout);
}

void Graph::PlotPoint(long double e, long double i, long double fdiff, RasterCanvas& dc) {
  const PlotTransform t = Transform();
  PlotPixel({t.X(e), t.CurrentY(i), t.FrequencyY(fdiff)}, dc);
}

void Graph::PlotPixel(const PixelPoint& p, RasterCanvas& dc) {
  if (firstPoint_) {
    firstPoint_ = false;
  } else {
    dc.SetColour(drawCurrent_);
    dc.Line(prevX_, prevCurrentY_, p.x, p.currentY);
    dc.SetColour(drawFrequency_);
    dc.SetDash(dashFrequency_ ? &dashPhase_ : nullptr);
    dc.Line(prevX_, prevFrequencyY_, p.x, p.frequencyY);
    dc.SetDash(nullptr);
  }
  prevX_ = p.x;
  prevCurrentY_ = p.currentY;
  prevFrequencyY_ = p.frequencyY;
}

void Graph::Paint() {
  firstPoint_ = true;
  dashPhase_ = 0;
  DrawGraphFrame();
  RasterCanvas dc(image_, ClientRect(plotRect_));
  PlotOverlays(dc);
  PlotPoints(0, src_.points->size(), dc);
  firstPoint_ = true;
  if (CurrentBackground()) {
    QPainter p(&image_);
    DrawBackgroundStretch(p, Transform());
  }
  DrawAnnotations();
}

long double Graph::OverlayShift(const Overlay& o) const {
  const long double f0 = src_.derived->baseFrequency;
  return ReferenceFrequency(o.points, o.baseFrequency).frequency - ReferenceFrequency(*src_.points, f0).frequency + f0;
}

void Graph::PlotOverlays(RasterCanvas& dc) {
  if (!HasOverlays()) return;
  for (std::size_t j = 0; j < src_.overlays->size(); ++j) {
    const Overlay& o = (*src_.overlays)[j];
    firstPoint_ = true;
    drawCurrent_ = drawFrequency_ = FileColour(j + 1);
    dashFrequency_ = true;
    PlotSeries(o.points, 0, o.points.size(), OverlayShift(o), false, dc);
  }
  firstPoint_ = true;
}

// PlotPoint for points [first, last) in order, with one transform.
void Graph::PlotPoints(std::size_t first, std::size_t last, RasterCanvas& dc) {
  const bool byCycle = CycleColoured();
  dashFrequency_ = byCycle || HasOverlays();
  if (HasOverlays()) {
    drawCurrent_ = drawFrequency_ = FileColour(0);
  } else if (!byCycle) {
    drawCurrent_ = tracePen_;
    drawFrequency_ = frequencyPen_;
  }
  PlotSeries(*src_.points, first, last, src_.derived->baseFrequency, byCycle, dc);
}

void Graph::PlotSeries(const PointCollection& points, std::size_t first, std::size_t last,
                       long double shift, bool byCycle, RasterCanvas& dc) {
  const PlotTransform t = Transform();
  last = std::min(last, points.size());
  // PlotPoint with the transform taken once for the whole series. A segment
  // takes the colour of the cycle of the point it ends at.
  int cycle = -1;
  for (std::size_t k = first; k < last; ++k) {
    const MeasurePoint& p = points[k];
    if (byCycle && p.cycle != cycle) {
      cycle = p.cycle;
      drawCurrent_ = drawFrequency_ = SeriesColour(cycle - 1);
    }
    PlotPixel({t.X(p.potential), t.CurrentY(p.current), t.FrequencyY(p.frequency - shift)}, dc);
  }
}

void Graph::BeginLiveTrace() {
  firstPoint_ = true;
  dashPhase_ = 0;
  DrawGraphFrame();
  {
    RasterCanvas dc(image_, ClientRect(plotRect_));
    PlotOverlays(dc);
  }
  DrawAnnotations();
  livePlotted_ = 0;
}

void Graph::RedrawLiveTrace() {
  firstPoint_ = true;
  DrawGraphFrame();
  const std::size_t n = src_.points->size();
  {
    RasterCanvas dc(image_, ClientRect(plotRect_));
    PlotOverlays(dc);
    PlotPoints(0, n, dc);
  }
  livePlotted_ = n;
  DrawAnnotations();
}

QRect Graph::DrawNewPoints() {
  const PointCollection& points = *src_.points;
  std::size_t n = points.size();
  if (n <= livePlotted_) return {};
  // Without a base frequency the run's first point is the reference the
  // masses are taken from: the mass axis gets its numbers with it.
  if (livePlotted_ == 0 && ShowsMass() && src_.derived->baseFrequency == 0) {
    RedrawLiveTrace();
    return ClientArea();
  }
  RasterCanvas dc(image_, ClientRect(plotRect_));
  PlotPoints(livePlotted_, n, dc);
  livePlotted_ = n;
  QRect changed = dc.Drawn();
  MarkDirty(changed);
  return changed;
}

void Graph::BeginInvert(QPainter& p) {
  p.begin(&image_);
  p.setClipRect(ClientRect(plotRect_));
  // On a screen of n device pixels per client pixel the figure's lines are
  // n pixels wide, and Qt lays a line of even width across its
  // mathematical line: half a client pixel across puts them on the same
  // rows and columns as the frame and the traces (one device pixel along
  // them is left to Qt).
  const qreal ratio = image_.devicePixelRatio();
  const int whole = qRound(ratio);
  if (whole > 1 && ratio == whole) p.translate(qreal(whole / 2) / ratio, qreal(whole / 2) / ratio);
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(ThinPen(Qt::black));
}

void Graph::DrawCursorFigure(QPainter& p) const {
  Cross(p, cursor_.cursorX, cursor_.cursorCurrentY, kCurrentCross);
  Cross(p, cursor_.cursorX, cursor_.cursorFrequencyY, kFrequencyCross);
}

void Graph::DrawMarkerFigure(QPainter& p, bool withBaseline) const {
  if (withBaseline)
    Line(p, cursor_.cursorX, cursor_.cursorCurrentY, cursor_.markerX, cursor_.markerY);
  Cross(p, cursor_.markerX, cursor_.markerY, kCurrentCross);
  if (cursor_.fitShown) Line(p, cursor_.fitX1, cursor_.fitY1, cursor_.fitX2, cursor_.fitY2);
}

bool Graph::Valid(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < src_.points->size();
}

void Graph::ShowReadOuts(int index) {
  const MeasurePoint& pt = (*src_.points)[index];
  const DerivedQuantities& d = *src_.derived;
  const int frequencyDecimals = FrequencyReadoutDecimals(d.frequencyAxis, src_.displaySettings->frequencySource);
  host_.SetStatus(Id(StatusField::Potential), QString::fromStdString(ReadoutText(pt.potential, d.potentialAxis, d.potentialAxis.decimals)));
  host_.SetStatus(Id(StatusField::Current), QString::fromStdString(ReadoutText(pt.current, d.currentAxis, d.currentAxis.decimals)));
  host_.SetStatus(Id(StatusField::Frequency), QString::fromStdString(
                           ShowsMass() ? MassReadOut(pt.frequency - ReferenceFrequency(*src_.points, d.baseFrequency).frequency,
                                                     *src_.crystal)
                                       : ReadoutText(pt.frequency - d.baseFrequency, d.frequencyAxis,
                                                     frequencyDecimals)));
  host_.SetStatus(Id(StatusField::Cycle), QString::number(pt.cycle));
  // Point numbers count from 1, as the command line and the exports do.
  host_.SetStatus(Id(StatusField::Point), QString::number(index + 1));
}

bool Graph::PickOverlayPoint(int x, int y) {
  const PlotTransform t = Transform();
  if (!HasOverlays() || !t.StrictlyInside(x, y)) return false;
  // Squared pixel distance to a point's current and frequency positions.
  auto distance = [&](const MeasurePoint& p, long double shift) {
    const int64_t dx = t.X(p.potential) - x;
    const int64_t di = t.CurrentY(p.current) - y, df = t.FrequencyY(p.frequency - shift) - y;
    return dx * dx + std::min(di * di, df * df);
  };
  constexpr int64_t kReach = 6 * 6;  // pixels, squared
  int64_t own = std::numeric_limits<int64_t>::max();
  const long double f0 = src_.derived->baseFrequency;
  for (std::size_t k = 0; k < src_.points->size(); ++k) own = std::min(own, distance((*src_.points)[k], f0));
  const Overlay* best = nullptr;
  std::size_t bestIndex = 0;
  int64_t bestDistance = kReach + 1;
  for (const Overlay& o : *src_.overlays) {
    const long double shift = OverlayShift(o);
    for (std::size_t k = 0; k < o.points.size(); ++k) {
      const int64_t d = distance(o.points[k], shift);
      if (d < bestDistance) {
        bestDistance = d;
        best = &o;
        bestIndex = k;
      }
    }
  }
  if (!best || bestDistance >= own) return false;
  const MeasurePoint& p = best->points[bestIndex];
  const DerivedQuantities& d = *src_.derived;
  const long double change = p.frequency - ReferenceFrequency(best->points, best->baseFrequency).frequency;
  const std::string frequency =
      ShowsMass() ? MassReadOut(change, *src_.crystal)
                  : ReadoutText(change, d.frequencyAxis,
                                FrequencyReadoutDecimals(d.frequencyAxis, src_.displaySettings->frequencySource));
  host_.SetStatus(Id(StatusField::Analysis),
                  QString::fromStdString(best->name + ": point " + std::to_string(bestIndex + 1) + ", " +
                                         ReadoutText(p.potential, d.potentialAxis, d.potentialAxis.decimals) + ", " +
                                         ReadoutText(p.current, d.currentAxis, d.currentAxis.decimals) + ", " +
                                         frequency + ", cycle " + std::to_string(p.cycle)));
  return true;
}

QRect Graph::OnLeftButtonDown(int x, int y, bool ctrlDown, bool shiftDown) {
  if (!ctrlDown && PickOverlayPoint(x, y)) return {};
  PlotTransform t = Transform();
  if (src_.points->empty() || !t.StrictlyInside(x, y)) return {};
  long double step = Measured().potentialStep;
  if (ctrlDown && cursor_.cursorShown) {
    // Traces within a few pixels of one another look like one under the
    // mouse: of those, the cursor's branch.
    constexpr int kSameTracePixels = 4;
    const long double tolerance =
        std::fabs(ClickCurrent(t, y) - ClickCurrent(t, y + kSameTracePixels));
    int marker = MarkerPoint(*src_.points, step, ClickPotential(t, x), ClickCurrent(t, y), tolerance,
                             cursor_.cursorIndex);
    if (marker < 0) marker = NearestPoint(*src_.points, t, step, x, y);
    cursor_.markerIndex = Narrow16(marker);
    if (shiftDown && src_.background) {
      SetBackground(cursor_.cursorIndex, cursor_.markerIndex);
      return ClientRect(plotRect_);
    }
    switch (src_.displaySettings->analysisMode) {
      case AnalysisMode::TotalCharge: AnalyseTotalCharge(cursor_.cursorIndex, cursor_.markerIndex); break;
      case AnalysisMode::PeakCharge: AnalysePeakCharge(cursor_.cursorIndex, cursor_.markerIndex); break;
      case AnalysisMode::Resistance: AnalyseResistance(cursor_.cursorIndex, cursor_.markerIndex); break;
      case AnalysisMode::MassPerElectron: AnalyseMassPerElectron(cursor_.cursorIndex, cursor_.markerIndex); break;
      default: break;  // any other number: no analysis
    }
    return ClientRect(plotRect_);
  }
  QPainter p;
  BeginInvert(p);
  DrawCursorFigure(p);  // the old cursor; after a reset it lies outside the clip
  if (cursor_.markerShown) DrawMarkerFigure(p, cursor_.markerBaseline);
  cursor_.fitShown = false;
  int index = NearestPoint(*src_.points, t, step, x, y);
  cursor_.cursorIndex = Narrow16(index);
  const MeasurePoint& pt = (*src_.points)[index];
  if (src_.latestFrequency) *src_.latestFrequency = pt.frequency;
  cursor_.cursorX = Narrow16(t.X(pt.potential));
  cursor_.cursorCurrentY = Narrow16(t.CurrentY(pt.current));
  cursor_.cursorFrequencyY =
      Narrow16(t.FrequencyYUnclamped(pt.frequency - src_.derived->baseFrequency));
  DrawCursorFigure(p);
  p.end();
  ShowReadOuts(index);
  host_.SetStatus(Id(StatusField::Analysis), QString());
  cursor_.cursorShown = true;
  cursor_.markerShown = false;
  MarkDirty(ClientRect(plotRect_));
  return ClientRect(plotRect_);
}

void Graph::OnLeftButtonDoubleClick(int x, int y) {
  const DoubleClick click = DoubleClickActions(plotRect_, x, y);
  for (Command command : click.commands) host_.PerformCommand(command);
  if (click.repaint) Paint();
}

void Graph::PlaceMarker(QPainter& p, int second, bool withBaseline) {
  PlotTransform t = Transform();
  if (cursor_.markerShown) DrawMarkerFigure(p, cursor_.markerBaseline);
  cursor_.fitShown = false;  // only the mass-per-electron analysis draws a fitted line
  const MeasurePoint& pt = (*src_.points)[second];
  cursor_.markerX = Narrow16(t.X(pt.potential));
  cursor_.markerY = Narrow16(t.CurrentY(pt.current));
  DrawMarkerFigure(p, withBaseline);
  cursor_.markerBaseline = withBaseline;
}

void Graph::MarkAndShow(int second, bool withBaseline) {
  QPainter p;
  BeginInvert(p);
  PlaceMarker(p, second, withBaseline);
  p.end();
  MarkDirty(ClientRect(plotRect_));
}

// After a result the background was taken off.
constexpr const char* kLessBackground = " less background";

void Graph::AnalyseCharge(int first, int second, bool aboveBaseline) {
  if (!Valid(first) || !Valid(second)) return;
  if (const std::string fault = TimeBaseFault(Measured().potentialStep, Measured().sweepSpeedText.str());
      !fault.empty()) {
    host_.SetStatus(Id(StatusField::Analysis), QString::fromStdString(fault));
    return;
  }
  long double dt = MeasuredTimePerPoint();
  if (src_.timePerPoint) *src_.timePerPoint = dt;
  long double q = aboveBaseline ? PeakCharge(*src_.points, first, second, dt)
                                : TotalCharge(*src_.points, first, second, dt);
  // The background's mean current over the stretch's time (a peak
  // charge's baseline takes a constant current off already).
  std::string less;
  if (const std::optional<Background> b = BackgroundFor(first, second); b && !aboveBaseline) {
    q -= b->meanCurrent * dt * std::abs(second - first);
    less = kLessBackground;
  }
  MarkAndShow(second, aboveBaseline);
  ShowReadOuts(second);
  cursor_.markerShown = true;
  host_.SetStatus(Id(StatusField::Analysis),
                  QString::fromStdString((aboveBaseline ? "Peak charge: " : "Total charge: ") + ChargeText(q) + less));
}

const Background* Graph::CurrentBackground() const {
  if (!src_.background || !*src_.background) return nullptr;
  const Background& b = **src_.background;
  return Valid(b.lo) && Valid(b.hi) ? &b : nullptr;
}

std::optional<Background> Graph::BackgroundFor(int first, int second) const {
  const Background* picked = CurrentBackground();
  if (!picked) return std::nullopt;
  const auto [lo, hi] = std::minmax(first, second);
  const std::optional<SweepBranch> branch = BranchHolding(*src_.points, lo, hi);
  return BackgroundAlong(*src_.points, Measured().potentialStep, MeasuredTimePerPoint(), *picked,
                         branch ? std::optional(branch->direction) : std::nullopt);
}

void Graph::SetBackground(int first, int second) {
  if (!src_.background || !Valid(first) || !Valid(second)) return;
  if (first == second) {
    src_.background->reset();
    Paint();
    host_.SetStatus(Id(StatusField::Analysis), QStringLiteral("Background: none"));
    return;
  }
  // The drift is fitted against time: a time base that cannot carry the
  // charge cannot carry it either.
  if (const std::string fault = TimeBaseFault(Measured().potentialStep, Measured().sweepSpeedText.str());
      !fault.empty()) {
    host_.SetStatus(Id(StatusField::Analysis), QString::fromStdString(fault));
    return;
  }
  const auto [lo, hi] = std::minmax(first, second);
  const Stretch stretch{lo, hi, BranchHolding(*src_.points, lo, hi)};
  const Background& b = src_.background->emplace(FitBackground(*src_.points, stretch, MeasuredTimePerPoint()));
  Paint();
  // Short enough for the analysis field; the band shows where, and the
  // read-outs its last point.
  ShowReadOuts(second);
  const AxisScale& currentAxis = src_.derived->currentAxis;
  host_.SetStatus(Id(StatusField::Analysis),
                  QString::fromStdString("Background: " + FormatFixed(b.drift, 4) + " Hz/s, " +
                                         ReadoutText(b.meanCurrent, currentAxis, currentAxis.decimals)));
}

void Graph::DrawBackgroundStretch(QPainter& p, const PlotTransform& t) const {
  const Background* b = CurrentBackground();
  if (!b) return;
  QPolygon line;
  for (int k = b->lo; k <= b->hi; ++k)
    line << QPoint(t.X((*src_.points)[k].potential), t.CurrentY((*src_.points)[k].current));
  p.save();
  p.setClipRect(ClientRect(plotRect_));
  // Grey, no colour of a cycle or a file, and seen through: the trace
  // stays visible under it.
  QPen band(QColor(128, 128, 128, 90), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(band);
  p.drawPolyline(line);
  p.restore();
}

void Graph::AnalyseTotalCharge(int first, int second) { AnalyseCharge(first, second, false); }

void Graph::AnalysePeakCharge(int first, int second) { AnalyseCharge(first, second, true); }

void Graph::AnalyseResistance(int first, int second) {
  if (!Valid(first) || !Valid(second)) return;
  MarkAndShow(second, false);
  ShowReadOuts(second);
  cursor_.markerShown = true;
  long double slope = 0;
  if (!FitSlope(*src_.points, first, second, slope)) return;  // 908 keeps its text
  host_.SetStatus(Id(StatusField::Analysis), QString::fromStdString("Resistance: " + ResistanceText(slope)));
}

void Graph::AnalyseMassPerElectron(int first, int second) {
  if (!Valid(first) || !Valid(second) || !src_.crystal) return;
  if (const std::string fault = TimeBaseFault(Measured().potentialStep, Measured().sweepSpeedText.str());
      !fault.empty()) {
    host_.SetStatus(Id(StatusField::Analysis), QString::fromStdString(fault));
    return;
  }
  long double dt = MeasuredTimePerPoint();
  if (src_.timePerPoint) *src_.timePerPoint = dt;
  const long double base = src_.derived->baseFrequency;
  MassFitInput input;
  input.dt = dt;
  input.referenceFrequency = ReferenceFrequency(*src_.points, base).frequency;
  input.dampingPercent = src_.displaySettings->dampingPercent;
  const std::optional<Background> background = BackgroundFor(first, second);
  input.background = background ? &*background : nullptr;
  const MassChargeFit fit = FitMassPerElectron(*src_.points, first, second, input, *src_.crystal);
  QPainter p;
  BeginInvert(p);
  // The old figure in the form it was drawn in, fitted line included.
  if (cursor_.markerShown) DrawMarkerFigure(p, cursor_.markerBaseline);
  cursor_.markerBaseline = false;
  const PlotTransform t = Transform();
  const auto [lo, hi] = std::minmax(first, second);
  cursor_.fitShown = fit.refusal.empty();
  if (cursor_.fitShown) {
    const long double ref = input.referenceFrequency;
    cursor_.fitX1 = Narrow16(t.X((*src_.points)[lo].potential));
    cursor_.fitY1 = Narrow16(t.FrequencyYUnclamped(FittedFrequency(fit, 0, ref, *src_.crystal) - base));
    cursor_.fitX2 = Narrow16(t.X((*src_.points)[hi].potential));
    cursor_.fitY2 = Narrow16(t.FrequencyYUnclamped(FittedFrequency(fit, fit.charge, ref, *src_.crystal) - base));
  }
  const MeasurePoint& pt = (*src_.points)[second];
  cursor_.markerX = Narrow16(t.X(pt.potential));
  cursor_.markerY = Narrow16(t.CurrentY(pt.current));
  DrawMarkerFigure(p, false);
  p.end();
  MarkDirty(ClientRect(plotRect_));
  ShowReadOuts(second);
  cursor_.markerShown = true;
  host_.SetStatus(Id(StatusField::Analysis),
                  QString::fromStdString(MassPerElectronText(fit) +
                                         (input.background ? kLessBackground : "")));
}

void Graph::TogglePointCrosses(const std::vector<int>& indices) {
  const PlotTransform t = Transform();
  QPainter p;
  BeginInvert(p);
  for (int index : indices) {
    if (!Valid(index)) continue;
    const MeasurePoint& pt = (*src_.points)[index];
    Cross(p, Narrow16(t.X(pt.potential)), Narrow16(t.CurrentY(pt.current)), kCurrentCross);
  }
  p.end();
  MarkDirty(ClientRect(plotRect_));
}

void Graph::MarkDirty(const QRect& r) { dirty_ |= r & ClientArea(); }

QRect Graph::TakeDirty() {
  QRect r = dirty_;
  dirty_ = QRect();
  return r;
}

std::optional<ImageKind> ImageKindOf(const std::string& path, ImageKind png) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix == QLatin1String("svg")) return ImageKind::Svg;
  if (suffix == QLatin1String("png")) return png;
  return std::nullopt;
}

namespace {

// The copy's status fields and commands go nowhere.
class SilentHost : public GraphHost {
 public:
  void SetStatus(int, const QString&) override {}
  void PerformCommand(Command) override {}
};

// Screen pixels are taken as 96 to the inch.
constexpr qreal kScreenDpi = 96;

}  // namespace

void Graph::CopyLookTo(Graph& copy) const {
  copy.plotRect_ = plotRect_;
  copy.zoom_ = zoom_;
  copy.frequencyOffset_ = frequencyOffset_;
  copy.tracePen_ = tracePen_;
  copy.labelFont_ = labelFont_;
  copy.toolbarStrip_ = false;
}

QImage Graph::ExportedImage(qreal ratio) const {
  SilentHost host;
  Graph copy(src_, host);
  CopyLookTo(copy);
  copy.ratio_ = ratio;
  copy.Resize(clientSize_.width(), clientSize_.height());
  copy.plotRect_ = plotRect_;
  copy.Paint();
  QImage image = copy.image_;
  const int dotsPerMetre = qRound(kScreenDpi * ratio / 0.0254);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  return image;
}

void Graph::ExportVector(QPaintDevice& device) const {
  SilentHost host;
  Graph copy(src_, host);
  CopyLookTo(copy);
  copy.clientSize_ = clientSize_;
  QPainter p(&device);
  copy.PaintVector(p);
}

void Graph::PaintVector(QPainter& p) {
  const GraphSettings& g = src_.displaySettings->graphSettings;
  const QColor window = QGuiApplication::palette().color(QPalette::Base);
  const QColor background = ColourOf(g.backgroundColour), mark = ColourOf(g.markColour);
  scales_ = ComputeScales(plotRect_, ShownAxes());
  const PlotTransform t = Transform();
  const PlotRect& r = plotRect_;
  p.fillRect(ClientArea(), window);
  p.setPen(ThinPen(Qt::black));
  p.setBrush(background);
  Rectangle(p, r.left, r.top, r.right, r.bottom);
  p.setBrush(Qt::NoBrush);
  p.setPen(ThinPen(mark));
  const int32_t xZero = t.XZero(), yZero = t.YZero();
  if (r.left < xZero && xZero < r.right) Line(p, xZero, r.top, xZero, r.bottom);
  if (r.top < yZero && yZero < r.bottom) Line(p, r.left, yZero, r.right, yZero);
  if (const Qt::PenStyle style = PenStyleOf(g.markStyle); style != Qt::NoPen) {
    p.setPen(ThinPen(mark, style));
    for (int32_t x : GridColumns(t, g.partitionCount)) Line(p, x, r.top, x, r.bottom);
    for (int32_t y : GridRows(t, g.partitionCount)) Line(p, r.left, y, r.right, y);
  }
  BeginLabels(p);
  if (Numbers()) {
    DrawTickLabels(p, t);
  } else {
    const std::array<QString, 6> ends = EndLabels();
    DrawText(p, QRect(r.left, r.bottom, 60, 20), ends[0].trimmed(), Qt::AlignLeft, window);
    DrawText(p, QRect(r.right - 60, r.bottom, 60, 20), ends[1].trimmed(), Qt::AlignRight, window);
    DrawText(p, QRect(0, r.bottom - 10, r.left - 2, 20), ends[2].trimmed(), Qt::AlignRight, window);
    DrawText(p, QRect(0, r.top - 10, r.left - 2, 20), ends[3].trimmed(), Qt::AlignRight, window);
    DrawText(p, QRect(r.right + 2, r.top - 10, 94, 20), ends[4].trimmed(), Qt::AlignLeft, window);
    DrawText(p, QRect(r.right + 2, r.bottom - 10, 94, 20), ends[5].trimmed(), Qt::AlignLeft, window);
  }

  // Each trace one polyline per colour, overlays first, clipped to the
  // plot.
  p.setClipRect(ClientRect(plotRect_));
  const bool byCycle = CycleColoured();
  const bool dashed = byCycle || HasOverlays();
  auto series = [&](const PointCollection& points, long double shift, QRgb current, QRgb frequency,
                    bool cycles) {
    QPolygon currentLine, frequencyLine;
    int cycle = points.empty() ? 0 : points[0].cycle;
    auto flush = [&] {
      p.setPen(ThinPen(QColor(current)));
      if (currentLine.size() > 1) p.drawPolyline(currentLine);
      p.setPen(ThinPen(QColor(frequency), dashed ? Qt::DashLine : Qt::SolidLine));
      if (frequencyLine.size() > 1) p.drawPolyline(frequencyLine);
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
      const MeasurePoint& pt = points[k];
      const QPoint c(t.X(pt.potential), t.CurrentY(pt.current));
      const QPoint f(t.X(pt.potential), t.FrequencyY(pt.frequency - shift));
      if (cycles && pt.cycle != cycle) {
        // The segment into a new cycle takes its colour, as on the screen.
        flush();
        const QPoint lastC = currentLine.isEmpty() ? c : currentLine.back();
        const QPoint lastF = frequencyLine.isEmpty() ? f : frequencyLine.back();
        currentLine = {lastC};
        frequencyLine = {lastF};
        cycle = pt.cycle;
        current = frequency = SeriesColour(cycle - 1);
      }
      currentLine << c;
      frequencyLine << f;
    }
    flush();
  };
  if (HasOverlays())
    for (std::size_t j = 0; j < src_.overlays->size(); ++j) {
      const Overlay& o = (*src_.overlays)[j];
      series(o.points, OverlayShift(o), FileColour(j + 1), FileColour(j + 1), false);
    }
  const PointCollection& points = *src_.points;
  const QRgb first = HasOverlays() ? FileColour(0)
                     : byCycle     ? SeriesColour((points.empty() ? 1 : points[0].cycle) - 1)
                                   : tracePen_;
  series(points, src_.derived->baseFrequency, first,
         HasOverlays() || byCycle ? first : frequencyPen_, byCycle);
  p.setClipping(false);
  // Over the traces, as on the screen.
  DrawBackgroundStretch(p, t);
  DrawAnnotations(p);
}

bool Graph::ExportImage(const std::string& path, ImageKind kind, std::string& reason) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bool encoded = false;
  if (kind == ImageKind::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(clientSize_);
    svg.setViewBox(ClientArea());
    svg.setResolution(static_cast<int>(kScreenDpi));
    svg.setTitle(QStringLiteral("Kavro graph"));
    ExportVector(svg);
    encoded = !bytes.isEmpty();
  } else {
    const qreal ratio = kind == ImageKind::Png300 ? 300 / kScreenDpi : ratio_;
    encoded = ExportedImage(ratio).save(&buffer, "PNG");
  }
  if (!encoded) {
    reason = "the image could not be encoded";
    return false;
  }
  return WriteFileSafely(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), reason);
}

}  // namespace kavro
