// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Commands.h"
#include "dialogs/GraphSetupDialog.h"

namespace kavro {

// The trace pen is made again and the graph repainted whichever way the
// dialog closed; Cancel has left the settings as they were.
void GraphSetup(Context& c) {
  RunGraphSetup(c.desk, c.shell.Window(), c.wb.displaySettings.graphSettings,
                &c.wb.view.numbersAtGridLines);
  c.shell.CreateTracePen();
  c.shell.RepaintGraph();
}

void ToggleLegend(Context& c) {
  c.wb.view.legend = !c.wb.view.legend;
  c.shell.CheckMenuItem(Command::ShowLegend, c.wb.view.legend);
  c.shell.RepaintGraph();
}

void ToggleFollowRun(Context& c) {
  c.wb.view.followRun = !c.wb.view.followRun;
  c.shell.CheckMenuItem(Command::FollowRun, c.wb.view.followRun);
}

}  // namespace kavro
