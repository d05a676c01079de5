// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanRateFits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kavro {
namespace {

// Three points worked by hand: sum xy = 31, sum x^2 = 14, so the slope is
// 31/14; the residual sum is sum y^2 - 31^2/14 = 5/14 on 2 degrees of
// freedom; the spread of y about its mean 13/3 is 38/3.
TEST(ScanRateFits, LineThroughOriginMatchesTheHandWorkedSums) {
  const std::vector<double> x{1, 2, 3}, y{2, 4, 7};
  const auto f = FitThroughOrigin(x, y);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->slope, 31.0 / 14);
  EXPECT_DOUBLE_EQ(f->slopeError, std::sqrt(5.0 / 14 / 2 / 14));
  EXPECT_DOUBLE_EQ(f->r2, 1 - (5.0 / 14) / (38.0 / 3));
  EXPECT_EQ(f->points, 3);

  // A line through the origin that misses a flat trend says so: y constant
  // has no spread, a falling one a negative R^2.
  const std::vector<double> falling{3, 2, 1};
  EXPECT_LT(FitThroughOrigin(x, falling)->r2, 0);
  const std::vector<double> none{1}, zeros{0, 0};
  EXPECT_FALSE(FitThroughOrigin(none, none));
  EXPECT_FALSE(FitThroughOrigin(zeros, y));
}

// x 0..3, y 1 3 4 8: mean x 1.5, mean y 4, Sxx 5, Sxy 11, so slope 2.2 and
// intercept 0.7; residuals 0.3 0.1 -1.1 0.7 sum to 1.8 in squares.
TEST(ScanRateFits, StraightLineMatchesTheHandWorkedSums) {
  const std::vector<double> x{0, 1, 2, 3}, y{1, 3, 4, 8};
  const auto f = FitStraightLine(x, y);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->slope, 2.2, 1e-12);
  EXPECT_NEAR(f->intercept, 0.7, 1e-12);
  EXPECT_NEAR(f->slopeError, std::sqrt(1.8 / 2 / 5), 1e-12);
  // syy = 9 + 1 + 0 + 16 = 26
  EXPECT_NEAR(f->r2, 1 - 1.8 / 26, 1e-12);
  const std::vector<double> same{2, 2, 2, 2};
  EXPECT_FALSE(FitStraightLine(same, y));
}

// The textbook's form at 25 C: ip = 2.69e5 n^1.5 A C D^0.5 v^0.5 with A in
// cm^2, C in mol/cm^3 and D in cm^2/s; its factor is rounded to three
// figures, so the two agree to about 0.15 %.
double TextbookPeakCurrent(double n, double areaCm2, double molPerCm3, double dCm2PerS, double speed) {
  return 2.69e5 * std::pow(n, 1.5) * areaCm2 * molPerCm3 * std::sqrt(dCm2PerS) * std::sqrt(speed);
}

TEST(ScanRateFits, RandlesSevcikAgreesWithTheTextbookFormAndFitsBackDOrArea) {
  const double speeds[] = {0.01, 0.02, 0.05, 0.1, 0.2};
  struct Row {
    double n, area, d, conc;
  };
  for (const Row& row : {Row{1, 1e-5, 1e-9, 0.07}, Row{2, 3e-6, 6.5e-10, 1.5}}) {
    SCOPED_TRACE(row.n);
    CouplePhysics c{row.n, row.area, row.d, row.conc, 298.15};
    std::vector<double> currents;
    for (double v : speeds) {
      const double textbook = TextbookPeakCurrent(row.n, row.area * 1e4, row.conc * 1e-6, row.d * 1e4, v);
      EXPECT_NEAR(RandlesSevcikCurrent(c, v) / textbook, 1, 0.002);
      currents.push_back(-textbook);  // a cathodic peak: its magnitude counts
    }
    CouplePhysics areaGiven = c;
    areaGiven.diffusion = 0;
    const auto d = FitRandlesSevcik(speeds, currents, areaGiven);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->diffusionFitted);
    EXPECT_NEAR(d->value / row.d, 1, 0.004);
    EXPECT_NEAR(d->fit.r2, 1, 1e-9);
    EXPECT_LT(d->valueError / d->value, 1e-6);

    CouplePhysics dGiven = c;
    dGiven.area = 0;
    const auto a = FitRandlesSevcik(speeds, currents, dGiven);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->diffusionFitted);
    EXPECT_NEAR(a->value / row.area, 1, 0.002);
  }
  // Neither or both of area and D: nothing to fit.
  const double one[] = {1e-6, 2e-6};
  EXPECT_FALSE(FitRandlesSevcik(speeds, one, CouplePhysics{1, 1e-5, 1e-9, 0.07, 298.15}));
  EXPECT_FALSE(FitRandlesSevcik(speeds, one, CouplePhysics{1, 0, 0, 0.07, 298.15}));
}

