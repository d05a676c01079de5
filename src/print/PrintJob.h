// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One print job: the default printer's names, the spooler requests of one
// document of one page, the modeless "Report printing" box with its Cancel
// button, and the message box for a failed request.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace kavro {

class Desk;

// The three fields of the profile's printer entry ("device,driver,port").
struct PrinterEntry {
  std::string deviceName;
  std::string driverName;
  std::string portName;
  bool operator==(const PrinterEntry&) const = default;
};

// Splits a profile entry at its commas; a missing or empty field is the
// empty text, spaces belong to their field, a fourth field is ignored. The
// entry is read into an 80-character buffer, so only its first 79
// characters count. A missing entry reads as ",,".
PrinterEntry ParsePrinterEntry(const std::optional<std::string>& entry);

// Spooler results: 0 or more is success.
enum SpoolerStatus : int16_t {
  kSpoolerError = -1,        // general printer error
  kSpoolerAppAbort = -2,     // the job was stopped by the program
  kSpoolerUserAbort = -3,
  kSpoolerOutOfDisk = -4,
  kSpoolerOutOfMemory = -5,
};

// The text shown for a negative spooler result.
QString StatusText(int status);

// The printing system's requests on one document, so that a test can fail
// any of them. The painter is the job's device context.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Opens the device context for the printer; never fails by itself: a
  // context that cannot draw shows as a failed start of the document.
  virtual void Open(const PrinterEntry& printer) = 0;
  virtual QPainter* Painter() = 0;  // null or inactive when not drawable
  virtual int StartDocument(const QString& documentName) = 0;
  // Finishes the page and hands it over; `abortProc` is asked while the
  // page is sent and a false answer cancels the job.
  virtual int NewFrame(const std::function<bool()>& abortProc) = 0;
  virtual int EndDocument() = 0;
  // Releases the device context, cancelling what was not finished.
  virtual void Close() = 0;
};

// The modeless abort box PIABORT. Every command that reaches it (Cancel,
// Enter, Escape, closing by the frame) sets the flag it was given; the box
// never closes itself, the job ends it.
class AbortBox : public QDialog {
 public:
  AbortBox(QWidget* parent, bool& userAbort);

 protected:
  void reject() override;
  void accept() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool& userAbort_;
};

class PrintJob {
 public:
  // `profileEntry` is the profile's "device" entry, or none when missing.
  PrintJob(Spooler& spooler, Desk& desk, QWidget* mainWindow,
           const std::optional<std::string>& profileEntry);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  void StartJob(const QString& documentName);
  // Sends the page; reports a failure of this or any earlier request.
  void NewPage();
  void EndJob();
  // Keeps the program's messages flowing while the page is sent; false
  // once the user has asked to cancel.
  bool AbortProc();

  // The device context; null or inactive when the job cannot draw.
  QPainter* dc() { return spooler_.Painter(); }
  int16_t status() const { return status_; }
  AbortBox* abortDialog() const { return abortDialog_.data(); }
  bool userAbort() const { return userAbort_; }
  const std::string& deviceName() const { return printer_.deviceName; }
  const std::string& driverName() const { return printer_.driverName; }
  const std::string& portName() const { return printer_.portName; }

 private:
  Spooler& spooler_;
  Desk& desk_;
  QPointer<QWidget> mainWindow_;  // may go while messages are dispatched
  PrinterEntry printer_;
  QPointer<AbortBox> abortDialog_;
  bool userAbort_ = false;
  bool open_ = false;
  int16_t status_ = 0;
};

}  // namespace kavro
