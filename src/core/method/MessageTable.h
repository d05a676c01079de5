// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's table of messages, title "Kavro": the refusals of a typed
// value and of a run that the window shows in a message box and the
// command line on standard error.

#include <string>

namespace kavro {

// The numbers are the table's and stay its codes.
enum class MessageCode : int {
  NotReady = 1,              // "System not ready."
  InUse = 2,                 // "System is used by other program."
  DataNotSaved = 3,          // "Data not saved. Save the file?", Yes, No and Cancel
  FullDisk = 4,              // "Cannot write. Full disk."
  InvalidResistance = 5,     // "Invalid value of resistance"; no operation shows it
  InvalidPotential = 6,      // "Invalid value of potential"
  InvalidCycles = 7,         // "Invalid value of cycles"
  InvalidPotentialStep = 8,  // "Invalid value of step potential"
  InvalidElectrodes = 9,     // "Invalid number of electrodes"
  InvalidSweepSpeed = 10,    // "Invalid sweep speed"
  SweepTooFast = 11,         // "Sweep speed to fast"; a run that fell behind says its times (LagText)
  InvalidFrequency = 12,     // "Invalid frequency"
};

// The text of `code` in the table; empty outside it.
std::string MessageTableText(MessageCode code);

}  // namespace kavro
