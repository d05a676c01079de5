// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanRateFits.h"

#include "analysis/LeastSquares.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kavro {

namespace {

// Nicholson's working curve for alpha = 0.5 with equal diffusion
// coefficients: n dEp (mV, at 25 C) against psi, in rising separation.
struct PsiRow {
  double separationMillivolts;
  double psi;
};
// NicholsonPsi relies on the rows rising in separation, and the range limits are read from the
// first and last row. Each psi must be positive because its logarithm is taken.
constexpr std::array<PsiRow, 13> kNicholson{{
    {61, 20},  {63, 7},    {64, 6},    {65, 5},     {66, 4},     {68, 3},    {72, 2},
    {84, 1},   {92, 0.75}, {105, 0.5}, {121, 0.35}, {141, 0.25}, {212, 0.1},
}};
constexpr double kTableTemperature = 298.15;

// n dEp in mV at 25 C: the table's axis. The separation scales with T.
double TableSeparation(double separation, double electrons, double temperature) {
  // For example, 0.070 V at n = 2 and 298.15 K becomes 140 on the table's axis.
  return separation * 1000 * electrons * kTableTemperature / temperature;
}
// The inverse of TableSeparation; both must change together, or the reported limits would no
// longer match the range NicholsonPsi accepts.
double FromTable(double millivolts, double electrons, double temperature) {
  return millivolts / 1000 / electrons * temperature / kTableTemperature;
}

}  // namespace

// Minimises the squared residuals of y = slope * x, so the slope is sxy / sxx: x = 1, 2 with y =
// 2, 4 gives 10 / 5 = 2. The shorter span sets the number of points; fewer than two points, or x
// all zero, gives no fit.
std::optional<ProportionalFit> FitThroughOrigin(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 2) return std::nullopt;
  double sxx = 0, sxy = 0, sy = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sxx += x[k] * x[k];
    sxy += x[k] * y[k];
    sy += y[k];
  }
  if (sxx == 0) return std::nullopt;
  ProportionalFit f;
  f.points = int(n);
  f.slope = sxy / sxx;
  const double mean = sy / double(n);
  double residual = 0, spread = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double r = y[k] - f.slope * x[k];
    residual += r * r;
    spread += (y[k] - mean) * (y[k] - mean);
  }
  // Only the slope is fitted, so n - 1 degrees of freedom remain, not n - 2 as for a line with an
  // intercept.
  f.slopeError = std::sqrt(residual / double(n - 1) / sxx);
  // The spread is taken about the mean although the line is tied to the origin, so r2 can be
  // negative: x = 1, 2 with y = 3, 2 gives slope 1.4, residual 3.2, spread 0.5 and r2 = -5.4.
  f.r2 = spread > 0 ? 1 - residual / spread : (residual == 0 ? 1 : 0);
  return f;
}

// Copies the common length of both spans into long double vectors for FitLine, and returns nothing
// when x holds a single distinct value, since no slope is then defined.
std::optional<LineFit> FitStraightLine(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 2) return std::nullopt;
  const FittedLine line = FitLine(std::vector<long double>(x.begin(), x.begin() + std::ptrdiff_t(n)),
                                  std::vector<long double>(y.begin(), y.begin() + std::ptrdiff_t(n)));
  if (!line.valid) return std::nullopt;
  LineFit f;
  f.points = int(n);
  f.slope = double(line.slope);
  f.intercept = double(line.intercept);
  f.slopeError = double(line.slopeError);
  // Points exactly on a flat line: a perfect fit here, where the shared
  // line says 0 for a y that does not vary.
  bool flat = true;
  for (std::size_t k = 1; k < n; ++k) flat = flat && y[k] == y[0];
  f.r2 = flat ? 1 : double(line.rSquared);
  return f;
}

// Gives a positive magnitude that grows with the square root of the speed: four times the speed
// doubles the current. FitRandlesSevcik solves this same equation for D or the area, so the two
// must stay in step.
double RandlesSevcikCurrent(const CouplePhysics& c, double speed) {
  const double nF = c.electrons * kFaraday;
  return kRandlesSevcikFactor * nF * c.area * c.concentration *
         std::sqrt(nF * speed * c.diffusion / (kGasConstant * c.temperature));
}

