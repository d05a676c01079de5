// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of main-window construction and window set-up that touch the
// program's state, in the order the window runs them. They work through the
// Context, so tests run them against any Shell.

#include "app/Context.h"

namespace kavro {

// kavro.ini from the settings folder (Workbench::folders): the methods table, parameters and
// display settings, or the defaults when the file is absent. A file that is
// there but not usable (wrong size, unreadable, outside the limits the
// program relies on) is left untouched, the defaults apply, and a box
// titled "Kavro" says so, naming the file.
void LoadSettings(Context& c);

// posta.cal from the data folder (Workbench::folders), or neutral constants when absent;
// a file that cannot be used is reported like kavro.ini and left alone.
void InitCalibration(Context& c);

// Construction: the folders of the program's files, settings, calibration, the numbers derived from the
// parameter texts, latestFrequency := baseFrequency, startDirectory.
void ConstructState(Context& c);
// The crystal settings (kavro-crystal.json beside kavro.ini, or the file
// named with --crystal-config); a refused file is reported, defaults apply.
void LoadCrystal(Context& c);
// The view settings (kavro-view.json in the settings folder); a refused
// file is reported and the defaults stay.
void LoadView(Context& c);

// Window set-up: removes the electrode items POSTA does not support, sets
// the check marks, status field 902, inserts the method items and selects
// the current method, computes the damping weights.
void SetUpWindow(Context& c);

}  // namespace kavro
