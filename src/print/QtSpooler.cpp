// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/QtSpooler.h"

#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

namespace kavro {

namespace {

// Commas would split a field of the entry.
std::string EntryField(const QString& text) {
  QString field = text;
  field.replace(QLatin1Char(','), QLatin1Char(' '));
  return field.toStdString();
}

}  // namespace

std::optional<std::string> DefaultPrinterEntry() {
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return std::nullopt;
  return EntryField(info.printerName()) + "," + EntryField(info.makeAndModel()) + "," +
         EntryField(info.location());
}

void QtSpooler::Open(const PrinterEntry& printer) {
  // The print dialog's choice stands; the profile's printer is taken only
  // when nothing was chosen.
  if (printer_.outputFormat() == QPrinter::NativeFormat && printer_.printerName().isEmpty() &&
      !printer.deviceName.empty())
    printer_.setPrinterName(QString::fromStdString(printer.deviceName));
}

int QtSpooler::StartDocument(const QString& documentName) {
  printer_.setDocName(documentName);
  if (!painter_.begin(&printer_)) return kSpoolerError;
  return 1;
}

int QtSpooler::NewFrame(const std::function<bool()>& abortProc) {
  if (!painter_.isActive()) return kSpoolerError;
  if (!abortProc()) {
    Cancel();
    return kSpoolerAppAbort;
  }
  bool sent = painter_.end();
  if (printer_.printerState() == QPrinter::Aborted) return kSpoolerAppAbort;
  if (!sent || printer_.printerState() == QPrinter::Error) return kSpoolerError;
  return 1;
}

int QtSpooler::EndDocument() {
  if (printer_.printerState() == QPrinter::Error) return kSpoolerError;
  return 1;
}

void QtSpooler::Close() {
  if (painter_.isActive()) Cancel();
}

void QtSpooler::Cancel() {
  // A PDF file cannot be aborted: ending the painter writes it whole. The
  // file was emptied when the job began, so a cancelled one is removed
  // rather than left looking like a finished report.
  const bool aborted = printer_.abort();
  painter_.end();
  if (!aborted && printer_.outputFormat() == QPrinter::PdfFormat &&
      !printer_.outputFileName().isEmpty())
    QFile::remove(printer_.outputFileName());
}

}  // namespace kavro
