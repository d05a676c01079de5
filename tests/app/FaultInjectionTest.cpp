// SPDX-License-Identifier: GPL-3.0-or-later
// Every write of every file the program writes, failed at each of its
// operations in turn, once and then always: the earlier file stays as it
// was, the user is told through the command's own message, the measurement
// stays unsaved, no temporary file is left, and once the fault is gone the
// next write goes through.

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>

#include "app/Commands.h"
#include "data/CalibrationFile.h"
#include "data/Journal.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "dialogs/CalibrationDialogSupport.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

struct WriteCase {
  const char* name;
  QString file;  // in the start directory
  // Changes what the next write will store, so that old and new differ.
  std::function<void(TestBench&)> change;
  // Writes through the program's own command; true when it reported success.
  std::function<bool(TestBench&)> write;
};

void Measure(TestBench& bench, int n) {
  Measurement& m = bench.wb().measurement;
  for (int i = 0; i < n; ++i)
    m.points.Append(MeasurePoint{uint8_t(1 + i / 3), -0.2L + 0.001L * i, 1.5E-7L * i, 5000100.0L + i});
  m.dataModified = true;
}

// True when the command showed no message box.
bool Quiet(TestBench& bench, std::size_t before) { return bench.desk.messages().size() == before; }

std::vector<WriteCase> Cases() {
  return {
      {"measurement", "run.kvr", [](TestBench& b) { Measure(b, 4); },
       [](TestBench& b) {
         Measurement& m = b.wb().measurement;
         m.untitled = false;
         m.fileName = "run.kvr";
         m.filePath = b.Path("run.kvr").toStdString();
         m.dataModified = true;
         // The file work under Save, without the window's offer of Save as
         // elsewhere (FileCommandsTest).
         return SaveMeasurement(b.context(), m.filePath);
       }},
      {"text export", "run.txt", [](TestBench& b) { Measure(b, 4); },
       [](TestBench& b) { return ExportText(b.context(), b.Path("run.txt").toStdString()); }},
      {"settings", "kavro.ini",
       [](TestBench& b) { b.wb().parameters.sweepSpeedText.set("25 mV/s"); },
       [](TestBench& b) {
         const std::size_t before = b.desk.messages().size();
         WriteSettings(b.context());
         return Quiet(b, before);
       }},
      {"calibration", "posta.cal",
       [](TestBench& b) { b.wb().calibration.potentialOffset(1) += 0.001L; },
       [](TestBench& b) {
         QWidget dialog;
         b.desk.Answer(Answer::Yes);  // "Save the calibration file POSTA.CAL?"
         const std::size_t before = b.desk.messages().size();
         CalibrationTables caller;
         KeepCalibration(b.desk, dialog, QStringLiteral("Potential calibration"), b.wb().calibration, caller,
                         b.wb().startDirectory);
         return b.desk.messages().size() == before + 1;  // only the question
       }},
  };
}

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class FaultInjection : public ::testing::TestWithParam<WriteCase> {
 protected:
  void TearDown() override { file_faults::Clear(); }
};

