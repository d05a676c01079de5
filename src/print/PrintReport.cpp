// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PrintReport.h"

#include <QPainter>
#include <QPrinter>

#include "print/PrintJob.h"

namespace kavro {

ReportInk ReportInkOf(const QPaintDevice& device) {
  // The cast in the next statement is valid only because this test has turned away every device
  // that does not report itself as a printer.
  if (device.devType() != QInternal::Printer) return ReportInk::Plain;
  return static_cast<const QPrinter&>(device).colorMode() == QPrinter::GrayScale ? ReportInk::Monochrome
                                                                                  : ReportInk::Colour;
}

void PrintReportPage(Spooler& spooler, Desk& desk, QWidget* mainWindow,
                     const std::optional<std::string>& profileEntry, const ReportInput& in) {
  PrintJob job(spooler, desk, mainWindow, profileEntry);
  // Has to precede dc(): QtSpooler hands out its painter only after StartDocument has begun it.
  job.StartJob(QStringLiteral("Kavro"));
  // A device that cannot draw gets no drawing; NewPage reports why.
  if (QPainter* dc = job.dc()) DrawReport(*dc, in, ReportInkOf(*dc->device()));
  // With QtSpooler this request ends the painter, so all drawing must be finished here.
  job.NewPage();
  job.EndJob();
}

}  // namespace kavro
