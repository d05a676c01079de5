// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "GraphFixture.h"
#include "analysis/Analysis.h"
#include "export/CsvExport.h"
#include "analysis/AnalysisStretch.h"
#include "analysis/EqcmAnalysis.h"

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

MassFitInput Input(double dt, double reference, const Background* background = nullptr) {
  MassFitInput in;
  in.dt = dt;
  in.referenceFrequency = reference;
  in.background = background;
  return in;
}

TEST(MassPerElectron, CopperDepositionGivesHalfItsMolarMass) {
  CrystalSettings crystal;
  const double dt = 0.1;
  const PointCollection pc = Deposition(300, -2e-6, dt, crystal);
  const MassChargeFit fit = FitMassPerElectron(pc, 299, 0, Input(dt, 5e6), crystal);
  ASSERT_TRUE(fit.refusal.empty()) << fit.refusal;
  // 6-byte reals keep the frequencies to about 1e-5 Hz of 5 MHz.
  EXPECT_NEAR(double(fit.massPerElectron), 31.773, 0.01);
  EXPECT_LT(double(fit.standardError), 0.01);
  EXPECT_GT(double(fit.rSquared), 0.999999);
  EXPECT_EQ(fit.points, 300);
  EXPECT_NEAR(double(fit.charge) / (-2e-6 * dt * 299), 1, 1e-9);  // summed in 6-byte reals
  EXPECT_NEAR(double(fit.massChange), 2e-6 * dt * 299 * 0.063546 / 2 / kFaradayConstant, 1e-13);
  EXPECT_TRUE(fit.flags.empty());
  EXPECT_EQ(MassPerElectronText(fit), "Mass per electron: 31.8 g/mol");
  // Stripping the same film (anodic current, mass falling) gives the same M/n.
  PointCollection stripping;
  for (int k = 299; k >= 0; --k)
    stripping.Append(MeasurePoint{1, pc[k].potential, 2e-6L, pc[k].frequency});
  EXPECT_NEAR(double(FitMassPerElectron(stripping, 0, 299, Input(dt, 5e6), crystal).massPerElectron),
              31.773, 0.01);
}

TEST(MassPerElectron, ABackgroundStretchTakesOffTheDriftAndTheDoubleLayer) {
  // 100 points before the wave: the double layer's -0.2 uA and the
  // crystal's drift of -0.05 Hz/s; then copper deposits at -2 uA more.
  CrystalSettings crystal;
  const double dt = 0.1, drift = -0.05, doubleLayer = -0.2e-6, faradaic = -2e-6;
  const double kgPerCoulomb = 0.063546 / (2 * kFaradayConstant);
  PointCollection pc;
  double mass = 0;
  for (int k = 0; k < 400; ++k) {
    const double i = doubleLayer + (k >= 100 ? faradaic : 0);
    pc.Append(MeasurePoint{1, 0.1 - 0.001 * k, i, 5e6 + drift * k * dt - mass / crystal.area * crystal.Sensitivity()});
    mass -= (i - doubleLayer) * dt * kgPerCoulomb;  // the step's deposit, read at the next point
  }
  const Background bg = FitBackground(pc, Stretch{0, 99, {}}, dt);
  EXPECT_NEAR(double(bg.drift), drift, 1e-5);
  EXPECT_NEAR(double(bg.meanCurrent), doubleLayer, 1e-15);
  const MassChargeFit fit = FitMassPerElectron(pc, 100, 399, Input(dt, 5e6, &bg), crystal);
  ASSERT_TRUE(fit.refusal.empty()) << fit.refusal;
  EXPECT_NEAR(double(fit.massPerElectron), 31.773, 0.03);
  // Without it the drift and the charge that moves no mass bend M/n by
  // more than 2 %.
  const MassChargeFit plain = FitMassPerElectron(pc, 100, 399, Input(dt, 5e6), crystal);
  EXPECT_GT(std::fabs(double(plain.massPerElectron) / 31.773 - 1), 0.02);
}

