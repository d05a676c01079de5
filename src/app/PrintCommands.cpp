// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDialog>
#include <QWidget>

#include "app/Commands.h"
#include "dialogs/PageSetupDialog.h"
#include "print/PrintReport.h"
#include "print/PrintRequest.h"
#include "print/QtSpooler.h"

namespace kavro {

void EditPageSetup(Context& c) {
  PageSetupDialog dialog(c.desk, c.wb.displaySettings.pageSetup, c.shell.Window());
  if (c.desk.Exec(dialog) == QDialog::Accepted) c.wb.displaySettings.pageSetup = dialog.pageSetup();
}

void PrintReport(Context& c) {
  // While a page is sent the window keeps taking commands; a second print
  // then would paint on the printer the first one still holds.
  static bool printing = false;
  if (printing) return;
  QWidget* window = c.shell.Window();
  QPrinter& printer = PrintRequestOf(window);
  if (!c.desk.Print(window, printer)) return;
  printing = true;
  const Measurement& m = c.wb.measurement;
  const MethodParameters parameters = MeasurementParameters(m, c.wb.parameters);
  const DerivedQuantities derived = MeasurementDerived(m, c.wb.parameters, c.wb.derived);
  const ReportInput input{c.wb.displaySettings.pageSetup, parameters, derived,
                          m.fileName, m.untitled, m.points, DisplayName(c.station.services),
                          &c.wb.crystal};
  QtSpooler spooler(printer);
  PrintReportPage(spooler, c.desk, window, DefaultPrinterEntry(), input);
  printing = false;
}

}  // namespace kavro
