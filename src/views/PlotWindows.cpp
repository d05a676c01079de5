// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PlotWindows.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/Analysis.h"
#include "analysis/EqcmAnalysis.h"
#include "data/QuantityParser.h"

namespace kavro {

namespace {

// The shown units: 1 C/m^2 is 100 uC/cm^2, 1 kg/m^2 is 1e8 ng/cm^2.
constexpr double kMicrocoulombsPerSquareCentimetre = 100;
const QString kMassTitle = QStringLiteral("\u0394m / ng cm\u207b\u00b2");
const QColor kFrequencyColour(0, 0, 255);  // the graph's frequency pen

// A live run refreshes the windows at most this often.
constexpr qint64 kLiveRefreshMs = 250;

}  // namespace

PlotWindow::PlotWindow(const Graph& graph, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), graph_(graph) {
  setWindowTitle(caption);
  plot_ = new CurvePlot(this);
  plot_->setObjectName(QStringLiteral("plot"));
  result_ = new QLabel(this);
  result_->setObjectName(QStringLiteral("result"));
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(plot_, 1);
  layout->addWidget(result_);
  resize(640, 480);
}

void PlotWindow::Refresh(bool now) {
  if (!now && sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kLiveRefreshMs) return;
  sinceRefresh_.start();
  plot_->SetContent(Content());
}

QString PlotWindow::Result() const { return result_->text(); }

void PlotWindow::SetResult(const QString& text) { result_->setText(text); }

std::optional<long double> PlotWindow::TimeBase() {
  const MethodParameters& m = graph_.Measured();
  if (const std::string fault = TimeBaseFault(m.potentialStep, m.sweepSpeedText.str()); !fault.empty()) {
    SetResult(QString::fromStdString(fault));
    return std::nullopt;
  }
  return graph_.MeasuredTimePerPoint();
}

MassChargeWindow::MassChargeWindow(const Graph& graph, QWidget* parent)
    : PlotWindow(graph, QStringLiteral("Mass against charge"), parent) {
  setObjectName(QStringLiteral("massAgainstCharge"));
  plot().onPick = [this](int index) { Picked(index); };
}

void MassChargeWindow::Picked(int index) {
  if (!first_ || second_) {
    first_ = index;
    second_.reset();
  } else {
    second_ = index;
  }
  Refresh();
}

PlotContent MassChargeWindow::Content() {
  const GraphSources& src = graph_.sources();
  const PointCollection& points = *src.points;
  const std::size_t n = points.size();
  if (n < seen_ || (n > 0 && !(points[0] == firstPoint_))) {
    first_.reset();
    second_.reset();
  }
  seen_ = n;
  if (n > 0) firstPoint_ = points[0];

  PlotContent c;
  c.xTitle = QStringLiteral("Q / \u00b5C cm\u207b\u00b2");
  c.leftTitle = kMassTitle;
  c.message = QStringLiteral("No points yet");
  if (!src.crystal) {
    SetResult(QStringLiteral("No crystal settings: no mass"));
    return c;
  }
  const std::optional<long double> dt = TimeBase();
  if (!dt) return c;
  const CrystalSettings& crystal = *src.crystal;
  MassFitInput input;
  input.dt = *dt;
  input.referenceFrequency = ReferenceFrequency(points, src.derived->baseFrequency).frequency;
  input.dampingPercent = src.displaySettings->dampingPercent;
  const MassChargeCurve curve = MassAgainstCharge(points, n, input.dt, input.referenceFrequency, crystal);
  PlotCurve mass;
  mass.colour = kFrequencyColour;
  mass.points.reserve(n);
  for (std::size_t k = 0; k < n; ++k)
    mass.points.emplace_back(double(curve.charge[k]) * kMicrocoulombsPerSquareCentimetre,
                             double(curve.mass[k]) * kNanogramsPerSquareCentimetre);
  c.curves.push_back(std::move(mass));

  if (!first_) {
    SetResult(n > 0 ? QStringLiteral("Click the two ends of a stretch for its mass per electron")
                    : QString());
    return c;
  }
  c.marks.push_back(*first_);
  if (!second_) {
    SetResult(QStringLiteral("Point %1 picked: click the stretch's other end").arg(*first_ + 1));
    return c;
  }
  c.marks.push_back(*second_);
  const auto [lo, hi] = std::minmax(*first_, *second_);
  // The graph's background stretch, as its own analysis takes it.
  const std::optional<Background> background = graph_.BackgroundFor(lo, hi);
  input.background = background ? &*background : nullptr;
  const MassChargeFit fit = FitMassPerElectron(points, lo, hi, input, crystal);
  QString text = QString::fromStdString(MassPerElectronText(fit));
  if (fit.refusal.empty()) {
    // The fitted line at each point of the stretch, in the plot's terms:
    // the fit's charge runs from the stretch's first point less the
    // background's mean current, its mass less the background's drift;
    // both are given back, so the line lies over the points it fits.
    const long double offset = background ? background->meanCurrent : 0;
    const long double drift = background ? background->drift : 0;
    for (int k = lo; k <= hi; ++k) {
      const long double q =
          (curve.charge[std::size_t(k)] - curve.charge[std::size_t(lo)]) * crystal.area - offset * input.dt * (k - lo);
      const long double mass = (fit.intercept + fit.slope * q) / crystal.area +
                               crystal.MassPerArea(double(drift * (k * input.dt)));
      c.fitted.emplace_back(double(curve.charge[std::size_t(k)]) * kMicrocoulombsPerSquareCentimetre,
                            double(mass) * kNanogramsPerSquareCentimetre);
    }
    if (background) text += QStringLiteral(" less background");
    text += QStringLiteral(", R\u00b2 %1").arg(QString::fromStdString(FormatFixed(fit.rSquared, 4)));
    for (const std::string& flag : fit.flags) text += QStringLiteral("; ") + QString::fromStdString(flag);
  }
  SetResult(text + QStringLiteral(" (points %1 to %2)").arg(lo + 1).arg(hi + 1));
  return c;
}

TimeWindow::TimeWindow(const Graph& graph, QWidget* parent)
    : PlotWindow(graph, QStringLiteral("Against time"), parent) {
  setObjectName(QStringLiteral("againstTime"));
}

PlotContent TimeWindow::Content() {
  const GraphSources& src = graph_.sources();
  const PointCollection& points = *src.points;
  const std::size_t n = points.size();
  const bool mass = src.crystal && src.crystal->showMass;
  PlotContent c;
  c.xTitle = QStringLiteral("t / s");
  c.message = QStringLiteral("No points yet");
  long double largest = 0;
  for (std::size_t k = 0; k < n; ++k) largest = std::max<long double>(largest, std::fabs(points[k].current));
  const ShownUnit current = UnitFor(largest, "A");
  c.leftTitle = QStringLiteral("I / ") + QString::fromStdString(current.text);
  c.rightTitle = mass ? kMassTitle : QStringLiteral("\u0394f / Hz");
  const std::optional<long double> dt = TimeBase();
  if (!dt) return c;
  const auto reference = ReferenceFrequency(points, src.derived->baseFrequency);
  PlotCurve i, f;
  i.colour = ColourOf(src.displaySettings->graphSettings.traceColour);
  f.colour = kFrequencyColour;
  f.right = true;
  i.points.reserve(n);
  f.points.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = double(k * *dt);
    const MeasurePoint& p = points[k];
    i.points.emplace_back(t, double(p.current / current.divisor));
    const double change = double(p.frequency - reference.frequency);
    f.points.emplace_back(t, mass ? src.crystal->MassPerArea(change) * kNanogramsPerSquareCentimetre : change);
  }
  c.curves.push_back(std::move(i));
  c.curves.push_back(std::move(f));
  SetResult(n > 0 ? QStringLiteral("%1 from the %2").arg(mass ? QStringLiteral("\u0394m") : QStringLiteral("\u0394f"),
                                                           QString::fromStdString(reference.Text()))
                  : QString());
  return c;
}

}  // namespace kavro
