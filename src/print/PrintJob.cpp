// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PrintJob.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ControlIds.h"
#include "ui/Desk.h"

namespace kavro {

PrinterEntry ParsePrinterEntry(const std::optional<std::string>& entry) {
  std::string_view text = entry ? std::string_view(*entry) : std::string_view(",,");
  text = text.substr(0, 79);
  PrinterEntry out;
  std::string* fields[] = {&out.deviceName, &out.driverName, &out.portName};
  for (std::string* field : fields) {
    std::size_t comma = text.find(',');
    *field = std::string(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

QString StatusText(int status) {
  switch (status) {
    case kSpoolerError: return QStringLiteral("General Printer Error");
    case kSpoolerUserAbort: return QStringLiteral("Printing Terminated by User");
    case kSpoolerOutOfDisk: return QStringLiteral("No disk space for spooling");
    case kSpoolerOutOfMemory: return QStringLiteral("No memory space for spooling");
    default: return QStringLiteral("Printing Halted");
  }
}

AbortBox::AbortBox(QWidget* parent, bool& userAbort) : QDialog(parent), userAbort_(userAbort) {
  setObjectName(QStringLiteral("PIABORT"));
  setWindowTitle(QStringLiteral("Report printing"));
  setModal(false);
  auto* text = new QLabel(QStringLiteral("Printing in progress..."), this);
  text->setObjectName(ControlName(PrintAbortControl::Progress));
  text->setAlignment(Qt::AlignCenter);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(ControlName(PrintAbortControl::Cancel));
  cancel->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  connect(cancel, &QPushButton::clicked, this, [this] { userAbort_ = true; });
  userAbort_ = false;
}

void AbortBox::reject() { userAbort_ = true; }
void AbortBox::accept() { userAbort_ = true; }
void AbortBox::closeEvent(QCloseEvent* event) {
  userAbort_ = true;
  event->ignore();
}

PrintJob::PrintJob(Spooler& spooler, Desk& desk, QWidget* mainWindow,
                   const std::optional<std::string>& profileEntry)
    : spooler_(spooler), desk_(desk), mainWindow_(mainWindow),
      printer_(ParsePrinterEntry(profileEntry)) {}

PrintJob::~PrintJob() {
  // A job left without EndJob still releases its device and its box.
  if (open_) spooler_.Close();
  delete abortDialog_.data();
}

void PrintJob::StartJob(const QString& documentName) {
  status_ = 0;
  spooler_.Open(printer_);
  open_ = true;
  abortDialog_ = new AbortBox(mainWindow_.data(), userAbort_);
  abortDialog_->show();
  abortDialog_->setFocus();
  status_ = static_cast<int16_t>(std::clamp(spooler_.StartDocument(documentName), -32768, 32767));
}

bool PrintJob::AbortProc() {
  if (!userAbort_) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !userAbort_;
}

void PrintJob::NewPage() {
  if (status_ >= 0) {
    std::function<bool()> abortProc;
    if (abortDialog_) abortProc = [this] { return AbortProc(); };
    else abortProc = [] { return true; };
    int result = spooler_.NewFrame(abortProc);
    status_ = static_cast<int16_t>(std::clamp(result, -32768, 32767));
  }
  if (status_ < 0)
    desk_.Message(mainWindow_.data(), StatusText(status_), QString(), Icon::Stop, Buttons::Ok);
}

void PrintJob::EndJob() {
  if (status_ >= 0)
    status_ = static_cast<int16_t>(std::clamp(spooler_.EndDocument(), -32768, 32767));
  // The device is released after a failed or cancelled job as well.
  if (open_) spooler_.Close();
  open_ = false;
  delete abortDialog_.data();
}

}  // namespace kavro
