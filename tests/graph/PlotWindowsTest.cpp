// SPDX-License-Identifier: GPL-3.0-or-later
// The windows beside the graph, offscreen: View > Mass against charge with
// its two-click stretch, View > Against time, and the plots' navigation
// through real wheel, mouse and key events.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>

#include "GraphFixture.h"
#include "WidgetEvents.h"
#include "analysis/Analysis.h"
#include "analysis/EqcmAnalysis.h"
#include "app/MainWindow.h"
#include "views/PlotWindows.h"
#include "resources/StatusField.h"
#include "support/TestBench.h"

namespace kavro {
namespace {

using test::GraphFixture;

// Silver deposited from a current that grows from -5 uA by -0.01 uA a
// point, 10 ms a point (1 mV steps at 0.1 V/s), on 0.1 cm2 of a crystal of
// 56.6 Hz cm2/ug: the frequency made by hand from Sauerbrey's relation
// and the charge as its exact sum.
constexpr double kSilver = 107.8682;  // g/mol, one electron
constexpr double kFaraday = 96485.33212;
constexpr double kCf = 5.66e6;        // Hz m^2/kg
constexpr double kArea = 1e-5;        // m^2
constexpr double kDt = 0.01;          // s
constexpr double kF0 = 5e6 + 12.5;    // Hz, the first point's frequency

double CurrentOf(int j) { return -(5 + 0.01 * j) * 1e-6; }
// The charge (C) of the points before k: sum of -(5 + 0.01 j) uA * dt
// for j < k, in closed form.
double ChargeBefore(int k) { return -(5.0 * k + 0.005 * k * (k - 1)) * 1e-6 * kDt; }
// The mass deposited per area (kg/m^2) by that charge: -Q M / (z F).
double MassPerArea(int k) { return -ChargeBefore(k) * kSilver / kFaraday / 1000 / kArea; }

struct DepositFixture : GraphFixture {
  DepositFixture() {
    derived.baseFrequency = 0;  // Δm from the first point
    derived.sweepSpeed = 0.1L;
    parameters.potentialStep = 0.001L;
    display.dampingPercent = 0;
    crystal.sensitivity = kCf;
    crystal.area = kArea;
    Deposit(0, 200);
  }
  void Deposit(int from, int to) {
    for (int k = from; k < to; ++k)
      points.Append(MeasurePoint{1, -0.001L * k, CurrentOf(k), kF0 - kCf * MassPerArea(k)});
  }
};

// 800 x 600 on the (offscreen) screen, drawn.
void ShowOnScreen(PlotWindow& w) {
  w.resize(800, 600);
  w.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Refresh();
}

QPoint PixelOfPoint(MassChargeWindow& w, int k) {
  return w.plot().PixelOf(w.plot().content().curves.at(0).points.at(std::size_t(k))).toPoint();
}

TEST(MassAgainstCharge, TheCurveIsSauerbreysMassAgainstTheChargeAndTwoClicksGiveTheDepositsMassPerElectron) {
  DepositFixture f;
  // The curve itself, point by point, against the hand-made deposit.
  const MassChargeCurve curve = MassAgainstCharge(f.points, f.points.size(), kDt, kF0, f.crystal);
  ASSERT_EQ(curve.charge.size(), 200u);
  for (int k : {0, 1, 57, 199}) {
    EXPECT_NEAR(double(curve.charge[k]), ChargeBefore(k) / kArea, 1e-9 * std::fabs(ChargeBefore(199) / kArea)) << k;
    EXPECT_NEAR(double(curve.mass[k]), MassPerArea(k), 1e-11) << k;  // a 6-byte real's frequency: 1e-5 Hz
  }

  MassChargeWindow w(f.graph, nullptr);
  ShowOnScreen(w);
  const PlotContent& c = w.plot().content();
  EXPECT_EQ(c.xTitle, QStringLiteral("Q / \u00b5C cm\u207b\u00b2"));
  EXPECT_EQ(c.leftTitle, QStringLiteral("\u0394m / ng cm\u207b\u00b2"));
  ASSERT_EQ(c.curves.size(), 1u);
  // In the shown units: 1 C/m^2 = 100 uC/cm^2, 1 kg/m^2 = 1e8 ng/cm^2.
  EXPECT_NEAR(c.curves[0].points[150].x(), ChargeBefore(150) / kArea * 100, 1e-6);
  EXPECT_NEAR(c.curves[0].points[150].y(), MassPerArea(150) * 1e8, 1e-3);
  EXPECT_EQ(w.Result(), QStringLiteral("Click the two ends of a stretch for its mass per electron"));

  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 20));
  EXPECT_EQ(w.first(), 20);
  EXPECT_FALSE(w.second());
  EXPECT_EQ(w.Result(), QStringLiteral("Point 21 picked: click the stretch's other end"));
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 180));
  ASSERT_EQ(w.second(), 180);
  // The deposit's own M/z, and the very result of the window's analysis
  // and the command line's over those points.
  MassFitInput input;
  input.dt = kDt;
  input.referenceFrequency = kF0;
  const MassChargeFit fit = FitMassPerElectron(f.points, 20, 180, input, f.crystal);
  EXPECT_NEAR(double(fit.massPerElectron), kSilver, 1e-4);
  EXPECT_EQ(w.Result(), QString::fromStdString(MassPerElectronText(fit)) +
                            QStringLiteral(", R\u00b2 1.0000 (points 21 to 181)"));
  EXPECT_TRUE(w.Result().startsWith(QStringLiteral("Mass per electron: 107.9 g/mol")));
  // The line runs through the stretch's ends, the two picked points crossed.
  const PlotContent& fitted = w.plot().content();
  EXPECT_EQ(fitted.marks, (std::vector<int>{20, 180}));
  ASSERT_EQ(fitted.fitted.size(), 161u);
  for (auto [end, k] : {std::pair{fitted.fitted.front(), 20}, std::pair{fitted.fitted.back(), 180}}) {
    EXPECT_NEAR(end.x(), ChargeBefore(k) / kArea * 100, 1e-6) << k;
    EXPECT_NEAR(end.y(), MassPerArea(k) * 1e8, 1e-3) << k;
  }

  // Live: points come, the curve grows and the stretch stays.
  const QString result = w.Result();
  f.Deposit(200, 260);
  w.Refresh();
  EXPECT_EQ(w.plot().content().curves[0].points.size(), 260u);
  EXPECT_EQ(w.Result(), result);
  // A third click begins a new stretch.
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 240));
  EXPECT_EQ(w.first(), 240);
  EXPECT_FALSE(w.second());
  EXPECT_TRUE(w.plot().content().fitted.empty());
  // Another measurement (a new run) forgets the stretch.
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 100));
  f.points.Clear();
  for (int k = 0; k < 50; ++k) f.points.Append(MeasurePoint{1, 0.001L * k, 1e-6L, 5e6L - k});
  w.Refresh();
  EXPECT_FALSE(w.first());
  EXPECT_TRUE(w.plot().content().marks.empty());
}