// The standard error of D, carried from the slope's, against a numerical
// derivative: D moved by the fit of currents scaled by (1 + se/s).
TEST(ScanRateFits, ErrorOfDFollowsTheSlopeErrorByNumericalDerivative) {
  const double speeds[] = {0.01, 0.02, 0.05, 0.1, 0.2};
  const CouplePhysics c{1, 1e-5, 0, 0.07, 298.15};
  const double scatter[] = {1.02, 0.97, 1.01, 0.995, 1.0};
  std::vector<double> currents;
  for (int k = 0; k < 5; ++k)
    currents.push_back(scatter[k] * RandlesSevcikCurrent({1, 1e-5, 1e-9, 0.07, 298.15}, speeds[k]));
  const auto fit = FitRandlesSevcik(speeds, currents, c);
  ASSERT_TRUE(fit);
  const double h = 1e-4;
  std::vector<double> moved;
  for (double i : currents) moved.push_back(i * (1 + h));
  const double dD = FitRandlesSevcik(speeds, moved, c)->value - fit->value;
  const double relative = fit->fit.slopeError / fit->fit.slope;
  EXPECT_NEAR(fit->valueError, dD / h * relative, 1e-3 * fit->valueError);
  EXPECT_GT(fit->valueError, 0);
}

TEST(ScanRateFits, LogSlopeAndItsWords) {
  const double speeds[] = {0.01, 0.03, 0.1, 0.3, 1};
  std::vector<double> diffusing, adsorbed;
  for (double v : speeds) {
    diffusing.push_back(-3e-6 * std::sqrt(v));
    adsorbed.push_back(5e-6 * v);
  }
  const auto d = FitLogSlope(speeds, diffusing);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->fit.slope, 0.5, 1e-12);
  EXPECT_NEAR(d->fit.slopeError, 0, 1e-12);
  EXPECT_STREQ(LogSlopeWords(d->kind), "diffusion-controlled");
  EXPECT_STREQ(LogSlopeWords(FitLogSlope(speeds, adsorbed)->kind), "adsorbed");

  struct Case {
    double slope;
    const char* words;
  };
  for (const Case& k : {Case{0.39, "mixed"}, Case{0.4, "diffusion-controlled"}, Case{0.6, "diffusion-controlled"},
                        Case{0.61, "mixed"}, Case{0.75, "mixed"}, Case{0.89, "mixed"}, Case{0.9, "adsorbed"},
                        Case{1.1, "adsorbed"}, Case{1.11, "mixed"}})
    EXPECT_STREQ(LogSlopeWords(ClassifyLogSlope(k.slope)), k.words) << k.slope;

  const double zero[] = {0, 1e-6, 1e-6, 1e-6, 1e-6};
  EXPECT_FALSE(FitLogSlope(speeds, zero));
}

// Lavagnini's fit of Nicholson's working curve, psi = (-0.6288 + 0.0021 X)
// / (1 - 0.017 X) with X = n dEp in mV, is an independent reading of the
// same curve; it follows the table to a few percent between 65 and 141 mV.
double Lavagnini(double millivolts) { return (-0.6288 + 0.0021 * millivolts) / (1 - 0.017 * millivolts); }