TEST_P(FaultInjection, EveryOperationOnceAndAlways) {
  const WriteCase& wc = GetParam();
  TestBench bench;
  Measure(bench, 3);
  ASSERT_TRUE(wc.write(bench)) << "the first, clean write";
  const QByteArray earlier = bench.ReadFile(wc.file);
  wc.change(bench);
  ASSERT_TRUE(wc.write(bench));
  const int operations = file_faults::LastOperationCount();
  const QByteArray changed = bench.ReadFile(wc.file);
  ASSERT_NE(changed, earlier);
  ASSERT_GE(operations, 5);  // create, write, flush, close, rename, ...

  for (int n = 1; n <= operations; ++n) {
    for (bool always : {false, true}) {
      SCOPED_TRACE(::testing::Message() << wc.name << ": operation " << n << (always ? " always" : " once"));
      bench.WriteFile(wc.file, earlier);
      bench.desk.ClearRecord();
      file_faults::FailAt(n, always);
      EXPECT_FALSE(wc.write(bench));
      const QByteArray after = bench.ReadFile(wc.file);
      // Only the sync of the directory comes after the rename: then the
      // new file is whole and in place, and the user is still warned.
      if (n < operations) EXPECT_EQ(after, earlier);
      else EXPECT_TRUE(after == earlier || after == changed);
      ASSERT_FALSE(bench.desk.messages().empty());
      EXPECT_TRUE(bench.desk.messages().back().text.contains(bench.Path(wc.file)))
          << bench.desk.messages().back().text.toStdString();
      EXPECT_TRUE(bench.wb().measurement.dataModified);
      EXPECT_TRUE(QDir(bench.dir()).entryList(QDir::Hidden | QDir::Files).filter(".XXXXXX").isEmpty());
      EXPECT_EQ(QDir(bench.dir()).entryList(QStringList{"." + wc.file + ".*"}, QDir::Hidden | QDir::Files),
                QStringList{});

      // Once: the next write goes through. Always: it fails again.
      bench.WriteFile(wc.file, earlier);
      EXPECT_EQ(wc.write(bench), !always);
      EXPECT_EQ(bench.ReadFile(wc.file), always && n < operations ? earlier : changed);
      file_faults::Clear();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FaultInjection, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WriteCase>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// The journal's appends: a failed batch leaves the journal as it was before
// it, ending with a whole record.
TEST(JournalFaults, FailedAppendLeavesTheEarlierJournal) {
  TestBench bench;
  const std::string path = JournalPath(bench.dir().toStdString());
  PointCollection points;
  for (int i = 0; i < 9; ++i) points.Append(MeasurePoint{1, 0.001L * i, 1e-7L * i, 5e6L + i});
  for (int n = 1; n <= 2; ++n) {
    for (bool always : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "append operation " << n << (always ? " always" : " once"));
      JournalWriter writer;
      std::string reason;
      ASSERT_TRUE(writer.Open(path, 1715072703, MethodParameters::Defaults(), reason)) << reason;
      ASSERT_TRUE(writer.Append(points.begin(), 4, reason)) << reason;
      const QByteArray earlier = bench.ReadFile(kJournalFileName);
      file_faults::FailAt(n, always);
      EXPECT_FALSE(writer.Append(points.begin() + 4, 5, reason));
      EXPECT_EQ(reason, "Input/output error");
      EXPECT_EQ(bench.ReadFile(kJournalFileName), earlier);
      EXPECT_EQ(writer.Append(points.begin() + 4, 5, reason), !always);
      file_faults::Clear();
      // Whatever happened, the file reads as whole records.
      JournalContents read;
      std::string error;
      writer.Close();
      ASSERT_EQ(FindJournal(bench.dir().toStdString(), read, error), JournalState::Found) << error;
      EXPECT_EQ(read.points.size(), always ? 4u : 9u);
      EXPECT_EQ(read.trailingBytes, 0u);
    }
  }
}

// The journal's creation replaces the journal of an earlier run through a
// safe write: failed at any operation before its rename, the earlier one
// is untouched.
TEST(JournalFaults, FailedOpenLeavesAnEarlierJournal) {
  TestBench bench;
  const std::string path = JournalPath(bench.dir().toStdString());
  std::string reason;
  {
    JournalWriter old;
    ASSERT_TRUE(old.Open(path, 1000, MethodParameters::Defaults(), reason));
    MeasurePoint p{1, 0.1L, 1e-6L, 5e6L};
    ASSERT_TRUE(old.Append(&p, 1, reason));
  }
  const QByteArray earlier = bench.ReadFile(kJournalFileName);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    file_faults::FailAt(n, true);
    JournalWriter writer;
    EXPECT_FALSE(writer.Open(path, 2000, MethodParameters::Defaults(), reason));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(bench.ReadFile(kJournalFileName), earlier);
    file_faults::Clear();
  }
}

// A run whose journal cannot be written still measures; the user is told
// once it has ended and the points stay unsaved in memory.
TEST(JournalFaults, RunWithAFailingJournalTellsTheUserAfterwards) {
  // Always at these operations fails the journal's creation (a safe write
  // of its header); the appends are covered above.
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    TestBench bench;
    Workbench& wb = bench.wb();
    SetUpShortRun(bench);
    file_faults::FailAt(n, true);
    ASSERT_TRUE(bench.Dispatch(Command::Run));
    file_faults::Clear();
    EXPECT_GT(wb.measurement.points.size(), 50u);
    EXPECT_TRUE(wb.measurement.dataModified);
    ASSERT_FALSE(bench.desk.messages().empty());
    const QString text = bench.desk.messages().back().text;
    EXPECT_TRUE(text.startsWith("The run journal " + bench.Path(kJournalFileName))) << text.toStdString();
    EXPECT_TRUE(text.contains("Input/output error")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(bench.Path(kJournalFileName)));  // the run ended normally
  }
}

}  // namespace
}  // namespace kavro::test
