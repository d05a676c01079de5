// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two choices of the Options menu that the display settings keep: the
// frequency the meter counts in a run and the analysis of a Ctrl-click.
// kavro.ini stores each as the int16 number of its menu item; those
// numbers are the enumerators' values.
//
// A field read from a file holds the number as read, whatever it is, so
// that the bytes survive a read and a write; until its range is checked it
// may hold a number no enumerator names. Code that chooses by these values
// therefore treats every other number as "none of them".

#include <cstdint>
#include <optional>

namespace kavro {

enum class FrequencySource : int16_t {
  Microbalance = 404,  // the microbalance oscillator
  Reference = 405,     // the reference oscillator
  Difference = 406,    // the difference of the two
};

enum class AnalysisMode : int16_t {
  TotalCharge = 407,      // charge passed between the two points
  PeakCharge = 408,       // the same above the baseline joining them
  Resistance = 409,       // inverse slope of current against potential
  MassPerElectron = 410,  // mass change per electron passed
};

inline constexpr FrequencySource kFrequencySources[] = {
    FrequencySource::Microbalance, FrequencySource::Reference, FrequencySource::Difference};
inline constexpr AnalysisMode kAnalysisModes[] = {AnalysisMode::TotalCharge, AnalysisMode::PeakCharge,
                                                  AnalysisMode::Resistance, AnalysisMode::MassPerElectron};

// The number a file stores.
constexpr int16_t Stored(FrequencySource source) { return static_cast<int16_t>(source); }
constexpr int16_t Stored(AnalysisMode mode) { return static_cast<int16_t>(mode); }

// The enumerator stored as `number`; none for any other number.
constexpr std::optional<FrequencySource> FrequencySourceStoredAs(long number) {
  for (FrequencySource source : kFrequencySources)
    if (Stored(source) == number) return source;
  return std::nullopt;
}
constexpr std::optional<AnalysisMode> AnalysisModeStoredAs(long number) {
  for (AnalysisMode mode : kAnalysisModes)
    if (Stored(mode) == number) return mode;
  return std::nullopt;
}

// Whether a value read from a file is one the enumerators name.
constexpr bool IsNamed(FrequencySource source) { return FrequencySourceStoredAs(Stored(source)).has_value(); }
constexpr bool IsNamed(AnalysisMode mode) { return AnalysisModeStoredAs(Stored(mode)).has_value(); }

}  // namespace kavro
