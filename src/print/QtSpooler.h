// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spooler requests on Qt's printing system. One page per document:
// starting the document begins the painter on the printer; the new frame
// asks the abort procedure, then ends the painter, which sends the page;
// the end of the document checks how the printer took it.

#include <QPainter>
#include <optional>
#include <string>

#include "print/PrintJob.h"

class QPrinter;

namespace kavro {

class QtSpooler : public Spooler {
 public:
  explicit QtSpooler(QPrinter& printer) : printer_(printer) {}
  ~QtSpooler() override { Close(); }

  void Open(const PrinterEntry& printer) override;
  QPainter* Painter() override { return painter_.isActive() ? &painter_ : nullptr; }
  int StartDocument(const QString& documentName) override;
  int NewFrame(const std::function<bool()>& abortProc) override;
  int EndDocument() override;
  void Close() override;

 private:
  void Cancel();
  QPrinter& printer_;
  QPainter painter_;
};

// The profile's printer entry on this platform: the system's default
// printer as "name,model,location", or none without a printer.
std::optional<std::string> DefaultPrinterEntry();

}  // namespace kavro
