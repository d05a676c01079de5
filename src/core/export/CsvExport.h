// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comma-separated values of a measurement for spreadsheets and data tools:
// UTF-8, LF line ends, one header row
//
//   point,cycle,potential_V,current_A,frequency_Hz,delta_frequency_Hz,delta_mass_kg_per_m2,charge_C,time_s
//
// and one row per point in the order of the text export (point from 1).
// Values are in SI units, each written with the fewest digits that read
// back as the same double, so the stored 6-byte reals (exact doubles) come
// back bit for bit. The frequency change is against the frequency
// reference (the base frequency when set and not 0, else the first
// point's), the mass change per area is Sauerbrey's, the charge cumulative
// from the first point by the analyses' trapezoid sums, time_s the end of
// the point's step from the run's start (point k: k times the step's time).
// With a background stretch the frequency change has its drift taken off
// and the charge its mean current; comment lines ("# ...") before the
// header, when asked for, say which reference and background were used
// and on which station the points were measured, when that is known.

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/CrystalSettings.h"
#include "data/PointCollection.h"
#include "analysis/AnalysisStretch.h"

namespace kavro {

inline constexpr const char* kCsvHeader =
    "point,cycle,potential_V,current_A,frequency_Hz,delta_frequency_Hz,delta_mass_kg_per_m2,"
    "charge_C,time_s\n";

// Bytes the text of `points` takes at most: a row holds two integers and
// seven doubles of at most 24 characters each in their shortest form; the
// header and comment lines fit in the 1000 over.
constexpr uint64_t CsvTextEstimate(std::size_t points) { return 200 * uint64_t{points} + 1000; }

struct CsvOptions {
  const Background* background = nullptr;
  bool comments = false;
  // The station the points were measured on, for the comment lines; empty
  // when it is not known (a file does not record it): no line then.
  std::string station;
};

// dt: seconds per point (TimePerPoint); baseFrequency in Hz.
std::string CsvText(const PointCollection& points, long double dt, long double baseFrequency,
                    const CrystalSettings& crystal, const CsvOptions& options = {});

}  // namespace kavro