// The graph's background stretch is taken off as the graph's own analysis
// takes it: 0.5 uA of double-layer current and a drift of 2 Hz/s before
// the deposit begins at point 40 and under it; less both, the deposit's
// own M/z again.
TEST(MassAgainstCharge, TheGraphsBackgroundIsTakenOffAsTheGraphsAnalysisTakesIt) {
  DepositFixture f;
  std::optional<Background> background;
  Graph graph{GraphSources{.points = &f.points, .derived = &f.derived, .parameters = &f.parameters,
                           .displaySettings = &f.display, .latestFrequency = &f.latestFrequency,
                           .timePerPoint = &f.timePerPoint, .crystal = &f.crystal, .background = &background},
              f.host};
  graph.OnSize(1170, 1095);
  constexpr double kDoubleLayer = -0.5e-6, kDrift = 2;  // A, Hz/s
  f.points.Clear();
  for (int k = 0; k < 200; ++k) {
    const int d = std::max(k - 40, 0);
    f.points.Append(MeasurePoint{1, -0.001L * k, kDoubleLayer + (k >= 40 ? CurrentOf(d) : 0),
                                 kF0 + kDrift * k * kDt - kCf * MassPerArea(d)});
  }
  graph.SetBackground(0, 39);
  ASSERT_TRUE(background);
  graph.AnalyseMassPerElectron(60, 180);
  const QString graphSays = f.host.status[Id(StatusField::Analysis)];
  EXPECT_TRUE(graphSays.startsWith(QStringLiteral("Mass per electron: 107.9 g/mol less background")))
      << graphSays.toStdString();

  MassChargeWindow w(graph, nullptr);
  ShowOnScreen(w);
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 60));
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 180));
  EXPECT_TRUE(w.Result().startsWith(graphSays + QStringLiteral(", R\u00b2 1.0000"))) << w.Result().toStdString();
  // The line given back the background lies over the points it fits.
  const PlotContent& c = w.plot().content();
  ASSERT_EQ(c.fitted.size(), 121u);
  for (std::size_t k : {0u, 60u, 120u}) {
    EXPECT_NEAR(c.fitted[k].x(), c.curves[0].points[60 + k].x(), 1e-9) << k;
    EXPECT_NEAR(c.fitted[k].y(), c.curves[0].points[60 + k].y(), 1e-3) << k;
  }
}

