// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include "app/Commands.h"
#include "app/Messages.h"
#include "app/OptionItems.h"
#include "resources/StatusField.h"
#include "session/ProgramStart.h"

namespace kavro {

void ConstructState(Context& c) {
  DeskNotices notices(c);
  StartWorkbench(c.wb, c.station, notices);
}

void SetUpWindow(Context& c) {
  Workbench& wb = c.wb;
  for (int n = 2; n <= 4; ++n)
    if (!c.station.posta.SupportsElectrodes(static_cast<uint8_t>(n)))
      c.shell.DeleteMenuItem(ElectrodeItem(n));
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
  // The ranges of kavro.ini leave both named.
  if (const auto item = MenuItemOf(wb.displaySettings.analysisMode)) c.shell.CheckMenuItem(*item, true);
  if (const auto item = MenuItemOf(wb.displaySettings.frequencySource)) c.shell.CheckMenuItem(*item, true);
  wb.measurement.dataModified = false;
  wb.measurement.untitled = true;
  wb.measurement.saveFilterIndex = 1;
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(wb.parameters.sweepSpeedText.str()));
  for (int i = 1; i <= wb.table.lastMethodIndex; ++i)
    c.shell.InsertMenuItemBefore(MethodItem(i - 1), MethodItem(i), QStringLiteral(" "));
  SelectMethod(c);
  c.shell.CheckMenuItem(Command::FollowRun, wb.view.followRun);
  c.shell.CheckMenuItem(Command::ShowLegend, wb.view.legend);
}

}  // namespace kavro
