// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the microbalance adds to a voltammogram: the mass moved per charge
// passed (mass per electron, M/n). Pure arithmetic on the points, shared by
// the window and the command line.

#include <string>
#include <vector>

#include "data/CrystalSettings.h"
#include "data/PointCollection.h"
#include "analysis/AnalysisStretch.h"

namespace kavro {

// Charge passed from the lower index to each point of the stretch, the
// same trapezoid sums (held at 6-byte-real precision) as TotalCharge:
// element k is the charge from lo to lo + k (coulombs), element 0 is 0.
std::vector<long double> CumulativeCharge(const PointCollection& points, int first, int second,
                                          long double dt);

// Mass per electron over a stretch: the least-squares line of the mass
// change (kg: Sauerbrey's mass per area from the frequency less the
// reference and less the background's drift, times the area) against the
// charge passed (C, less the background's mean current). The charge at a
// point is summed to the end of the step before it: a point's frequency
// was read as its step began, so mass and charge are of the same instant.
struct MassFitInput {
  long double dt = 0;               // s per point
  long double referenceFrequency = 0;  // Hz (ReferenceFrequency)
  const Background* background = nullptr;  // drift and mean current taken off
  int dampingPercent = 0;           // the run's frequency smoothing
};
struct MassChargeFit {
  // Empty: a result. Else why there is none ("fewer than 5 points", "no
  // charge passed", "no mass change above the frequency noise").
  std::string refusal;
  bool chargePassed = false;  // a line was fitted (the refusal may still say it is noise)
  long double slope = 0;      // kg/C
  long double intercept = 0;  // kg, at the stretch's first (lower) point
  // M/n in g/mol. A cathodic (negative) charge deposits: mass gained per
  // negative coulomb counts positive, so M/n = -F * slope.
  long double massPerElectron = 0;
  long double standardError = 0;  // g/mol, of M/n from the slope's
  long double rSquared = 0;
  int points = 0;
  long double massChange = 0;  // kg, the fitted line's change over the stretch
  long double charge = 0;      // C, over the stretch
  std::vector<std::string> flags;
};
inline constexpr const char* kFlagLowRSquared = "R\u00b2 below 0.9";
inline constexpr const char* kFlagSmoothedFrequency = "smoothed frequency: the mass lags the charge";
MassChargeFit FitMassPerElectron(const PointCollection& points, int first, int second,
                                 const MassFitInput& input, const CrystalSettings& crystal);
// The mass change per area against the charge per area passed since the
// first point, for each of the first `count` points: what the mass-against-
// charge plot draws. The charge at a point is summed to the end of the
// step before it and the mass taken from the frequency less the
// reference, as FitMassPerElectron takes both, so a stretch's fitted line
// lies on these points.
struct MassChargeCurve {
  std::vector<long double> charge;  // C/m^2
  std::vector<long double> mass;    // kg/m^2
};
MassChargeCurve MassAgainstCharge(const PointCollection& points, std::size_t count, long double dt,
                                  long double referenceFrequency, const CrystalSettings& crystal);

// "Mass per electron: 31.8 g/mol", or "Mass per electron: " and the refusal.
std::string MassPerElectronText(const MassChargeFit& fit);

// The frequency (Hz, absolute) the fitted line gives at the charge `q`
// passed since the stretch's first point: for drawing the fit over the
// frequency trace (without a background's drift).
long double FittedFrequency(const MassChargeFit& fit, long double q, long double referenceFrequency,
                            const CrystalSettings& crystal);

// Mass change per area in ng/cm^2 for a frequency change, as the window
// shows it ("-176.7 ng/cm2"), in ug/cm^2 from 1e5 ng/cm^2 and mg/cm^2 from
// 1e8 ng/cm^2; never "-0.0".
std::string MassReadOut(long double frequencyChange, const CrystalSettings& crystal);

}  // namespace kavro
