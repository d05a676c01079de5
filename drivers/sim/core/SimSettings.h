// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings of the simulated station, read from its JSON settings file.
// Every quantity is in SI units; the defaults are a cell that draws a
// complete voltammogram inside the program's default axes (-200..200 mV,
// -1..1 uA) with the default method (10 mV/s, 1 mV steps).

#include <cstdint>
#include <string>

#include "ModuleId.h"

namespace kavro::sim {

using driver::kModuleCount;
using driver::ModuleId;
using driver::ModuleName;

enum class CellModel { Redox, Deposition, Resistor, Open };

struct CoupleSettings {
  double E0 = -0.1;                // V, formal potential: both peaks inside -200..200 mV from a start at 0 V
  int n = 1;                       // electrons transferred
  double k0 = 1e-2;                // m/s, standard rate constant (fast: reversible)
  double alpha = 0.5;              // transfer coefficient
  double D = 1e-9;                 // m^2/s, both species
  double concentration = 0.07;     // mol/m^3 of the oxidised form in the bulk
  double molarMass = 63.546e-3;    // kg/mol of the deposited metal (copper)
};

struct CellSettings {
  CellModel model = CellModel::Redox;
  double temperature = 298.15;     // K
  double area = 1e-5;              // m^2 (0.1 cm^2)
  double Cdl = 0.2;                // F/m^2 (20 uF/cm^2)
  double Ru = 100.0;               // ohm, uncompensated
  double resistance = 470e3;       // ohm, the resistor model
  CoupleSettings couple;
};

struct QcmSettings {
  double f0 = 5e6;                 // Hz, microbalance crystal unloaded
  double reference = 5.01e6;       // Hz, reference oscillator
  double noise = 0.0;              // Hz rms
  double drift = -0.05;            // Hz/s
};

struct SimSettings {
  bool virtualClock = false;
  uint64_t seed = 1;
  // Bit n set: an n-electrode cell can be connected (n = 2, 3, 4).
  unsigned electrodes = (1u << 2) | (1u << 3) | (1u << 4);
  // Bit (int)ModuleId set: that module reports not ready.
  unsigned notReady = 0;
  CellSettings cell;
  QcmSettings qcm;
  double currentNoise = 0.0;       // A rms
  // Every output and current range has its own offset and gain error,
  // drawn from the seed (RangeErrors.h); false: an ideal station.
  bool rangeErrors = true;
};

// Reads settings from JSON text. Keys left out keep their defaults. An
// unknown key, a value of the wrong type or out of range is refused:
// false, `out` untouched, and `error` names the key ("cell.couple.n").
bool ParseSimSettings(const std::string& json, SimSettings* out, std::string* error);

// Reads the file at `path`; the error then starts with the path.
bool LoadSimSettings(const std::string& path, SimSettings* out, std::string* error);

}  // namespace kavro::sim
