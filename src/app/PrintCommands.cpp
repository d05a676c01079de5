#include <QCoreApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QWidget>

#include "app/Commands.h"
#include "dialogs/PageSetupDialog.h"
#include "print/QtSpooler.h"
#include "print/ReportPage.h"

namespace kavro {

namespace {

// The print request lives as long as the main window, so the print dialog
// starts with the choice made the previous time.
class PrintRequest : public QObject {
 public:
  explicit PrintRequest(QObject* owner) : QObject(owner), printer(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("printRequest"));
  }
  QPrinter printer;
};

QPrinter& PrinterOf(QWidget* window) {
  if (window) {
    if (auto* request = window->findChild<PrintRequest*>(QStringLiteral("printRequest"),
                                                         Qt::FindDirectChildrenOnly))
      return request->printer;
    return (new PrintRequest(window))->printer;
  }
  // Without a main window (a command run on its own) one request serves,
  // owned by the application.
  static QPointer<PrintRequest> loose;
  if (!loose) loose = new PrintRequest(QCoreApplication::instance());
  return loose->printer;
}

}  // namespace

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
  QPrinter& printer = PrinterOf(window);
  if (!c.desk.Print(window, printer)) return;
  printing = true;
  const Measurement& m = c.wb.measurement;
  const ReportInput input{c.wb.displaySettings.pageSetup, c.wb.parameters, c.wb.derived,
                          m.fileName, m.untitled, m.points};
  QtSpooler spooler(printer);
  PrintReportPage(spooler, c.desk, window, DefaultPrinterEntry(), input);
  printing = false;
}

}  // namespace kavro
