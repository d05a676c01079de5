// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comma-separated values of a measurement for spreadsheets and data tools:
// UTF-8, LF line ends, one header row
//
//   point,cycle,potential_V,current_A,frequency_Hz,delta_frequency_Hz,delta_mass_kg_per_m2,charge_C
//
// and one row per point in the order of the text export (point from 1).
// Values are in SI units, each written with the fewest digits that read
// back as the same double, so the stored 6-byte reals (exact doubles) come
// back bit for bit. The frequency change is against the base frequency, the
// mass change per area is Sauerbrey's, the charge cumulative from the first
// point by the analyses' trapezoid sums.

#include <string>

#include "data/CrystalSettings.h"
#include "data/PointCollection.h"

namespace kavro {

inline constexpr const char* kCsvHeader =
    "point,cycle,potential_V,current_A,frequency_Hz,delta_frequency_Hz,delta_mass_kg_per_m2,"
    "charge_C\n";

// dt: seconds per point (TimePerPoint); baseFrequency in Hz.
std::string CsvText(const PointCollection& points, long double dt, long double baseFrequency,
                    const CrystalSettings& crystal);

}  // namespace kavro
