// SPDX-License-Identifier: GPL-3.0-or-later
// The print job: the profile's printer entry, the spooler requests in
// order, the abort box, and the one message box for a failed request.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "print/PrintJob.h"
#include "support/ScriptedDesk.h"
#include "ui/ControlIds.h"

namespace kavro {
namespace {

using test::ScriptedDesk;
using test::Shown;

// Checks how a print job picks its printer, which requests it sends and what it tells the user. A
// fake spooler logs the requests and returns preset results, and its NewFrame runs a hook in
// mid-page, the moment at which tests look at the abort box or press Cancel. The fixture makes the
// same StartJob, NewPage and EndJob calls whatever the results, so the job itself has to hold back
// requests after a failure.
TEST(PrinterEntry, SplitAtCommas) {
  struct Case {
    std::optional<std::string> entry;
    PrinterEntry expected;
  };
  // The first three fields count, blanks are kept, missing fields are empty and a fourth is
  // dropped. In the last case 78 letters and the comma fill the 79 characters, so driver and port
  // are cut off.
  const Case cases[] = {
      {"HP LaserJet 4,HPPCL5E,LPT1:", {"HP LaserJet 4", "HPPCL5E", "LPT1:"}},
      {"Office printer,PSCRIPT", {"Office printer", "PSCRIPT", ""}},
      {"Lab,,LPT2:", {"Lab", "", "LPT2:"}},
      {"only", {"only", "", ""}},
      {"a,b,c,d", {"a", "b", "c"}},
      {" spaced , x ,", {" spaced ", " x ", ""}},
      {std::nullopt, {"", "", ""}},
      {"", {"", "", ""}},
      // The profile is read into 80 characters: 79 and a terminator.
      {std::string(78, 'd') + ",drv,port", {std::string(78, 'd'), "", ""}},
  };
  // The substitute text tells an absent entry from an empty one in a failure message.
  for (const Case& c : cases) EXPECT_EQ(ParsePrinterEntry(c.entry), c.expected) << c.entry.value_or("<none>");
}

TEST(PrinterStatus, TextsOfTheSpoolerCodes) {
  // -6 and -32768 have no text of their own and get the general "Printing Halted".
  const std::pair<int, const char*> cases[] = {
      {-1, "General Printer Error"},       {-2, "Printing Halted"},
      {-3, "Printing Terminated by User"}, {-4, "No disk space for spooling"},
      {-5, "No memory space for spooling"}, {-6, "Printing Halted"},
      {-32768, "Printing Halted"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(StatusText(status), text) << status;
}

// A spooler whose requests answer as told and are logged by name.
class FakeSpooler : public Spooler {
 public:
  // Positive results stand for success; a test sets a negative code to make that request fail.
  int startResult = 1, frameResult = 1, endResult = 1;
  // Runs while the page is sent, before the frame's result is decided.
  std::function<void(const std::function<bool()>&)> whileSending;
  QStringList calls;
  // Holds the answer from the latest NewFrame and stays true if none was sent.
  bool abortProcAnswer = true;

  void Open(const PrinterEntry& p) override { calls << "Open " + QString::fromStdString(p.deviceName); }
  QPainter* Painter() override { return nullptr; }
  // Logged before the result is returned, so a failed request still appears in calls.
  int StartDocument(const QString& name) override {
    calls << "StartDocument " + name;
    return startResult;
  }
  // The hook runs before the abort question, so a Cancel pressed in it already counts for this
  // frame. A false answer then outweighs frameResult.
  int NewFrame(const std::function<bool()>& abortProc) override {
    calls << "NewFrame";
    if (whileSending) whileSending(abortProc);
    abortProcAnswer = abortProc();
    return abortProcAnswer ? frameResult : kSpoolerAppAbort;
  }
  int EndDocument() override {
    calls << "EndDocument";
    return endResult;
  }
  void Close() override { calls << "Close"; }
};

struct JobFixture {
  QWidget window;
  ScriptedDesk desk;
  FakeSpooler spooler;

  void RunJob() {
    // Local to this function, so the job is destroyed before a test reads the spooler's log.
    PrintJob job(spooler, desk, &window, std::string("Lab printer,drv,port"));
    job.StartJob("Kavro");
    job.NewPage();
    job.EndJob();
    EXPECT_EQ(job.abortDialog(), nullptr);  // the box is gone after the job
  }
};

TEST(PrintJob, ASuccessfulJobShowsNoMessageAndRemovesTheBox) {
  JobFixture f;
  bool boxShown = false;
  // The box exists only during the job, so it has to be examined from inside NewFrame.
  f.spooler.whileSending = [&](const std::function<bool()>&) {
    auto* box = f.window.findChild<QDialog*>("PIABORT");
    ASSERT_NE(box, nullptr);
    boxShown = box->isVisible() && !box->isModal();
    EXPECT_EQ(box->windowTitle(), "Report printing");
    EXPECT_EQ(Control<QLabel>(*box, PrintAbortControl::Progress)->text(), "Printing in progress...");
    EXPECT_EQ(Control<QPushButton>(*box, PrintAbortControl::Cancel)->text(), "&Cancel");
  };
  f.RunJob();
  // A failed ASSERT leaves just the lambda, and a hook that never ran reports nothing; this
  // catches both.
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(f.spooler.calls, QStringList({"Open Lab printer", "StartDocument Kavro", "NewFrame",
                                          "EndDocument", "Close"}));
  EXPECT_TRUE(f.desk.messages().empty());
  EXPECT_EQ(f.window.findChild<QDialog*>("PIABORT"), nullptr);
}

TEST(PrintJob, CancelWhileSendingStopsTheJobWithOneMessageAndNoEndDocument) {
  // The Cancel button, Enter and Escape all ask to stop; the box stays up
  // until the job ends it.
  const std::function<void(QDialog&)> presses[] = {
      [](QDialog& box) {
        QTest::mouseClick(Control<QPushButton>(box, PrintAbortControl::Cancel), Qt::LeftButton);
      },
      [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); },
      [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Return); },
  };
  for (const auto& press : presses) {
    // A new fixture per press, so the log and the single message belong to that press alone.
    JobFixture f;
    bool stillOpen = false;
    f.spooler.whileSending = [&](const std::function<bool()>& abortProc) {
      // True before the press and false after it ties the stop to the press itself.
      EXPECT_TRUE(abortProc());  // nothing pressed yet: go on
      QDialog* box = f.window.findChild<QDialog*>("PIABORT");
      ASSERT_NE(box, nullptr);
      press(*box);
      // Read straight after the press, because the box is gone once RunJob returns.
      stillOpen = box->isVisible();
    };
    f.RunJob();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(f.spooler.abortProcAnswer);
    EXPECT_FALSE(f.spooler.calls.contains("EndDocument"));
    // A stopped job skips EndDocument but must still close the spooler.
    EXPECT_TRUE(f.spooler.calls.endsWith("Close"));
    ASSERT_EQ(f.desk.messages().size(), 1u);
    const Shown m = f.desk.messages()[0];
    EXPECT_EQ(m.text, "Printing Halted");
    EXPECT_EQ(m.title, "");
    EXPECT_EQ(m.icon, Icon::Stop);
    EXPECT_EQ(m.buttons, Buttons::Ok);
  }
}

TEST(PrintJob, AFailedRequestIsReportedOnceAndNoLaterRequestIsSent) {
  struct Case {
    int start, frame, end;
    QStringList calls;
    QStringList messages;
  };
  // The numbers are the results of start, frame and end. A failed start is followed by no NewFrame
  // and a failed frame by no EndDocument, yet Close comes last in each case.
  const Case cases[] = {
      {-1, 1, 1, {"Open Lab printer", "StartDocument Kavro", "Close"}, {"General Printer Error"}},
      {-5, 1, 1, {"Open Lab printer", "StartDocument Kavro", "Close"}, {"No memory space for spooling"}},
      {1, -4, 1, {"Open Lab printer", "StartDocument Kavro", "NewFrame", "Close"},
       {"No disk space for spooling"}},
      {1, -3, 1, {"Open Lab printer", "StartDocument Kavro", "NewFrame", "Close"},
       {"Printing Terminated by User"}},
      // A failed end of the document comes after the page's report.
      {1, 1, -1, {"Open Lab printer", "StartDocument Kavro", "NewFrame", "EndDocument", "Close"}, {}},
  };
  for (const Case& c : cases) {
    JobFixture f;
    f.spooler.startResult = c.start;
    f.spooler.frameResult = c.frame;
    f.spooler.endResult = c.end;
    f.RunJob();
    EXPECT_EQ(f.spooler.calls, c.calls) << c.start << " " << c.frame << " " << c.end;
    EXPECT_EQ(f.desk.messageTexts(), c.messages) << c.start << " " << c.frame << " " << c.end;
  }
}

TEST(PrintJob, TheWindowKeepsItsMessagesWhileThePageIsSent) {
  JobFixture f;
  bool delivered = false;
  f.spooler.whileSending = [&](const std::function<bool()>& abortProc) {
    // A zero timer fires when events are processed. No event loop runs in this test, so it is
    // delivered only if the job handles events while printing.
    QTimer::singleShot(0, &f.window, [&] { delivered = true; });
    EXPECT_TRUE(abortProc());
  };
  f.RunJob();
  EXPECT_TRUE(delivered);
}

TEST(PrintJob, TheProfileNamesTheDevice) {
  JobFixture f;
  // The names are there from construction on, without StartJob; with no profile entry all three
  // are empty.
  PrintJob job(f.spooler, f.desk, &f.window, std::nullopt);
  EXPECT_EQ(job.deviceName(), "");
  EXPECT_EQ(job.driverName(), "");
  EXPECT_EQ(job.portName(), "");
  PrintJob named(f.spooler, f.desk, &f.window, std::string("Lab printer,drv,port"));
  EXPECT_EQ(named.driverName(), "drv");
  EXPECT_EQ(named.portName(), "port");
}

}  // namespace
}  // namespace kavro
