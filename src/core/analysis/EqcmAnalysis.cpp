// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/EqcmAnalysis.h"

#include <algorithm>
#include <cmath>

#include "data/QuantityParser.h"
#include "data/Real48.h"
#include "analysis/LeastSquares.h"

namespace kavro {


// Turns the points of a microbalance run into charge, mass and a mass-per-electron figure, then
// into text. Two charge sums are in use: the trapezoid sum here, and in FitMassPerElectron and
// MassAgainstCharge a sum that gives a point only the steps before it. FitMassPerElectron passes
// its charges and masses to FitLine and fills a MassChargeFit; its refusal decides what
// MassPerElectronText prints, and FittedFrequency turns its line back into a frequency. Nothing is
// kept between calls.
std::vector<long double> CumulativeCharge(const PointCollection& points, int first, int second,
                                          long double dt) {
  auto [lo, hi] = std::minmax(first, second);
  std::vector<long double> q;
  q.reserve(std::size_t(hi - lo + 1));
  long double sum = 0;
  q.push_back(sum);
  for (int k = lo; k < hi; ++k) {
    // Every partial sum is rounded, not just the last, because rounding only at the end could give
    // other digits. Currents of 1 and 3 uA with dt = 0.1 s add 0.2 uC.
    sum = RoundToReal48(sum + 0.5L * (points[k].current + points[k + 1].current) * dt);
    q.push_back(sum);
  }
  return q;
}

MassChargeFit FitMassPerElectron(const PointCollection& points, int first, int second,
                                 const MassFitInput& input, const CrystalSettings& crystal) {
  const auto [lo, hi] = std::minmax(first, second);
  MassChargeFit fit;
  fit.points = hi - lo + 1;
  const long double offset = input.background ? input.background->meanCurrent : 0;
  const long double drift = input.background ? input.background->drift : 0;
  std::vector<long double> q, mass, currents;
  long double sum = 0;
  for (int k = lo; k <= hi; ++k) {
    // The step into point k carries the current of point k - 1: net currents of 1, 2 and 3 uA at 1
    // s give charges of 0, 1 and 3 uC, and the last current never enters the sum.
    if (k > lo) sum = RoundToReal48(sum + (points[k - 1].current - offset) * input.dt);
    q.push_back(sum);
    currents.push_back(points[k].current);
    // Drift time counts from point 0 of the collection, not from lo: at 0.1 Hz/s, k = 200 and dt =
    // 0.5 s take off 10 Hz.
    const long double f = points[k].frequency - drift * (k * input.dt);
    mass.push_back(crystal.MassPerArea(double(f - input.referenceFrequency)) * crystal.area);
  }
  fit.charge = sum;
  const FittedLine line = FitLine(q, mass);
  fit.chargePassed = line.valid;
  fit.slope = line.slope;
  fit.intercept = line.intercept;
  fit.rSquared = line.rSquared;
  // The factor 1000 turns kg into g: a slope of -3.293e-7 kg/C gives about 31.8 g/mol.
  fit.massPerElectron = -kFaradayConstant * line.slope * 1000;
  fit.standardError = kFaradayConstant * line.slopeError * 1000;
  fit.massChange = line.slope * (q.back() - q.front());
  // The charge's resolution over the stretch: its currents' smallest step
  // (a converter's code) over every point's time.
  std::sort(currents.begin(), currents.end());
  long double resolution = 0;
  for (std::size_t k = 1; k < currents.size(); ++k) {
    const long double step = currents[k] - currents[k - 1];
    // Equal neighbours are skipped, so sorted currents 1, 1, 3, 4 uA give 1 uA. If all are equal
    // the resolution stays 0 and only a charge of exactly zero fails the test against it.
    if (step > 0 && (resolution == 0 || step < resolution)) resolution = step;
  }
  const long double chargeResolution = resolution * input.dt * fit.points;
  // The first reason that applies wins. The figures above are already filled in, so a caller must
  // look at refusal before using them.
  if (fit.points < 5)
    fit.refusal = "fewer than 5 points";
  else if (!line.valid || std::fabs(fit.charge) <= 20 * chargeResolution)
    fit.refusal = "no charge passed";
  else if (std::fabs(fit.massChange) < 3 * line.residual)
    fit.refusal = "no mass change above the frequency noise";
  if (fit.refusal.empty() && fit.rSquared < 0.9) fit.flags.push_back(kFlagLowRSquared);
  if (input.dampingPercent > 0) fit.flags.push_back(kFlagSmoothedFrequency);
  return fit;
}

MassChargeCurve MassAgainstCharge(const PointCollection& points, std::size_t count, long double dt,
                                  long double referenceFrequency, const CrystalSettings& crystal) {
  MassChargeCurve out;
  count = std::min(count, points.size());
  out.charge.reserve(count);
  out.mass.reserve(count);
  long double sum = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) sum = RoundToReal48(sum + points[k - 1].current * dt);
    out.charge.push_back(sum / crystal.area);
    out.mass.push_back(crystal.MassPerArea(double(points[k].frequency - referenceFrequency)));
  }
  return out;
}

std::string MassPerElectronText(const MassChargeFit& fit) {
  if (!fit.refusal.empty()) return "Mass per electron: " + fit.refusal;
  return "Mass per electron: " + FormatFixed(fit.massPerElectron, 1) + " g/mol";
}

long double FittedFrequency(const MassChargeFit& fit, long double q, long double referenceFrequency,
                            const CrystalSettings& crystal) {
  // Undoes the mass calculation: kg over the area, times the sensitivity, is a shift in Hz,
  // subtracted because added mass lowers the frequency.
  const long double massPerArea = (fit.intercept + fit.slope * q) / crystal.area;
  return referenceFrequency - massPerArea * crystal.Sensitivity();
}

std::string MassReadOut(long double frequencyChange, const CrystalSettings& crystal) {
  long double shown = crystal.MassPerArea(double(frequencyChange)) * kNanogramsPerSquareCentimetre;
  // Films of a few nanograms per square centimetre up to thick deposits:
  // the larger prefixes keep the text inside the axis label and the field.
  const char* unit = " ng/cm2";
  // The larger limit must be tested first, or 3e8 would stop at the ug branch; here it reads 300.0
  // mg/cm2.
  if (std::fabs(shown) >= 1e8L) {
    shown /= 1e6L;
    unit = " mg/cm2";
  } else if (std::fabs(shown) >= 1e5L) {
    shown /= 1e3L;
    unit = " ug/cm2";
  }
  return FormatFixed(shown, 1) + unit;
}

}  // namespace kavro