std::optional<RandlesSevcikResult> FitRandlesSevcik(std::span<const double> speeds,
                                                    std::span<const double> peakCurrents,
                                                    const CouplePhysics& c) {
  const bool areaGiven = c.area > 0;
  // Exactly one of area and diffusion must be positive, and the other is solved for; the equality
  // refuses both given and neither given.
  if (areaGiven == (c.diffusion > 0) || c.concentration <= 0 || c.electrons <= 0 || c.temperature <= 0)
    return std::nullopt;
  std::vector<double> root, current;
  for (std::size_t k = 0; k < std::min(speeds.size(), peakCurrents.size()); ++k) {
    root.push_back(std::sqrt(speeds[k]));
    // Magnitudes are fitted, so cathodic peaks with negative currents give a positive slope too.
    current.push_back(std::fabs(peakCurrents[k]));
  }
  const std::optional<ProportionalFit> fit = FitThroughOrigin(root, current);
  if (!fit || fit->slope <= 0) return std::nullopt;
  RandlesSevcikResult r;
  r.fit = *fit;
  const double nF = c.electrons * kFaraday;
  const double relative = fit->slopeError / fit->slope;
  // slope = 0.4463 nF A C sqrt(nF D / RT)
  const double front = kRandlesSevcikFactor * nF * c.concentration;
  if (areaGiven) {
    const double rootD = fit->slope / (front * c.area);
    r.diffusionFitted = true;
    // rootD is sqrt(nF D / RT), so squaring it and multiplying by RT / nF leaves D.
    r.value = rootD * rootD * kGasConstant * c.temperature / nF;
    // D goes with the square of the slope, so its relative error doubles: 3 % on the slope is 6 %
    // on D. The area below is proportional to the slope and keeps the 3 %.
    r.valueError = 2 * relative * r.value;
  } else {
    r.diffusionFitted = false;
    r.value = fit->slope / (front * std::sqrt(nF * c.diffusion / (kGasConstant * c.temperature)));
    r.valueError = relative * r.value;
  }
  return r;
}

const char* LogSlopeWords(LogSlopeKind kind) {
  switch (kind) {
    case LogSlopeKind::DiffusionControlled:
      return "diffusion-controlled";
    case LogSlopeKind::Adsorbed:
      return "adsorbed";
    case LogSlopeKind::Mixed:
      break;
  }
  return "mixed";
}

LogSlopeKind ClassifyLogSlope(double slope) {
  // Current going with the square root of the speed has a log slope of 0.5, and current
  // proportional to it a slope of 1; both windows include their ends. Everything else is Mixed, so
  // 0.75 is, and so is 0.2.
  if (slope >= 0.4 && slope <= 0.6) return LogSlopeKind::DiffusionControlled;
  if (slope >= 0.9 && slope <= 1.1) return LogSlopeKind::Adsorbed;
  return LogSlopeKind::Mixed;
}

std::optional<LogSlopeResult> FitLogSlope(std::span<const double> speeds, std::span<const double> peakCurrents) {
  std::vector<double> lv, li;
  for (std::size_t k = 0; k < std::min(speeds.size(), peakCurrents.size()); ++k) {
    // A logarithm needs a positive argument, so one such point refuses the whole series instead of
    // being dropped. A current rising tenfold while the speed rises a hundredfold gives a slope of
    // 0.5.
    if (speeds[k] <= 0 || peakCurrents[k] == 0) return std::nullopt;
    lv.push_back(std::log10(speeds[k]));
    li.push_back(std::log10(std::fabs(peakCurrents[k])));
  }
  const std::optional<LineFit> fit = FitStraightLine(lv, li);
  if (!fit) return std::nullopt;
  return LogSlopeResult{*fit, ClassifyLogSlope(fit->slope)};
}

double ReversibleSeparation(double electrons, double temperature) {
  // About 57.0 mV for n = 1 at 298.15 K, and half that for n = 2.
  return 2.218 * kGasConstant * temperature / (electrons * kFaraday);
}