TEST(MassPerElectron, RefusalsAndFlags) {
  CrystalSettings crystal;
  const double dt = 0.1;
  struct Case {
    const char* name;
    int points;
    double current;            // A
    double hertzPerPoint;      // the frequency's change
    double noise;              // Hz, alternating
    int damping;
    const char* refusal;       // "" for a result
    std::vector<std::string> flags;
  };
  const Case cases[] = {
      {"four points", 4, -2e-6, -0.3, 0, 0, "fewer than 5 points", {}},
      {"no current", 50, 0, -0.3, 0, 0, "no charge passed", {}},
      // A redox couple: charge passes, the crystal's mass stays.
      {"no deposit", 50, -2e-6, 0, 1e-3, 0, "no mass change above the frequency noise", {}},
      // A change of 6 times the noise: a result, R^2 about 0.76.
      {"noisy", 50, -2e-6, -0.05, 0.4, 0, "", {kFlagLowRSquared}},
      {"smoothed", 50, -2e-6, -0.3, 0, 50, "", {kFlagSmoothedFrequency}},
  };
  for (const Case& c : cases) {
    PointCollection pc;
    for (int k = 0; k < c.points; ++k)
      pc.Append(MeasurePoint{1, -0.001 * k, c.current, 5e6 + c.hertzPerPoint * k + (k % 2 ? c.noise : -c.noise)});
    MassFitInput in = Input(dt, 5e6);
    in.dampingPercent = c.damping;
    const MassChargeFit fit = FitMassPerElectron(pc, 0, c.points - 1, in, crystal);
    EXPECT_EQ(fit.refusal, c.refusal) << c.name;
    EXPECT_EQ(fit.flags, c.flags) << c.name;
    if (*c.refusal) {
      EXPECT_EQ(MassPerElectronText(fit), std::string("Mass per electron: ") + c.refusal);
    }
  }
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

TEST(AnalysisStretch, PotentialsOnTheFirstBranchThatHoldsBoth) {
  // Two cycles of -0.4 -> 0.2 -> -0.4 V in 1 mV steps: each cycle an
  // anodic branch of 601 points and a cathodic one of 600.
  const PointCollection pc = Voltammogram(2, 0.05, -0.01, 0);
  using D = SweepDirection;
  struct Case {
    const char* name;
    double a, b;
    BranchChoice choice;
    int lo, hi;  // -1: refused
    const char* error;
  };
  const Case cases[] = {
      {"first in time", -0.15, -0.05, {}, 250, 350, ""},
      {"reversed order", -0.05, -0.15, {}, 250, 350, ""},
      {"cathodic", -0.15, -0.05, {{}, D::Cathodic}, 601 + 249, 601 + 349, ""},
      {"cycle 2", -0.15, -0.05, {2, {}}, 1201 + 250, 1201 + 350, ""},
      {"cycle 2 cathodic", -0.15, -0.05, {2, D::Cathodic}, 1201 + 601 + 249, 1201 + 601 + 349, ""},
      {"beyond the sweep", -0.15, 0.5, {}, -1, -1, "no branch comes within 1.0 mV of 500.0 mV"},
      {"no cycle 3", -0.15, -0.05, {3, {}}, -1, -1,
       "no branch in cycle 3 comes within 1.0 mV of -150.0 mV or of -50.0 mV"},
  };
  for (const Case& c : cases) {
    Stretch s;
    std::string error;
    const bool found = StretchByPotentials(pc, 0.001, c.a, c.b, c.choice, s, error);
    EXPECT_EQ(found, c.lo >= 0) << c.name << ": " << error;
    if (!found) {
      EXPECT_EQ(error, c.error) << c.name;
      continue;
    }
    EXPECT_EQ(s.lo, c.lo) << c.name;
    EXPECT_EQ(s.hi, c.hi) << c.name;
    ASSERT_TRUE(s.branch);
    EXPECT_EQ(s.branch->cycle, c.choice.cycle.value_or(1)) << c.name;
  }
  // A branch that holds each potential but not both: the first anodic
  // branch reaches 0.2 V, the cathodic one -0.4 V, each branch has both.
  PointCollection half;
  for (int k = 0; k <= 100; ++k) half.Append(MeasurePoint{1, 0.001 * k, 0, 5e6});
  for (int k = 99; k >= -100; --k) half.Append(MeasurePoint{1, 0.001 * k, 0, 5e6});
  Stretch s;
  std::string error;
  EXPECT_FALSE(StretchByPotentials(half, 0.001, 0.08, -0.05, BranchChoice{{}, D::Anodic}, s, error));
  EXPECT_EQ(error, "no anodic branch comes within 1.0 mV of -50.0 mV");
  EXPECT_TRUE(StretchByPotentials(half, 0.001, 0.08, -0.05, BranchChoice{}, s, error));
  EXPECT_EQ(s.branch->direction, D::Cathodic);
}

TEST(AnalysisStretch, FrequencyReferenceIsTheBaseOrTheFirstPoint) {
  PointCollection pc;
  pc.Append(MeasurePoint{1, 0, 0, 4999998.5});
  pc.Append(MeasurePoint{1, 0.001, 0, 4999990});
  const FrequencyReference base = ReferenceFrequency(pc, 5e6);
  EXPECT_TRUE(base.fromBase);
  EXPECT_EQ(double(base.frequency), 5e6);
  EXPECT_EQ(base.Text(), "base frequency 5000000 Hz");
  const FrequencyReference first = ReferenceFrequency(pc, 0);
  EXPECT_FALSE(first.fromBase);
  EXPECT_EQ(double(first.frequency), 4999998.5);
  EXPECT_EQ(first.Text(), "first point 4999998.5 Hz");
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
  // A base frequency set: the changes from it; left at 0: from the first
  // point (never the absolute frequency as a change).
  for (const long double base : {5e6L, 0.0L}) {
    const std::string csv = CsvText(pc, 0.1L, base, crystal);
    ASSERT_EQ(csv.substr(0, csv.find('\n') + 1), kCsvHeader);
    EXPECT_EQ(csv.find('\r'), std::string::npos);
    const auto rows = Rows(csv);
    ASSERT_EQ(rows.size(), 3u);
    const auto q = CumulativeCharge(pc, 0, 2, 0.1L);
    const long double reference = base != 0 ? base : static_cast<long double>(pc[0].frequency);
    for (int k = 0; k < 3; ++k) {
      const std::vector<double>& r = rows[k];
      ASSERT_EQ(r.size(), 9u);
      const double change = double(pc[k].frequency - reference);
      const double expected[9] = {double(k + 1), double(pc[k].cycle), pc[k].potential, pc[k].current,
                                  pc[k].frequency, change, crystal.MassPerArea(change),
                                  double(q[k]), double((k + 1) * 0.1L)};
      for (int col = 0; col < 9; ++col) EXPECT_EQ(r[col], expected[col]) << k << "," << col;
    }
  }
  EXPECT_EQ(CsvText(PointCollection{}, 0.1L, 5e6L, crystal), kCsvHeader);
}

TEST(CsvExport, CommentsNameTheReferenceAndABackgroundTakesItsDriftOff) {
  CrystalSettings crystal;
  PointCollection pc;
  for (int k = 0; k < 20; ++k) pc.Append(MeasurePoint{1, 0.001L * k, 1e-7L, 5e6L - 0.5L * k});
  const Background bg = FitBackground(pc, Stretch{0, 19, {}}, 0.1L);  // -5 Hz/s, 0.1 uA
  CsvOptions options;
  options.comments = true;
  options.background = &bg;
  const std::string csv = CsvText(pc, 0.1L, 0, crystal, options);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "# delta_frequency_Hz and delta_mass_kg_per_m2 from the first point 5000000 Hz");
  EXPECT_NE(csv.find("\n# background: points 1 to 20, drift -5 Hz/s"), std::string::npos) << csv;
  const std::string table = csv.substr(csv.find(kCsvHeader));
  for (const std::vector<double>& r : Rows(table)) {
    EXPECT_NEAR(r[5], 0, 1e-6);   // the drift is all the change
    EXPECT_NEAR(r[7], 0, 1e-18);  // the background's current all the charge
  }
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
  // The axis of -100 .. 100 Hz: 100 Hz above the base is a loss of 1766.8
  // ng/cm^2 (100 / 5.66009e6 kg/m^2). Drawn upward (the default) the gain
  // stands at the top; downward, the frequency's own top, as the graph
  // always drew it.
  struct Case {
    bool upward;
    const char *top, *bottom;
  };
  for (const Case& c : {Case{true, "1766.8 ng/cm2", "-1766.8 ng/cm2"},
                        Case{false, "-1766.8 ng/cm2", "1766.8 ng/cm2"}}) {
    f.crystal.massUpward = c.upward;
    f.graph.Paint();
    f.graph.OnLeftButtonDown(plot.center().x(), plot.center().y(), false);
    EXPECT_EQ(f.host.status[905], "2000.0 ng/cm2") << c.upward;
    EXPECT_EQ(f.graph.AxisLabel(4).trimmed(), c.top) << c.upward;
    EXPECT_EQ(f.graph.AxisLabel(5).trimmed(), c.bottom) << c.upward;
  }
}

