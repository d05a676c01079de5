// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/CurvePlot.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "graph/Drawing.h"

namespace kavro {

namespace {

// About five grid intervals along each axis, as in the graph's fit.
constexpr int kDivisions = 5;
// Room around the plot box for the numbers and the titles.
constexpr int kLeftMargin = 72, kRightMargin = 72, kNarrowRightMargin = 24, kTopMargin = 26,
              kBottomMargin = 44;

QRect Spanned(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The data's extent and 5 % on each side, out to the next grid values;
// data of no width get a fifth of their size (1 unit at zero) around
// them. The margin never carries an axis across zero: a time or a charge
// from 0 starts at 0.
AxisRange FittedRange(double lo, double hi) {
  if (!(lo <= hi)) return {0, 1};
  if (hi == lo) {
    const double size = std::fabs(lo) > 0 ? std::fabs(lo) / 5 : 1;
    lo -= size / 2;
    hi += size / 2;
  }
  const double margin = (hi - lo) * 0.05;
  double low = lo - margin, high = hi + margin;
  if (lo >= 0 && low < 0) low = 0;
  if (hi <= 0 && high > 0) high = 0;
  const long double step = ReadableStep(high - low, kDivisions);
  return {std::floor(low / step + 1e-9L) * step, std::ceil(high / step - 1e-9L) * step};
}

// Grid values inside the range, at a readable step, and the step.
std::vector<long double> GridValues(const AxisRange& r, long double& step) {
  std::vector<long double> out;
  const long double lo = std::min(r.low, r.high), hi = std::max(r.low, r.high);
  step = ReadableStep(hi - lo, kDivisions);
  for (long double v = std::ceil(lo / step - 1e-9L) * step; v <= hi + step * 1e-9L && out.size() < 50; v += step)
    out.push_back(std::fabs(v) < step * 1e-9L ? 0 : v);
  return out;
}

}  // namespace

CurvePlot::CurvePlot(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CurvePlot::SetContent(PlotContent content) {
  content_ = std::move(content);
  update();
}

CurvePlot::Ranges CurvePlot::Fitted() const {
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, x1 = -inf, l0 = inf, l1 = -inf, r0 = inf, r1 = -inf;
  for (const PlotCurve& c : content_.curves)
    for (const QPointF& p : c.points) {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      x0 = std::min(x0, p.x());
      x1 = std::max(x1, p.x());
      double& lo = c.right ? r0 : l0;
      double& hi = c.right ? r1 : l1;
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y());
    }
  return {FittedRange(x0, x1), FittedRange(l0, l1), FittedRange(r0, r1)};
}

CurvePlot::Ranges CurvePlot::Shown() const { return view_ ? *view_ : Fitted(); }

QRect CurvePlot::PlotArea() const {
  const int right = content_.rightTitle.isEmpty() ? kNarrowRightMargin : kRightMargin;
  return QRect(kLeftMargin, kTopMargin, std::max(width() - kLeftMargin - right, 10),
               std::max(height() - kTopMargin - kBottomMargin, 10));
}

QPointF CurvePlot::PixelOf(QPointF value, bool right) const {
  const Ranges r = Shown();
  const QRectF a = PlotArea();
  const AxisRange& y = right ? r.right : r.left;
  const double fx = double((value.x() - r.x.low) / (r.x.high - r.x.low));
  const double fy = double((value.y() - y.low) / (y.high - y.low));
  return {a.left() + fx * a.width(), a.bottom() + 1 - fy * a.height()};
}

double CurvePlot::XAt(int x, const Ranges& r) const {
  const QRect a = PlotArea();
  return double(ValueAtPixel(r.x, a.left(), a.left() + a.width(), x));
}

double CurvePlot::YAt(int y, const AxisRange& range) const {
  const QRect a = PlotArea();
  return double(ValueAtPixel(range, a.top() + a.height(), a.top(), y));
}

void CurvePlot::FitToData() {
  view_.reset();
  update();
}

bool CurvePlot::ZoomAbout(QPoint at, double xFactor, double yFactor) {
  Ranges r = Shown();
  bool changed = false;
  if (xFactor != 1) changed |= ZoomRange(r.x, XAt(at.x(), r), xFactor);
  if (yFactor != 1) {
    changed |= ZoomRange(r.left, YAt(at.y(), r.left), yFactor);
    changed |= ZoomRange(r.right, YAt(at.y(), r.right), yFactor);
  }
  if (!changed) return false;
  view_ = r;
  update();
  return true;
}

bool CurvePlot::ZoomTo(const QRect& n) {
  if (n.width() < 3 || n.height() < 3) return false;
  const Ranges r = Shown();
  const Ranges z{{XAt(n.left(), r), XAt(n.right(), r)},
                 {YAt(n.bottom(), r.left), YAt(n.top(), r.left)},
                 {YAt(n.bottom(), r.right), YAt(n.top(), r.right)}};
  if (z.x.low == z.x.high || z.left.low == z.left.high) return false;
  view_ = z;
  update();
  return true;
}

bool CurvePlot::Pan(int dx, int dy) {
  if (dx == 0 && dy == 0) return false;
  const QRect a = PlotArea();
  Ranges r = Shown();
  const long double sx = (r.x.high - r.x.low) * dx / a.width();
  const long double sl = (r.left.high - r.left.low) * dy / a.height();
  const long double sr = (r.right.high - r.right.low) * dy / a.height();
  r.x = {r.x.low - sx, r.x.high - sx};
  r.left = {r.left.low + sl, r.left.high + sl};
  r.right = {r.right.low + sr, r.right.high + sr};
  view_ = r;
  update();
  return true;
}

void CurvePlot::Pick(QPoint at) {
  if (content_.curves.empty() || !PlotArea().contains(at) || !onPick) return;
  const PlotCurve& c = content_.curves.front();
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < c.points.size(); ++k) {
    const QPointF p = PixelOf(c.points[k], c.right) - QPointF(at);
    const double d = p.x() * p.x() + p.y() * p.y();
    if (d < bestDistance) {
      bestDistance = d;
      best = int(k);
    }
  }
  if (best >= 0) onPick(best);
}

void CurvePlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QRect a = PlotArea();
  const Ranges r = Shown();
  const QFontMetrics fm(font());
  const int line = fm.height();
  for (auto& t : ticks_) t.clear();
  // Grid and numbers first, the curves over them.
  const QColor grid(220, 220, 220);
  long double step = 1;
  for (long double v : GridValues(r.x, step)) {
    const double x = PixelOf(QPointF(double(v), double(r.left.low))).x();
    p.setPen(ThinPen(grid));
    p.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
    const QString text = QString::fromStdString(TickText(v, 1, DecimalsForStep(step)));
    p.setPen(Qt::black);
    p.drawText(QRectF(x - 60, a.bottom() + 3, 120, line), Qt::AlignHCenter | Qt::AlignTop, text);
    ticks_[0].push_back(text);
  }
  const bool twoAxes = !content_.rightTitle.isEmpty();
  for (int axis : {1, 2}) {
    if (axis == 2 && !twoAxes) break;
    const AxisRange& range = axis == 1 ? r.left : r.right;
    for (long double v : GridValues(range, step)) {
      const double y = PixelOf(QPointF(double(r.x.low), double(v)), axis == 2).y();
      if (axis == 1) {
        p.setPen(ThinPen(grid));
        p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
      }
      const QString text = QString::fromStdString(TickText(v, 1, DecimalsForStep(step)));
      p.setPen(Qt::black);
      const QRectF box = axis == 1 ? QRectF(0, y - line / 2.0, a.left() - 4, line)
                                   : QRectF(a.right() + 5, y - line / 2.0, width() - a.right() - 5, line);
      p.drawText(box, (axis == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
      ticks_[axis].push_back(text);
    }
  }
  p.setPen(Qt::black);
  p.drawText(QRect(a.left(), a.bottom() + 3 + line, a.width(), line), Qt::AlignHCenter, content_.xTitle);
  // With two axes each title in its curve's colour: which curve reads on
  // which side.
  auto colourOf = [this, twoAxes](bool right) {
    for (const PlotCurve& c : content_.curves)
      if (c.right == right && twoAxes) return c.colour;
    return QColor(Qt::black);
  };
  p.setPen(colourOf(false));
  p.drawText(QRect(4, 4, width() / 2, line), Qt::AlignLeft, content_.leftTitle);
  p.setPen(colourOf(true));
  if (twoAxes) p.drawText(QRect(width() / 2, 4, width() / 2 - 4, line), Qt::AlignRight, content_.rightTitle);

  p.save();
  p.setClipRect(a);
  for (const PlotCurve& c : content_.curves) {
    if (c.points.empty()) continue;
    QPolygonF poly;
    poly.reserve(qsizetype(c.points.size()));
    for (const QPointF& v : c.points) poly << PixelOf(v, c.right);
    p.setPen(ThinPen(c.colour, c.dashed ? Qt::DashLine : Qt::SolidLine));
    p.drawPolyline(poly);
  }
  if (!content_.fitted.empty()) {
    QPolygonF poly;
    for (const QPointF& v : content_.fitted) poly << PixelOf(v);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(213, 94, 0), 2));  // the palette's vermillion
    p.drawPolyline(poly);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  if (!content_.curves.empty()) {
    const PlotCurve& c = content_.curves.front();
    p.setPen(QPen(Qt::black, 1));
    for (int k : content_.marks) {
      if (k < 0 || std::size_t(k) >= c.points.size()) continue;
      const QPointF at = PixelOf(c.points[std::size_t(k)], c.right);
      p.drawLine(at - QPointF(6, 6), at + QPointF(6, 6));
      p.drawLine(at - QPointF(6, -6), at + QPointF(6, -6));
    }
  }
  p.restore();
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(a.adjusted(0, 0, -1, -1));
  const bool empty = std::all_of(content_.curves.begin(), content_.curves.end(),
                                 [](const PlotCurve& c) { return c.points.empty(); });
  if (empty && !content_.message.isEmpty())
    p.drawText(a.adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, content_.message);
  if (!band_.isEmpty()) {
    p.setPen(ThinPen(Qt::black, Qt::DashLine));
    p.drawRect(band_.adjusted(0, 0, -1, -1));
  }
}

void CurvePlot::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  if (button == Qt::RightButton || button == Qt::MiddleButton || (button == Qt::LeftButton && spaceHeld_)) {
    drag_ = button == Qt::RightButton ? Drag::Zoom : Drag::Pan;
    dragFrom_ = pos;
    band_ = QRect();
    return;
  }
  if (button == Qt::LeftButton) return Pick(pos);
  QWidget::mousePressEvent(event);
}

void CurvePlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == Drag::Pan) {
    Pan(pos.x() - dragFrom_.x(), pos.y() - dragFrom_.y());
    dragFrom_ = pos;
  } else if (drag_ == Drag::Zoom) {
    band_ = Spanned(dragFrom_, pos);
    update();
  }
}

void CurvePlot::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = std::exchange(drag_, Drag::None);
  if (drag != Drag::Zoom) return;
  const QRect band = Spanned(dragFrom_, event->position().toPoint());
  band_ = QRect();
  // A rectangle of a few pixels is a slip of the hand, not a zoom.
  if (!(band.width() > 3 && band.height() > 3 && ZoomTo(band))) update();
}

void CurvePlot::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();  // Shift may turn the wheel sideways
  if (delta == 0) return;
  const double factor = std::pow(kWheelFactor, delta / 120.0);  // 120: one notch
  const Qt::KeyboardModifiers m = event->modifiers();
  ZoomAbout(event->position().toPoint(), m.testFlag(Qt::ShiftModifier) ? 1 : factor,
            m.testFlag(Qt::ControlModifier) ? 1 : factor);
  event->accept();
}

void CurvePlot::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space: spaceHeld_ = true; return;
    case Qt::Key_Home:
    case Qt::Key_F: FitToData(); return;
    default: QWidget::keyPressEvent(event);
  }
}

void CurvePlot::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = false;
    return;
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace kavro
