// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's state as it starts, the same for the window and the
// command line: the folders of its own files, kavro.ini, posta.cal, the
// crystal's and the view's settings, the numbers derived from the current
// method. A file that is there but cannot be used is left untouched, its
// defaults apply, and the notices say so, naming it.

#include "acquisition/Station.h"
#include "session/Notices.h"
#include "session/Workbench.h"

namespace kavro {

// kavro.ini from the settings folder (Workbench::folders): the methods
// table, parameters and display settings, or the defaults when absent. A
// field outside the limits the station's modules give is replaced by its
// default in memory only, and said.
void LoadSettings(Workbench& wb, Station& station, Notices& notices);
// posta.cal from the data folder, or neutral constants when absent.
void InitCalibration(Workbench& wb, Notices& notices);
// The crystal settings (kavro-crystal.json in the settings folder, or the
// file of Workbench::crystalSettingsFile); refused: defaults, and
// Workbench::crystalRefused set.
void LoadCrystal(Workbench& wb, Notices& notices);
// The view settings (kavro-view.json in the settings folder); refused:
// defaults, Workbench::viewRefused set.
void LoadView(Workbench& wb, Notices& notices);

// Everything of the start, in this order: the start folder (the current
// one) and the folders of the program's files, kavro.ini, posta.cal, the
// derived numbers, latestFrequency := baseFrequency, the temporaries a
// killed Kavro left in those folders and in the temporary folder, the
// crystal, the view, the damping weights.
void StartWorkbench(Workbench& wb, Station& station, Notices& notices);

}  // namespace kavro
