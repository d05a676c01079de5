// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Commands.h"
#include "resources/StatusField.h"

namespace kavro {

namespace {

// Slot i is the menu item MethodItem(i), numbered from the top as the
// Delete method dialog asks for it.
QString MethodLabel(const SettingsRecord& t, int slot) {
  return QStringLiteral("&%1 - %2")
      .arg(t.lastMethodIndex - slot)
      .arg(QString::fromLatin1(t.methodNames[slot].str()));
}

}  // namespace

void MethodCommand(Context& c, Command command) {
  const int slot = MethodSlot(command);
  // Items exist only for slots 0..lastMethodIndex.
  if (slot < 0 || slot > c.wb.table.lastMethodIndex) return;
  c.wb.table.currentMethod = static_cast<uint8_t>(slot);
  SelectMethod(c);
}

void SelectMethod(Context& c) {
  Workbench& wb = c.wb;
  const SettingsRecord& t = wb.table;
  for (int i = 0; i <= t.lastMethodIndex; ++i) {
    c.shell.SetMenuItemText(MethodItem(i), MethodLabel(t, i));
    c.shell.CheckMenuItem(MethodItem(i), false);
  }
  c.shell.CheckMenuItem(MethodItem(t.currentMethod), true);
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), false);
  UseMethod(wb, t.currentMethod);
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(wb.parameters.sweepSpeedText.str()));
  c.shell.RepaintGraph();
}

}  // namespace kavro