TEST(MassAgainstCharge, AStretchTooShortOrWithoutATimeBaseIsRefusedInWords) {
  DepositFixture f;
  MassChargeWindow w(f.graph, nullptr);
  ShowOnScreen(w);
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 20));
  QTest::mouseClick(&w.plot(), Qt::LeftButton, {}, PixelOfPoint(w, 22));
  EXPECT_EQ(w.Result(), QStringLiteral("Mass per electron: fewer than 5 points (points 21 to 23)"));
  EXPECT_TRUE(w.plot().content().fitted.empty());
  f.parameters.potentialStep = -0.001L;
  w.Refresh();
  EXPECT_TRUE(w.plot().content().curves.empty());
  EXPECT_EQ(w.Result().toStdString(), TimeBaseFault(-0.001L, "10 mV/s"));
}

TEST(AgainstTime, CurrentAndFrequencyChangeOrMassAgainstTheTimeFromTheRunsStart) {
  DepositFixture f;
  TimeWindow w(f.graph, nullptr);
  ShowOnScreen(w);
  for (bool mass : {false, true}) {
    SCOPED_TRACE(mass);
    f.crystal.showMass = mass;
    w.Refresh();
    const PlotContent& c = w.plot().content();
    EXPECT_EQ(c.xTitle, QStringLiteral("t / s"));
    EXPECT_EQ(c.leftTitle, QStringLiteral("I / \u00b5A"));
    EXPECT_EQ(c.rightTitle, mass ? QStringLiteral("\u0394m / ng cm\u207b\u00b2") : QStringLiteral("\u0394f / Hz"));
    ASSERT_EQ(c.curves.size(), 2u);
    EXPECT_FALSE(c.curves[0].right);
    EXPECT_TRUE(c.curves[1].right);
    for (int k : {0, 99, 199}) {
      EXPECT_NEAR(c.curves[0].points[k].x(), k * kDt, 1e-12) << k;
      EXPECT_NEAR(c.curves[0].points[k].y(), CurrentOf(k) * 1e6, 1e-9) << k;
      const double change = -kCf * MassPerArea(k);
      EXPECT_NEAR(c.curves[1].points[k].y(), mass ? MassPerArea(k) * 1e8 : change, mass ? 1e-3 : 1e-5) << k;
    }
    EXPECT_EQ(w.Result(), QStringLiteral("%1 from the first point 5000012.5 Hz").arg(mass ? "\u0394m" : "\u0394f"));
    // The time axis begins at the run's start, the margin notwithstanding.
    EXPECT_EQ(w.plot().Shown().x.low, 0);
    EXPECT_EQ(w.plot().TickTexts(0).front(), QStringLiteral("0.0"));
  }
}