TEST(GraphMass, AGrowingMassRisesByDefaultAndFallsWhenDrawnDownward) {
  // A deposit: the frequency falls 50 Hz from 0 V to 0.1 V, the current
  // stays at 0 (row 570). The axis is -100 .. 100 Hz over 1000 rows.
  auto deposit = [](test::GraphFixture& f) {
    f.Add(0, 0, 0);
    f.Add(0.1L, 0, -50);
  };
  const QRgb blue = qRgb(0, 0, 255);
  test::GraphFixture frequency;  // frequency change shown: the old picture
  deposit(frequency);
  frequency.graph.Paint();
  // Half-way along the segment from (570, 570): 25 Hz below 0 is 125 rows
  // down, a gain of 25 Hz worth is 125 rows up.
  struct Case {
    std::optional<bool> upward;  // none: the default
    int halfWayRow, emptyRow;
  };
  for (const Case& c : {Case{std::nullopt, 445, 695}, Case{true, 445, 695}, Case{false, 695, 445}}) {
    test::GraphFixture f;
    f.crystal.showMass = true;
    if (c.upward) f.crystal.massUpward = *c.upward;
    deposit(f);
    f.graph.Paint();
    const bool up = c.upward.value_or(true);
    EXPECT_EQ(f.Pixel(620, c.halfWayRow), blue) << up;
    EXPECT_NE(f.Pixel(620, c.emptyRow), blue) << up;
    // Drawn downward, everything but the right-hand numbers is the picture
    // of the frequency change, pixel for pixel.
    const QRect unlabelled(0, 0, f.graph.plotRect().right + 1, f.graph.image().height());
    EXPECT_EQ(f.graph.image().copy(unlabelled) == frequency.graph.image().copy(unlabelled), !up) << up;
    // The view follows the mouse either way: a drag of 40 rows down moves
    // both traces 40 rows down, and a rectangle zoomed to keeps its
    // corners' values where it put them.
    const int64_t before = f.graph.Transform().FrequencyY(-50);
    ASSERT_TRUE(f.graph.Pan(0, 40));
    f.graph.Paint();
    EXPECT_EQ(f.graph.Transform().FrequencyY(-50), before + 40) << up;
    ASSERT_TRUE(f.graph.ResetView());
    ASSERT_TRUE(f.graph.ZoomTo(QRect(QPoint(570, 445), QPoint(670, 570))));
    f.graph.Paint();  // the scales are the drawing's
    const PlotTransform z = f.graph.Transform();
    EXPECT_EQ(z.FrequencyY(up ? -25 : 25), z.rect.top) << up;
    EXPECT_EQ(z.FrequencyY(0), z.rect.bottom) << up;
  }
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
