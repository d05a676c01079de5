// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "acquisition/InstrumentClaim.h"
#include "app/Context.h"

namespace kavro {

// The codes of the message table, title "Kavro". The numbers are the
// table's and stay its codes.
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

// Shows the message of `code` and answers the button pressed; a number
// outside the table shows nothing and answers Ok.
Answer ShowMessage(Context& c, MessageCode code);
// The text of `code` in the table; empty outside it.
QString MessageText(MessageCode code);
// The message of a failed claim: NotReady or InUse.
MessageCode ClaimMessage(ClaimResult result);
// A message of our own in the same style (title "Kavro", exclamation icon).
void ShowError(Context& c, const QString& text);
// When a "No" to the save question lets the points and their journal go:
// at once, or only once the measurement is replaced (ClearMeasurement), so
// that an Open cancelled in its file dialog, or of a file that cannot be
// read, loses nothing.
enum class LetGo { Now, WhenReplaced };
// false: the user cancelled the operation that asked.
bool QuerySave(Context& c, LetGo letGo = LetGo::Now);
// Forgets the current measurement (New, Open).
void ClearMeasurement(Context& c);

}  // namespace kavro