TEST(PlotNavigation, WheelDragsAndHomeAsInTheGraph) {
  DepositFixture f;
  TimeWindow w(f.graph, nullptr);
  ShowOnScreen(w);
  CurvePlot& plot = w.plot();
  ASSERT_TRUE(plot.Following());
  const CurvePlot::Ranges fitted = plot.Shown();
  const QRect a = plot.PlotArea();
  const QPoint middle = a.center();
  auto xAt = [&](int x) {
    const auto r = plot.Shown();
    return double(ValueAtPixel(r.x, a.left(), a.left() + a.width(), x));
  };
  auto leftAt = [&](int y) {
    const auto r = plot.Shown();
    return double(ValueAtPixel(r.left, a.top() + a.height(), a.top(), y));
  };
  // One notch away: every axis 0.8 as wide, the values under the mouse kept.
  const double x0 = xAt(middle.x()), y0 = leftAt(middle.y());
  test::Wheel(plot, middle, 1);
  EXPECT_FALSE(plot.Following());
  CurvePlot::Ranges r = plot.Shown();
  EXPECT_NEAR(double(r.x.high - r.x.low), 0.8 * double(fitted.x.high - fitted.x.low), 1e-9);
  EXPECT_NEAR(double(r.left.high - r.left.low), 0.8 * double(fitted.left.high - fitted.left.low), 1e-9);
  EXPECT_NEAR(double(r.right.high - r.right.low), 0.8 * double(fitted.right.high - fitted.right.low), 1e-9);
  EXPECT_NEAR(xAt(middle.x()), x0, 1e-9);
  EXPECT_NEAR(leftAt(middle.y()), y0, 1e-9);
  // Ctrl: the time axis alone; Shift: the vertical ones alone.
  test::Wheel(plot, middle, -1, Qt::ControlModifier);
  CurvePlot::Ranges s = plot.Shown();
  EXPECT_NEAR(double(s.x.high - s.x.low), double(fitted.x.high - fitted.x.low), 1e-9);
  EXPECT_EQ(s.left, r.left);
  test::Wheel(plot, middle, -1, Qt::ShiftModifier);
  r = plot.Shown();
  EXPECT_EQ(r.x, s.x);
  EXPECT_NEAR(double(r.left.high - r.left.low), double(fitted.left.high - fitted.left.low), 1e-9);
  // A right-button rectangle becomes the view.
  const QPoint from(a.left() + 100, a.top() + 50), to(a.left() + 300, a.top() + 250);
  const double xFrom = xAt(from.x()), xTo = xAt(to.x()), yTop = leftAt(from.y()), yBottom = leftAt(to.y());
  test::Drag(plot, Qt::RightButton, to, from);
  r = plot.Shown();
  EXPECT_NEAR(double(r.x.low), xFrom, 1e-9);
  EXPECT_NEAR(double(r.x.high), xTo, 1e-9);
  EXPECT_NEAR(double(r.left.low), yBottom, 1e-9);
  EXPECT_NEAR(double(r.left.high), yTop, 1e-9);
  // Middle drag 40 pixels to the right: the values follow the mouse.
  const double perPixel = double(r.x.high - r.x.low) / a.width();
  test::Drag(plot, Qt::MiddleButton, middle, middle + QPoint(40, 0));
  s = plot.Shown();
  EXPECT_NEAR(double(s.x.low), double(r.x.low) - 40 * perPixel, 1e-9);
  EXPECT_EQ(s.left, r.left);
  // Space and the left button pan too.
  QTest::keyPress(&plot, Qt::Key_Space);
  test::Drag(plot, Qt::LeftButton, middle, middle + QPoint(0, 20));
  QTest::keyRelease(&plot, Qt::Key_Space);
  EXPECT_GT(plot.Shown().left.low, s.left.low);
  EXPECT_EQ(plot.Shown().x, s.x);
  // Home follows the data again: new points widen the axes.
  QTest::keyClick(&plot, Qt::Key_Home);
  EXPECT_TRUE(plot.Following());
  EXPECT_EQ(plot.Shown().x, fitted.x);
  f.Deposit(200, 400);
  w.Refresh();
  EXPECT_GT(plot.Shown().x.high, fitted.x.high);
  // F does the same after a zoom.
  test::Wheel(plot, middle, 2);
  QTest::keyClick(&plot, Qt::Key_F);
  EXPECT_TRUE(plot.Following());
}

TEST(PlotWindows, TheViewMenuOpensThemAlsoDuringARun) {
  test::TestBench bench;
  MainWindow& window = bench.window();
  for (auto [command, text] : {std::pair{Command::MassAgainstCharge, "&Mass against charge"},
                               std::pair{Command::AgainstTime, "Against &time"}}) {
    SCOPED_TRACE(text);
    QAction* item = window.menuAction(command);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromLatin1(text));
    EXPECT_EQ(window.plotWindow(command), nullptr);
    window.LockCommands(true);  // as a run does
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(window.menuAction(Command::Open)->isEnabled());
    item->trigger();
    window.LockCommands(false);
    ASSERT_NE(window.plotWindow(command), nullptr);
    EXPECT_TRUE(window.plotWindow(command)->isVisible());
  }
  EXPECT_EQ(window.plotWindow(Command::MassAgainstCharge)->windowTitle(), QStringLiteral("Mass against charge"));
  EXPECT_EQ(window.plotWindow(Command::AgainstTime)->windowTitle(), QStringLiteral("Against time"));
}

}  // namespace
}  // namespace kavro