TEST(ScanRateFits, NicholsonPsiFromTheTable) {
  // The table's own rows.
  struct Row {
    double mv, psi;
  };
  for (const Row& r : {Row{61, 20}, Row{65, 5}, Row{72, 2}, Row{84, 1}, Row{105, 0.5}, Row{141, 0.25}, Row{212, 0.1}})
    EXPECT_NEAR(*NicholsonPsi(r.mv / 1000, 1, 298.15), r.psi, 1e-9 * r.psi) << r.mv;
  // Between rows, against the independent fit.
  for (double mv = 66; mv <= 141; mv += 5) {
    const auto psi = NicholsonPsi(mv / 1000, 1, 298.15);
    ASSERT_TRUE(psi) << mv;
    EXPECT_NEAR(*psi / Lavagnini(mv), 1, 0.06) << mv;
  }
  // Falling all the way: a larger separation, a slower couple.
  double last = 1e9;
  for (double mv = 61; mv <= 212; mv += 0.5) {
    const double psi = *NicholsonPsi(mv / 1000, 1, 298.15);
    EXPECT_LT(psi, last) << mv;
    last = psi;
  }
  // n dEp is the table's axis, and the separation grows with T.
  EXPECT_NEAR(*NicholsonPsi(0.042, 2, 298.15), 1, 1e-9);
  EXPECT_NEAR(*NicholsonPsi(0.084 * 323.15 / 298.15, 1, 323.15), 1, 1e-9);
  EXPECT_FALSE(NicholsonPsi(0.0605, 1, 298.15));
  EXPECT_FALSE(NicholsonPsi(0.2125, 1, 298.15));
  EXPECT_NEAR(ReversibleSeparation(1, 298.15), 0.05699, 1e-5);
  EXPECT_NEAR(ReversibleSeparation(2, 298.15), 0.02849, 1e-5);
}

// k0 = psi sqrt(pi D n F v / RT): at psi 1, D 1e-9 m^2/s, 0.1 V/s and 25 C,
// F/RT = 38.9217 /V, so sqrt(pi * 1e-9 * 38.9217 * 0.1) = 1.10579e-4 m/s.
TEST(ScanRateFits, RateConstantFromPsiAndFromASeries) {
  EXPECT_NEAR(RateConstantFromPsi(1, 1e-9, 1, 0.1, 298.15), 1.10579e-4, 1e-9);
  EXPECT_NEAR(RateConstantFromPsi(0.5, 1e-9, 1, 0.4, 298.15), 1.10579e-4, 1e-9);

  // A couple of k0 = 2e-5 m/s: the speeds at which psi is 0.5 and 0.25
  // (105 and 141 mV), a reversible one (58 mV), one beyond the table
  // (250 mV) and one without a pair of peaks.
  const double k0 = 2e-5, d = 1e-9, f = kFaraday / (kGasConstant * 298.15);
  auto speedFor = [&](double psi) { return std::pow(k0 / psi, 2) / (std::numbers::pi * d * f); };
  const double speeds[] = {0.001, speedFor(0.5), speedFor(0.25), 5.0, 9.0};
  const double separations[] = {0.058, 0.105, 0.141, 0.250, std::nan("")};
  const RateConstantResult r = EstimateRateConstant(speeds, separations, d, 1, 298.15);
  EXPECT_EQ(r.status, RateConstantStatus::Estimated);
  EXPECT_NEAR(r.k0 / k0, 1, 1e-9);
  EXPECT_NEAR(r.k0Error, 0, 1e-15);
  EXPECT_EQ(r.used, (std::vector<int>{1, 2}));

  const double reversible[] = {0.057, 0.0605, 0.0619, 0.058, 0.059};
  const RateConstantResult rr = EstimateRateConstant(speeds, reversible, d, 1, 298.15);
  EXPECT_EQ(rr.status, RateConstantStatus::Reversible);
  EXPECT_STREQ(RateConstantWords(rr.status), "reversible in this range");
  EXPECT_TRUE(rr.used.empty());
  const double beyond[] = {0.057, 0.30, 0.40, 0.50, 0.60};
  EXPECT_EQ(EstimateRateConstant(speeds, beyond, d, 1, 298.15).status, RateConstantStatus::BeyondTable);
}

}  // namespace
}  // namespace kavro
