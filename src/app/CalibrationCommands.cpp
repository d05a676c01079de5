// SPDX-License-Identifier: GPL-3.0-or-later
// Commands 604 and 605: the potential and the current calibration. Both
// hold the instrument for as long as their dialog is open and store
// posta.cal, when the user wants it, in the start directory, where it was
// read at start.
#include <QTimer>

#include "acquisition/InstrumentClaim.h"
#include "acquisition/TerminationGuard.h"
#include "app/Commands.h"
#include "app/Messages.h"
#include "app/RunCommands.h"
#include "dialogs/CurrentCalibrationDialog.h"
#include "dialogs/PotentialCalibrationDialog.h"

namespace kavro {

namespace {

// Claims the instrument, runs `dialog` modally, releases and repaints. The
// claim's failure message, as a run shows it (with the station's reason
// when it tells one), ends the command before any dialog is made.
template <typename MakeDialog>
void CalibrateHeld(Context& c, MakeDialog makeDialog) {
  if (!ClaimInstrument(c)) return;
  TerminationGuard termination;
  {
    HeldInstrument held(c.station, c.wb.run.timerChannel);
    auto dialog = makeDialog();
    // Ctrl-C, SIGTERM or a closed terminal while the dialog holds the
    // instrument: the dialog closes as cancelled, the instrument is
    // released, and then the signal takes its course.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, dialog.get(), [&dialog] {
      if (TerminationGuard::Requested().load()) dialog->reject();
    });
    watch.start(50);
    c.desk.Exec(*dialog);
  }
  termination.EndProcessIfRequested();
  c.shell.RepaintGraph();
}

}  // namespace

void PotentialCalibration(Context& c) {
  CalibrateHeld(c, [&c] {
    return std::make_unique<PotentialCalibrationDialog>(c.desk, c.station, c.wb.calibration,
                                                        c.wb.folders.data, c.shell.Window());
  });
}

void CurrentCalibration(Context& c) {
  CalibrateHeld(c, [&c] {
    c.station.sampl.PrepareInput();
    c.station.sampl.SelectInput(c.wb.displaySettings.currentInput, 2.0);
    return std::make_unique<CurrentCalibrationDialog>(c.desk, c.station, c.wb.calibration,
                                                      c.wb.folders.data, c.shell.Window());
  });
}

}  // namespace kavro
