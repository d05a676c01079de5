// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The electrochemical cell behind the simulated potentiostat.
//
// The cell is advanced one potential step at a time: Preview() solves a
// step of a given potential and duration from the committed state and
// gives its mean current (the charge passed in the step divided by its
// duration); Commit() makes the previewed step the new state. A step may
// be previewed again with a corrected duration before it is committed.

#include <memory>

#include "SimSettings.h"

namespace kavro::sim {

class Cell {
 public:
  virtual ~Cell() = default;
  // Mean current in amperes (positive: oxidation, anodic) of a step at
  // `volts` applied against the reference lasting `seconds` (> 0).
  // `connected` false: the cell is switched off; no current flows and the
  // cell relaxes on its own.
  virtual double Preview(double volts, double seconds, bool connected) = 0;
  virtual void Commit() = 0;
  // Mass deposited on the working electrode (the crystal), kg, after the
  // last committed step.
  virtual double DepositedMass() const { return 0.0; }
};

std::unique_ptr<Cell> MakeCell(const CellSettings& settings);

}  // namespace kavro::sim