double NicholsonSmallestSeparation(double electrons, double temperature) {
  return FromTable(kNicholson.front().separationMillivolts, electrons, temperature);
}

double NicholsonLargestSeparation(double electrons, double temperature) {
  return FromTable(kNicholson.back().separationMillivolts, electrons, temperature);
}

std::optional<double> NicholsonPsi(double separation, double electrons, double temperature) {
  const double x = TableSeparation(separation, electrons, temperature);
  // Written as a negated range test so that a NaN separation, for which both comparisons are
  // false, is refused too.
  if (!(x >= kNicholson.front().separationMillivolts && x <= kNicholson.back().separationMillivolts))
    return std::nullopt;
  for (std::size_t k = 1; k < kNicholson.size(); ++k) {
    const PsiRow& lo = kNicholson[k - 1];
    const PsiRow& hi = kNicholson[k];
    // Stops at the first row not below x, so x lies between lo and hi; an x equal to a row's
    // separation gives that row's psi.
    if (x > hi.separationMillivolts) continue;
    const double t = (x - lo.separationMillivolts) / (hi.separationMillivolts - lo.separationMillivolts);
    // Interpolates the logarithm of psi, which spans 20 to 0.1 over the table: x = 88 lies halfway
    // between 84 and 92, giving sqrt(1 * 0.75), about 0.866.
    return std::exp(std::log(lo.psi) + t * (std::log(hi.psi) - std::log(lo.psi)));
  }
  return kNicholson.back().psi;
}

double RateConstantFromPsi(double psi, double diffusion, double electrons, double speed, double temperature) {
  // Units follow the diffusion coefficient: cm2/s with a speed in V/s gives cm/s.
  return psi * std::sqrt(std::numbers::pi * diffusion * electrons * kFaraday * speed / (kGasConstant * temperature));
}

const char* RateConstantWords(RateConstantStatus status) {
  switch (status) {
    case RateConstantStatus::Reversible:
      return "reversible in this range";
    case RateConstantStatus::BeyondTable:
      return "beyond the psi table's range";
    case RateConstantStatus::Estimated:
      break;
  }
  return "";
}

RateConstantResult EstimateRateConstant(std::span<const double> speeds, std::span<const double> separations,
                                        double diffusion, double electrons, double temperature) {
  RateConstantResult r;
  // The margin is 5 mV whatever n is: at n = 1 and 298.15 K a separation must exceed about 62 mV
  // to count as kinetic.
  const double threshold = ReversibleSeparation(electrons, temperature) + 0.005;
  bool kinetic = false;
  std::vector<double> estimates;
  for (std::size_t k = 0; k < std::min(speeds.size(), separations.size()); ++k) {
    if (!std::isfinite(separations[k]) || separations[k] <= threshold) continue;
    // Set before the table lookup, so a series whose wide separations all fall outside the table
    // is reported as BeyondTable and not as reversible.
    kinetic = true;
    const std::optional<double> psi = NicholsonPsi(separations[k], electrons, temperature);
    if (!psi) continue;
    // Records positions in the input spans, since skipped points make the estimates shorter than
    // the input.
    r.used.push_back(int(k));
    estimates.push_back(RateConstantFromPsi(*psi, diffusion, electrons, speeds[k], temperature));
  }
  if (!kinetic) return r;
  if (estimates.empty()) {
    r.status = RateConstantStatus::BeyondTable;
    return r;
  }
  r.status = RateConstantStatus::Estimated;
  double sum = 0;
  for (double e : estimates) sum += e;
  r.k0 = sum / double(estimates.size());
  if (estimates.size() > 1) {
    double spread = 0;
    for (double e : estimates) spread += (e - r.k0) * (e - r.k0);
    // The standard error of the mean: estimates of 1 and 3 have mean 2 and spread 2, giving sqrt(2
    // / 1 / 2) = 1. A single estimate has no scatter to judge, so k0Error is left untouched.
    r.k0Error = std::sqrt(spread / double(estimates.size() - 1) / double(estimates.size()));
  }
  return r;
}

}  // namespace kavro
