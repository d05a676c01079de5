// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quartz crystal behind the microbalance, for turning its frequency
// change into a change of mass (Sauerbrey): kept in kavro-crystal.json
// beside kavro.ini, every key optional:
//
//   {"f0": 5e6, "area": 1e-5, "sensitivity": 5.66e6, "showMass": false,
//    "massUpward": true, "referenceElectrode": "Ag/AgCl"}
//
// f0 in Hz, area (the electrode's active area) in m^2, sensitivity (a
// calibrated Sauerbrey constant that overrides the one computed from f0)
// in Hz m^2/kg, showMass: the graph's right-hand axis and the frequency
// read-out show mass change per area instead of frequency change;
// massUpward: that axis draws a mass gain (a falling frequency) upward, as
// a mass axis reads; false keeps the frequency's own direction, a gain
// drawn downward. A file without it draws upward. referenceElectrode: the
// cell's reference electrode the potentials are measured against, named
// in the potential axis's title ("E / mV vs Ag/AgCl"); empty or absent:
// none named.
//
// The Sauerbrey relation holds for thin, rigid films that move with the
// crystal; soft or thick films (viscoelastic losses) make it understate the
// mass.

#include <cstddef>
#include <optional>
#include <string>

#include "data/SafeFile.h"

namespace kavro {

constexpr double kQuartzDensity = 2648.0;         // kg/m^3
constexpr double kQuartzShearModulus = 2.947e10;  // Pa
constexpr double kFaradayConstant = 96485.33212;  // C/mol

constexpr const char* kCrystalSettingsName = "kavro-crystal.json";

// The allowed ranges; a value outside them refuses the file.
constexpr double kCrystalF0Min = 1e3, kCrystalF0Max = 1e9;               // Hz
constexpr double kCrystalAreaMin = 1e-10, kCrystalAreaMax = 1.0;         // m^2
constexpr double kCrystalSensitivityMin = 1.0, kCrystalSensitivityMax = 1e12;  // Hz m^2/kg
// A reference electrode's name: up to 24 characters (UTF-8 code points),
// no control characters, no blanks at either end.
constexpr std::size_t kReferenceElectrodeMaxLength = 24;

// Cf = 2 f0^2 / sqrt(rho_q mu_q), in Hz m^2/kg: 5.66e6 (56.6 Hz cm^2/ug) at
// 5 MHz.
double SauerbreySensitivity(double f0);

struct CrystalSettings {
  double f0 = 5e6;
  double area = 1e-5;
  std::optional<double> sensitivity;
  bool showMass = false;
  bool massUpward = true;
  std::string referenceElectrode;  // UTF-8; empty: none named

  // The calibrated sensitivity when there is one, else the computed one.
  double Sensitivity() const { return sensitivity ? *sensitivity : SauerbreySensitivity(f0); }
  // Mass change per area (kg/m^2) for a frequency change (Hz): a film that
  // grows lowers the frequency, dm = -df / Cf.
  double MassPerArea(double frequencyChange) const { return -frequencyChange / Sensitivity(); }
  bool operator==(const CrystalSettings&) const = default;
};

// Why `name` cannot be a reference electrode's name (too long, a control
// character, blanks at an end); empty when it can. `name` is UTF-8.
std::string ReferenceElectrodeFault(const std::string& name);
// " vs Ag/AgCl" for a named reference electrode, else empty: what follows
// the potential's unit in its axis title.
std::string VersusReference(const CrystalSettings& settings);

// Mass per area in the unit the window shows (ng/cm^2 per kg/m^2).
constexpr double kNanogramsPerSquareCentimetre = 1e8;

// Reads `path`. Absent: no file, `out` keeps the defaults. Refused: the
// text does not parse, a key is unknown or given twice, or a value is of the
// wrong kind or out of its range; `error` names the file and the key (or
// the line and column), and `out` is left as it was.
LoadResult LoadCrystalSettings(const std::string& path, CrystalSettings& out, std::string& error,
                               Naming naming = Naming::User);
// The same from a text already read; `name` is the file named in errors.
bool ParseCrystalSettings(const std::string& text, const std::string& name, CrystalSettings& out,
                          std::string& error);
// The file's text: every key but an absent sensitivity, in a fixed order,
// numbers exact to the last bit.
std::string CrystalSettingsText(const CrystalSettings& settings);

// kavro-crystal.json in `directory`, or `configured` (the command line's
// --crystal-config) when it is not empty.
std::string CrystalSettingsPath(const std::string& directory, const std::string& configured);
// The start directory's file goes by the program's own name; a file the
// user configured by the user's.
Naming CrystalSettingsNaming(const std::string& configured);

}  // namespace kavro
