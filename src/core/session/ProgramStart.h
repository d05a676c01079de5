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

// Everything of the start, in this order: the start folder (the current
// one) and the folders of the program's files, kavro.ini, posta.cal, the
// derived numbers, latestFrequency := baseFrequency, the temporaries a
// killed Kavro left in those folders and in the temporary folder, the
// crystal, the view, the damping weights.
void StartWorkbench(Workbench& wb, Station& station, Notices& notices);

}  // namespace kavro
