// SPDX-License-Identifier: GPL-3.0-or-later
// Command 106 through the real print path: the print request of the main
// window set to a PDF file (as the print dialog's "print to file" does),
// Qt's printing system, and the text read back with pdftotext.

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "print/PrintRequest.h"
#include "print/QtSpooler.h"
#include "support/PdfText.h"
#include "support/TestBench.h"

namespace kavro {
namespace {

using namespace kavro::test;

// Prints to PDF files and checks the file, its text and the messages shown. For the command tests,
// the window's printer is aimed at a path and the print dialog's answer queued before Print is
// dispatched, since the whole job runs inside that call. The last test works on the spooler alone,
// in the order Open, StartDocument, NewFrame, EndDocument, Close.
void AimAtPdf(TestBench& bench, const QString& path) {
  QPrinter& printer = PrintRequestOf(bench.shell().Window());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
}

TEST(PrintCommand, ReportPrintedToAPdfFileHoldsTheReportLines) {
  TestBench bench;
  Workbench& wb = bench.wb();
  wb.measurement.untitled = false;
  wb.measurement.fileName = "nickel1.kvr";
  // Two lines parted by CR LF; they are looked for separately in the printed text.
  wb.parameters.description.set("Name: Nickel film\r\nOperator: Lab 3\r\n");
  for (int i = 0; i <= 100; ++i)
    wb.measurement.points.Append({1, -0.5L + i * 0.01L, (i - 50) * 1e-7L, 5e6L + i});
  const QString path = bench.Path("report.pdf");
  AimAtPdf(bench, path);
  bench.desk.AnswerPrint(true);
  bench.Dispatch(Command::Print);
  EXPECT_TRUE(bench.desk.messages().empty()) << bench.desk.messageTexts().join("|").toStdString();
  ASSERT_TRUE(QFile::exists(path));
  const QString text = PdfText(path);
  // Spacing in text taken from a PDF depends on the layout, so runs of blanks and line breaks are
  // reduced to single blanks on both sides.
  for (const char* line : {"Kavro", "File: nickel1.kvr", "Name: Nickel film", "Operator: Lab 3",
                           "Number of electrodes:", "SweepSpeed:", "Number of cycles:",
                           "Base frequency:", "Potential axis:", "Current axis:",
                           "Frequency axis:"})
    EXPECT_TRUE(text.simplified().contains(QString(line).simplified())) << line << "\n"
                                                                         << text.toStdString();
  // The abort box is gone with the job.
  EXPECT_EQ(bench.shell().Window()->findChild<QDialog*>("PIABORT"), nullptr);
}

TEST(PrintCommand, PrintDialogCancelledPrintsNothing) {
  TestBench bench;
  const QString path = bench.Path("none.pdf");
  // The printer is aimed at a file although the dialog will be cancelled, so a job sent by mistake
  // would leave one to find.
  AimAtPdf(bench, path);
  bench.desk.AnswerPrint(false);
  bench.Dispatch(Command::Print);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(bench.desk.messages().empty());
}

TEST(PrintCommand, AnUnwritableFileIsAGeneralPrinterError) {
  TestBench bench;
  // The parent directories do not exist, so the file cannot be created.
  AimAtPdf(bench, bench.Path("no/such/dir/report.pdf"));
  bench.desk.AnswerPrint(true);
  bench.Dispatch(Command::Print);
  EXPECT_EQ(bench.desk.messageTexts(), QStringList({"General Printer Error"}));
}

TEST(QtSpooler, ACancelAskedWhileThePageGoesLeavesNoReport) {
  QTemporaryDir dir;
  // The round that is not cancelled shows that the same steps do produce a file, which gives its
  // absence in the other round a meaning.
  for (bool cancel : {false, true}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(cancel ? "cancelled.pdf" : "sent.pdf"));
    // Declared after the printer it works on, so it is destroyed first.
    QtSpooler spooler(printer);
    spooler.Open(PrinterEntry{});
    ASSERT_GE(spooler.StartDocument("Kavro"), 0);
    // Stops here on a null painter, which the next line would dereference.
    ASSERT_NE(spooler.Painter(), nullptr);
    spooler.Painter()->drawText(100, 100, "Kavro");
    int asked = 0;
    // The callback answers true to go on and false to stop.
    const int result = spooler.NewFrame([&] {
      ++asked;
      return !cancel;
    });
    EXPECT_EQ(asked, 1);
    if (cancel) {
      EXPECT_EQ(result, kSpoolerAppAbort);
      EXPECT_FALSE(QFile::exists(printer.outputFileName()));  // no report left behind
    } else {
      EXPECT_GE(result, 0);
      // Sent only for a page that went through; after a cancel the document is not ended, just
      // closed.
      EXPECT_GE(spooler.EndDocument(), 0);
      EXPECT_TRUE(PdfText(printer.outputFileName()).contains("Kavro"));
    }
    EXPECT_EQ(spooler.Painter(), nullptr);  // the page is gone either way
    spooler.Close();
  }
}

}  // namespace
}  // namespace kavro
