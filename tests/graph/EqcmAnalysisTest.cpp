// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "GraphFixture.h"
#include "graph/Analysis.h"
#include "graph/CsvExport.h"
#include "graph/EqcmAnalysis.h"

namespace kavro {
namespace {

constexpr double kCopperMolarMass = 0.063546;  // kg/mol
constexpr int kCopperElectrons = 2;

// A deposition at constant cathodic current `amperes` (negative): each
// point's frequency falls by what Sauerbrey gives for the copper that
// Faraday's law deposits, starting from `f`.
PointCollection Deposition(int n, double amperes, double dt, const CrystalSettings& crystal,
                           double f = 5e6) {
  PointCollection pc;
  const double kgPerCoulomb = kCopperMolarMass / (kCopperElectrons * kFaradayConstant);
  for (int k = 0; k < n; ++k) {
    const double mass = -amperes * dt * k * kgPerCoulomb;  // kg, grows with the cathodic charge
    pc.Append(MeasurePoint{1, 0.1 - 0.001 * k, amperes, f - mass / crystal.area * crystal.Sensitivity()});
  }
  return pc;
}

TEST(MassPerElectron, CopperDepositionGivesHalfItsMolarMass) {
  CrystalSettings crystal;
  const double dt = 0.1;
  const PointCollection pc = Deposition(300, -2e-6, dt, crystal);
  const MassChargeFit fit = FitMassPerElectron(pc, 299, 0, dt, 5e6, crystal);
  ASSERT_TRUE(fit.chargePassed);
  // 6-byte reals keep the frequencies to about 1e-5 Hz of 5 MHz.
  EXPECT_NEAR(double(fit.massPerElectron), 31.773, 0.01);
  EXPECT_EQ(MassPerElectronText(fit), "Mass per electron: 31.8 g/mol");
  // Stripping the same film (anodic current, mass falling) gives the same M/n.
  PointCollection stripping;
  for (int k = 299; k >= 0; --k)
    stripping.Append(MeasurePoint{1, pc[k].potential, 2e-6L, pc[k].frequency});
  EXPECT_NEAR(double(FitMassPerElectron(stripping, 0, 299, dt, 5e6, crystal).massPerElectron),
              31.773, 0.01);
}

TEST(MassPerElectron, NoChargePassedSaysSo) {
  CrystalSettings crystal;
  PointCollection pc;
  for (int k = 0; k < 10; ++k) pc.Append(MeasurePoint{1, 0.001L * k, 0, 5e6L - k});
  const MassChargeFit fit = FitMassPerElectron(pc, 0, 9, 0.1, 5e6, crystal);
  EXPECT_FALSE(fit.chargePassed);
  EXPECT_EQ(MassPerElectronText(fit), "Mass per electron: no charge passed");
  EXPECT_FALSE(FitMassPerElectron(pc, 4, 4, 0.1, 5e6, crystal).chargePassed);
}

TEST(MassPerElectron, CumulativeChargeEndsAtTheTotalCharge) {
  PointCollection pc;
  for (int k = 0; k < 50; ++k) pc.Append(MeasurePoint{1, 0.001L * k, 1e-6L * std::sin(k * 0.3), 5e6L});
  const auto q = CumulativeCharge(pc, 40, 3, 0.01L);
  ASSERT_EQ(q.size(), 38u);
  EXPECT_EQ(q.front(), 0);
  EXPECT_EQ(q.back(), TotalCharge(pc, 3, 40, 0.01L));
}

TEST(MassReadOut, NanogramsPerSquareCentimetreWithoutANegativeZero) {
  CrystalSettings crystal;
  const double cf = crystal.Sensitivity();
  struct Case {
    double hertz;
    const char* text;
  };
  const Case cases[] = {
      {-cf * 1e-5, "1000.0 ng/cm2"},  // 1e-5 kg/m^2
      {cf * 2.5e-7, "-25.0 ng/cm2"},
      {1e-4, "0.0 ng/cm2"},  // a loss far below the last digit
      {-56.6, "1000.0 ng/cm2"},  // 56.60 Hz cm^2/ug at 5 MHz
      {-56.4, "996.5 ng/cm2"},
      {-cf * 0.99999e-3, "99999.0 ng/cm2"},
      {-cf * 1.5e-3, "150.0 ug/cm2"},
      {5e6, "-88338.3 ug/cm2"},  // a base frequency left at 0 Hz
      {-cf * 2, "200.0 mg/cm2"},
  };
  for (const Case& c : cases) EXPECT_EQ(MassReadOut(c.hertz, crystal), c.text) << c.hertz;
}

// A cyclic sweep over [lo, hi] in 1 mV steps with a Gaussian anodic peak on
// the way up and a cathodic one on the way down, both on a sloped line.
PointCollection Voltammogram(int cycles, double epa, double epc, double background) {
  PointCollection pc;
  auto peak = [](double e, double at) { return std::exp(-std::pow((e - at) / 0.03, 2)); };
  for (int c = 1; c <= cycles; ++c) {
    for (int k = 0; k <= 600; ++k) {
      const double e = -0.4 + 0.001 * k;
      pc.Append(MeasurePoint{uint8_t(c), e, background * e + 1e-6 * peak(e, epa), 5e6L});
    }
    for (int k = 599; k >= 0; --k) {
      const double e = -0.4 + 0.001 * k;
      pc.Append(MeasurePoint{uint8_t(c), e, background * e - 1e-6 * peak(e, epc), 5e6L});
    }
  }
  return pc;
}

TEST(Peaks, BranchesAndTheNearestPointOfOne) {
  const PointCollection pc = Voltammogram(2, 0.05, -0.01, 0);
  const std::vector<BranchRange> b = Branches(pc);
  ASSERT_EQ(b.size(), 4u);
  // The turning point at the top ends the forward branch.
  EXPECT_EQ(b[0].lo, 0);
  EXPECT_EQ(b[0].hi, 600);
  EXPECT_EQ(b[1].branch, Branch::Reverse);
  EXPECT_EQ(b[1].lo, 601);
  EXPECT_EQ(b[1].hi, 1200);
  EXPECT_EQ(b[2].cycle, 2);
  EXPECT_EQ(NearestOnBranch(pc, 1, Branch::Forward, -0.15), 250);
  EXPECT_EQ(NearestOnBranch(pc, 2, Branch::Reverse, -0.15), 1201 + 601 + 349);
  EXPECT_EQ(NearestOnBranch(pc, 3, Branch::Forward, 0), -1);
}

// The rows of a CSV text after its header, each field parsed as a double.
std::vector<std::vector<double>> Rows(const std::string& csv) {
  std::vector<std::vector<double>> rows;
  std::size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    std::vector<double> row;
    for (std::size_t f = at; f <= end;) {
      const std::size_t comma = std::min(csv.find(',', f), end);
      row.push_back(std::stod(csv.substr(f, comma - f)));
      f = comma + 1;
    }
    rows.push_back(row);
    at = end + 1;
  }
  return rows;
}

TEST(CsvExport, RowsGiveBackTheStoredValuesExactly) {
  CrystalSettings crystal;
  PointCollection pc;
  pc.Append(MeasurePoint{1, -0.2L, 1.5e-7L, 5000100});
  pc.Append(MeasurePoint{2, 0.125L, -2.5e-7L, 4999900.0000001L});
  pc.Append(MeasurePoint{2, 1.0L / 3, 1e-30L, 4999900});
  const std::string csv = CsvText(pc, 0.1L, 5e6L, crystal);
  ASSERT_EQ(csv.substr(0, csv.find('\n') + 1), kCsvHeader);
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  const auto rows = Rows(csv);
  ASSERT_EQ(rows.size(), 3u);
  const auto q = CumulativeCharge(pc, 0, 2, 0.1L);
  for (int k = 0; k < 3; ++k) {
    const std::vector<double>& r = rows[k];
    ASSERT_EQ(r.size(), 8u);
    const double change = double(pc[k].frequency - 5e6L);
    const double expected[8] = {double(k + 1), double(pc[k].cycle), pc[k].potential, pc[k].current,
                                pc[k].frequency, change, crystal.MassPerArea(change),
                                double(q[k])};
    for (int col = 0; col < 8; ++col) EXPECT_EQ(r[col], expected[col]) << k << "," << col;
  }
  EXPECT_EQ(CsvText(PointCollection{}, 0.1L, 5e6L, crystal), kCsvHeader);
}

TEST(GraphMass, RightHandAxisAndReadOutShowMassWhenChosen) {
  test::GraphFixture f;
  // 113.2 Hz below the base: 2.000e-5 kg/m^2 by Sauerbrey at 5 MHz
  // (113.2 / 5.66009e6).
  f.points.Append(MeasurePoint{1, 0.1L, 5e-4L, 10e6L - 113.2L});
  f.graph.Paint();
  const QRect plot(f.graph.plotRect().left, f.graph.plotRect().top,
                   f.graph.plotRect().right - f.graph.plotRect().left,
                   f.graph.plotRect().bottom - f.graph.plotRect().top);
  f.graph.OnLeftButtonDown(plot.center().x(), plot.center().y(), false);
  EXPECT_TRUE(f.host.status[905].endsWith(" Hz")) << f.host.status[905].toStdString();
  EXPECT_EQ(f.graph.AxisLabel(4).trimmed(), QString::fromLatin1(f.parameters.frequencyMaxText.str()));
  f.crystal.showMass = true;
  f.graph.Paint();
  f.graph.OnLeftButtonDown(plot.center().x(), plot.center().y(), false);
  EXPECT_EQ(f.host.status[905], "2000.0 ng/cm2");
  // The axis of -100 .. 100 Hz: 100 Hz above the base at the top is a loss
  // of 1766.8 ng/cm^2 (100 / 5.66009e6 kg/m^2).
  EXPECT_EQ(f.graph.AxisLabel(4).trimmed(), "-1766.8 ng/cm2");
  EXPECT_EQ(f.graph.AxisLabel(5).trimmed(), "1766.8 ng/cm2");
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

TEST(GraphMass, MassPerElectronAnalysisShowsMOverNAndTakesItsLineAwayAgain) {
  test::GraphFixture f;
  f.derived.baseFrequency = 5e6L;
  f.display.analysisMode = AnalysisMode::MassPerElectron;
  const double dt = 0.01;  // 1 mV at 0.1 V/s
  for (const MeasurePoint& p : Deposition(300, -1e-4, dt, f.crystal)) f.points.Append(p);
  f.graph.Paint();
  const QImage before = f.graph.image();
  const PlotTransform t = f.graph.Transform();
  auto click = [&](int index, bool ctrl) {
    const MeasurePoint& p = f.points[index];
    f.graph.OnLeftButtonDown(t.X(p.potential), t.CurrentY(p.current), ctrl);
  };
  click(0, false);
  const QImage cursorOnly = f.graph.image();
  click(299, true);
  EXPECT_EQ(f.host.status[908], "Mass per electron: 31.8 g/mol");
  EXPECT_NEAR(double(f.timePerPoint), dt, 1e-15);
  const CursorState& c = f.graph.cursor();
  ASSERT_TRUE(c.fitShown);
  // The fitted line runs over the frequency trace from the first point of
  // the stretch to the last.
  EXPECT_EQ(c.fitX1, t.X(f.points[0].potential));
  EXPECT_NEAR(c.fitY1, t.FrequencyYUnclamped(f.points[0].frequency - 5e6), 1);
  EXPECT_NEAR(c.fitY2, t.FrequencyYUnclamped(f.points[299].frequency - 5e6), 1);
  EXPECT_NE(f.graph.image(), cursorOnly);
  // Another analysis marks the next point without the line; a plain click
  // on the cursor's point then leaves the cursor alone on the graph.
  f.display.analysisMode = AnalysisMode::TotalCharge;
  click(150, true);
  EXPECT_FALSE(f.graph.cursor().fitShown);
  click(0, false);
  EXPECT_EQ(f.graph.image(), cursorOnly);
  EXPECT_NE(cursorOnly, before);
}

}  // namespace
}  // namespace kavro
