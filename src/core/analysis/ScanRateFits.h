// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fits of a study at several sweep speeds: the peak current against
// the square root of the speed (Randles-Sevcik), log ip against log v, and
// the standard rate constant from the peak separation (Nicholson's psi).
// Plain arithmetic on numbers in SI units; no points, no Qt.

#include <optional>
#include <span>
#include <vector>

namespace kavro {

inline constexpr double kFaraday = 96485.33212;       // C/mol
inline constexpr double kGasConstant = 8.314462618;   // J/(mol K)
inline constexpr double kRandlesSevcikFactor = 0.4463;

// y = slope * x by least squares, the line held through the origin.
// `slopeError` is the slope's standard error (residual variance on N - 1
// degrees of freedom over the sum of x squared). `r2` is taken about the
// mean of y, not about zero, so that a line through the origin that misses
// the data's trend shows a low (even negative) value instead of the
// flattering one the uncentred sum gives.
struct ProportionalFit {
  double slope = 0;
  double slopeError = 0;
  double r2 = 0;
  int points = 0;
};
// None for fewer than two points or x all zero.
std::optional<ProportionalFit> FitThroughOrigin(std::span<const double> x, std::span<const double> y);

// y = slope * x + intercept by least squares; the slope's standard error on
// N - 2 degrees of freedom (0 for two points).
struct LineFit {
  double slope = 0;
  double intercept = 0;
  double slopeError = 0;
  double r2 = 0;
  int points = 0;
};
// None for fewer than two points or x all equal.
std::optional<LineFit> FitStraightLine(std::span<const double> x, std::span<const double> y);

// What the couple is made of, in SI units. Exactly one of `area` and
// `diffusion` is given (> 0): the other one is what the Randles-Sevcik
// slope yields.
struct CouplePhysics {
  double electrons = 1;       // n
  double area = 0;            // m^2
  double diffusion = 0;       // m^2/s
  double concentration = 0;   // mol/m^3 (= mM)
  double temperature = 298.15;  // K
};

// ip = 0.4463 n F A C sqrt(n F v D / (R T)): the peak current (A) of a
// reversible couple at the sweep speed `speed` (V/s), with both area and
// diffusion of `c` given.
double RandlesSevcikCurrent(const CouplePhysics& c, double speed);

// The fit of |ip| against sqrt(v) through the origin, and what its slope
// gives: D when the area is given, else the area, with the standard error
// carried over from the slope's (D goes with the slope squared).
struct RandlesSevcikResult {
  ProportionalFit fit;   // slope in A/(V/s)^0.5
  bool diffusionFitted = true;
  double value = 0;      // m^2/s or m^2
  double valueError = 0;
};
// `speeds` in V/s, `peakCurrents` in A (their magnitudes are fitted). None
// without a fit, or when the couple gives neither area nor diffusion.
std::optional<RandlesSevcikResult> FitRandlesSevcik(std::span<const double> speeds,
                                                    std::span<const double> peakCurrents,
                                                    const CouplePhysics& c);

// The slope of log10|ip| against log10 v and what it says: 0.5 for a
// couple in solution that diffuses to the electrode, 1 for one adsorbed on
// it.
enum class LogSlopeKind { DiffusionControlled, Adsorbed, Mixed };
// "diffusion-controlled" (0.4 to 0.6), "adsorbed" (0.9 to 1.1), "mixed".
const char* LogSlopeWords(LogSlopeKind kind);
LogSlopeKind ClassifyLogSlope(double slope);
struct LogSlopeResult {
  LineFit fit;
  LogSlopeKind kind = LogSlopeKind::Mixed;
};
// None with fewer than two speeds, a speed or current of zero, or one speed
// only.
std::optional<LogSlopeResult> FitLogSlope(std::span<const double> speeds, std::span<const double> peakCurrents);

// The peak separation of a reversible couple, 2.218 RT/(nF) (V): 57.0 mV at
// 25 C for one electron.
double ReversibleSeparation(double electrons, double temperature);

// Nicholson's kinetic parameter psi for a peak separation (V), from his
// table for alpha = 0.5 (n dEp in mV at 25 C against psi, 61 mV at psi 20
// to 212 mV at psi 0.1), the separation first brought to 25 C by the ratio
// of temperatures; between two rows ln psi is interpolated linearly in the
// separation. None outside the table.
std::optional<double> NicholsonPsi(double separation, double electrons, double temperature);
// The table's ends as peak separations (V) for n and T.
double NicholsonSmallestSeparation(double electrons, double temperature);
double NicholsonLargestSeparation(double electrons, double temperature);

// k0 = psi sqrt(pi D n F v / (R T)) (m/s), equal diffusion coefficients of
// both forms; `speed` in V/s, `diffusion` in m^2/s.
double RateConstantFromPsi(double psi, double diffusion, double electrons, double speed, double temperature);

// k0 from the peak separations of a series. The speeds used are those whose
// separation exceeds the reversible value by more than 5 mV and lies
// inside the table (a separation that is not finite, a speed without a
// pair of peaks, is passed over); k0 is the mean of their estimates, its error the
// standard error of that mean (0 for one speed).
enum class RateConstantStatus {
  Estimated,
  Reversible,      // no separation exceeds the reversible value by 5 mV
  BeyondTable,     // some do, but none lies inside the table
};
struct RateConstantResult {
  RateConstantStatus status = RateConstantStatus::Reversible;
  double k0 = 0;        // m/s
  double k0Error = 0;   // m/s
  std::vector<int> used;  // indices into the series' speeds
};
// "reversible in this range", "beyond the psi table's range" (Estimated
// has a number instead).
const char* RateConstantWords(RateConstantStatus status);
RateConstantResult EstimateRateConstant(std::span<const double> speeds, std::span<const double> separations,
                                        double diffusion, double electrons, double temperature);

}  // namespace kavro
