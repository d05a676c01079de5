// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Save and Save as as the user meets them: dialogs, captions, flags,
// status texts, and what happens when a file cannot be read or written.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <cmath>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "data/MeasurementFile.h"
#include "data/Real48.h"
#include "data/SafeFile.h"
#include "data/TextExport.h"
#include "views/GraphView.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// Each test gets a new fixture and so a bench of its own, but the injected faults and the
// pretended free space live outside it. TearDown lifts both, also after a failed ASSERT, and
// before the bench is destroyed; otherwise they would reach into the next test.
class FileCommands : public ::testing::Test {
 protected:
  void TearDown() override {
    file_faults::Clear();
    file_faults::ClearFreeSpace();
  }
  // A measurement as a run leaves it: points, unsaved, untitled.
  void Measure(int n = 3) {
    // Points are added to those already there, so calls add up: Measure(2) and then Measure(1)
    // leave three points, the last starting again at -0.2 V. With n = 3 the cycles are 1, 1, 2.
    // The title flags are not touched, so a measurement that has a file name keeps it.
    Measurement& m = bench.wb().measurement;
    for (int i = 0; i < n; ++i)
      m.points.Append(MeasurePoint{static_cast<uint8_t>(1 + i / 2), -0.2L + 0.001L * i, 1.5E-7L * i, 5000100.0L + i});
    m.dataModified = true;
  }
  std::string Local(const QString& name) const { return bench.Path(name).toStdString(); }
  QString Caption() { return bench.window().windowTitle(); }
  // Needs at least one recorded dialog or message, as back() of an empty record is undefined. The
  // entry is returned as a copy, so it stays valid when more are shown.
  Shown LastShown() const { return bench.desk.shown().back(); }

  TestBench bench;
};

TEST_F(FileCommands, SaveAsThenOpenRestoresTheMeasurement) {
  Measure();
  bench.wb().parameters.sweepSpeedText.set("20 mV/s");
  // The answer is queued before the command runs. The filter number counts from 1, while the
  // filters list below is indexed from 0: 1 stands for filters[0], the measuring data.
  bench.desk.ChooseFile(bench.Path("run.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::SaveAs));

  const Shown& dialog = bench.desk.shown().at(0);
  ASSERT_EQ(dialog.kind, Shown::Kind::SaveFile);
  ASSERT_EQ(dialog.file.filters.size(), 3);
  EXPECT_EQ(dialog.file.filters[0].first, "Measuring data  (*.kvr)");
  EXPECT_EQ(dialog.file.filters[0].second, "*.kvr");
  EXPECT_EQ(dialog.file.filters[1].first, "Text file data      (*.txt)");
  EXPECT_EQ(dialog.file.filters[2].first, "Comma-separated values (*.csv)");
  EXPECT_EQ(dialog.file.filters[1].second, "*.txt");
  EXPECT_EQ(dialog.file.defaultExtension, "kvr");
  EXPECT_TRUE(dialog.file.confirmOverwrite);
  EXPECT_EQ(dialog.file.filterIndex, 1);
  // No data directory is known before the first save. The save sets it, and the Open dialog
  // further down starts there.
  EXPECT_EQ(dialog.file.initialDirectory, "");

  // This reference is used again after New and Open, which must therefore refill the workbench's
  // measurement in place.
  Measurement& m = bench.wb().measurement;
  EXPECT_EQ(bench.ReadFile("run.kvr").size(), static_cast<int>(MeasurementFileSize(3)));
  EXPECT_FALSE(m.dataModified);
  EXPECT_FALSE(m.untitled);
  EXPECT_EQ(m.fileName, "run.kvr");
  EXPECT_EQ(Caption(), "Kavro - [run.kvr]");
  EXPECT_EQ(bench.shell().Status(901), "");
  EXPECT_EQ(bench.wb().displaySettings.dataDirectory.str(), bench.dir().toStdString());
  EXPECT_EQ(QDir::currentPath(), bench.dir());  // the process's directory stays

  // A copy, because New empties the measurement that m refers to.
  const PointCollection saved = m.points;
  ASSERT_TRUE(bench.Dispatch(Command::New));
  // Back to the defaults, so that the 20 mV/s expected after Open can only have come from the
  // file.
  bench.wb().parameters = MethodParameters::Defaults();
  bench.desk.ChooseFile(bench.Path("run.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  const Shown& open = LastShown();
  ASSERT_EQ(open.kind, Shown::Kind::OpenFile);
  ASSERT_EQ(open.file.filters.size(), 1);
  EXPECT_EQ(open.file.filters[0].first, "Measuring data   (*.kvr)");
  EXPECT_TRUE(open.file.mustExist);
  EXPECT_EQ(open.file.defaultExtension, "kvr");
  EXPECT_EQ(open.file.initialDirectory, bench.dir());

  ASSERT_EQ(m.points.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(m.points[i].cycle, saved[i].cycle);
    // The file holds fewer digits than a long double. A value such as -0.199 comes back rounded,
    // so the original is rounded the same way before the two are compared exactly.
    EXPECT_EQ(m.points[i].potential, RoundToReal48(saved[i].potential));
    EXPECT_EQ(m.points[i].frequency, RoundToReal48(saved[i].frequency));
  }
  EXPECT_EQ(bench.wb().parameters.sweepSpeedText.str(), "20 mV/s");
  // Derived values are worked out anew on opening: 20 mV/s becomes 0.02 V/s.
  EXPECT_EQ(bench.wb().derived.sweepSpeed, 0.02L);
  EXPECT_EQ(bench.shell().Status(902), "20 mV/s");
  EXPECT_EQ(Caption(), "Kavro - [run.kvr]");
  EXPECT_FALSE(m.untitled);
  EXPECT_FALSE(m.dataModified);
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(ElectrodeItem(2)));
  EXPECT_TRUE(bench.desk.messages().empty());
}

TEST_F(FileCommands, SaveOfATitledMeasurementWritesWithoutADialog) {
  Measure(2);
  bench.desk.ChooseFile(bench.Path("a.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  // Two points are in the file and one is added, hence the size for three below.
  Measure(1);
  // The first save asked for a name, and its dialog would still be in the record that must be
  // empty after the second.
  bench.desk.ClearRecord();
  ASSERT_TRUE(bench.Dispatch(Command::Save));
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(bench.ReadFile("a.kvr").size(), static_cast<int>(MeasurementFileSize(3)));
  EXPECT_FALSE(bench.wb().measurement.dataModified);
}

// A save that fails is said with its reason and the choice of Save as or
// Discard; the earlier file and the flags stay as they were meanwhile.
TEST_F(FileCommands, FailedSaveIsReportedAndKeepsFlagsAndTheEarlierFile) {
  Measure();
  bench.desk.ChooseFile(bench.Path("a.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  const QByteArray earlier = bench.ReadFile("a.kvr");
  Measure(5);
  file_faults::FailAt(2, true);
  bench.desk.Answer(Answer::No);  // Discard
  EXPECT_FALSE(SaveCurrent(bench.context()));
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  const Shown box = bench.desk.messages().back();
  EXPECT_EQ(box.title, "Kavro");
  EXPECT_EQ(box.icon, Icon::Exclamation);
  EXPECT_EQ(box.buttons, Buttons::SaveAsDiscard);
  EXPECT_EQ(box.text.toStdString(), "The file " + Local("a.kvr") +
                                        " could not be saved: Input/output error.\n\nThe 8 points are kept: Save as "
                                        "writes them into another folder; Discard lets them go.");
  EXPECT_TRUE(bench.wb().measurement.dataModified);
  EXPECT_EQ(bench.ReadFile("a.kvr"), earlier);
  EXPECT_EQ(bench.shell().Status(901), "");

  // An untitled measurement that fails under a new name stays untitled.
  TearDown();
  bench.wb().measurement.dataModified = false;
  bench.Dispatch(Command::New);
  Measure();
  file_faults::FailAt(1, true);
  bench.desk.ChooseFile(bench.Path("b.kvr"), 1);
  bench.desk.Answer(Answer::No);
  EXPECT_FALSE(SaveCurrent(bench.context()));
  EXPECT_TRUE(bench.wb().measurement.untitled);
  EXPECT_TRUE(bench.wb().measurement.dataModified);
  EXPECT_EQ(bench.wb().measurement.fileName, "");
  EXPECT_EQ(Caption(), "Kavro");
  EXPECT_FALSE(QFile::exists(bench.Path("b.kvr")));
}

// A tmpfs of its own, removed at the end; not mounted where that cannot be
// done (only root may).
class SmallDisk {
 public:
  SmallDisk(const QString& at, unsigned long flags) : at_(at.toStdString()) {
    if (::geteuid() != 0 || !QDir().mkpath(at)) return;
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", flags, "size=16k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// A full disk or a read-only folder never costs the window its points:
// the reason comes with Save as or Discard, again after every failure and
// every cancelled dialog, until a save succeeds.
TEST_F(FileCommands, ASaveThatFailsOffersSaveAsWithTheReasonUntilItSucceeds) {
  struct Case {
    const char* name;
    unsigned long flags;
    const char* reason;  // what the box and the dialog's title say
  };
  const Case cases[] = {
      {"full", 0, "could not be saved: No space left on device."},
      {"readonly", MS_RDONLY, "is on a read-only file system."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDisk disk(bench.Path(c.name), c.flags);
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    bench.wb().measurement.dataModified = false;
    bench.Dispatch(Command::New);
    bench.desk.ClearRecord();
    // 2000 points take 38 kB: more than the disk holds, though it has
    // the room a save asks for before it starts.
    Measure(2000);
    const PointCollection measured = bench.wb().measurement.points;
    const QString there = bench.Path(QString(c.name) + "/m.kvr");
    bench.desk.ChooseFile(there, 1);
    bench.desk.Answer(Answer::Yes);  // Save as...
    bench.desk.CancelFile();         // asked again
    bench.desk.Answer(Answer::Yes);
    bench.desk.ChooseFile(bench.Path(QString(c.name) + "/n.kvr"), 1);  // fails again
    bench.desk.Answer(Answer::Yes);
    bench.desk.ChooseFile(bench.Path(QString(c.name) + "-kept.kvr"), 1);
    bench.Dispatch(Command::Save);
    EXPECT_TRUE(bench.desk.ScriptUsedUp());

    ASSERT_EQ(bench.desk.messages().size(), 3u);
    for (const Shown& box : bench.desk.messages()) {
      EXPECT_EQ(box.buttons, Buttons::SaveAsDiscard);
      EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
      EXPECT_TRUE(box.text.contains("The 2000 points are kept")) << box.text.toStdString();
    }
    std::vector<FileRequest> dialogs;
    for (const Shown& s : bench.desk.shown())
      if (s.kind == Shown::Kind::SaveFile) dialogs.push_back(s.file);
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].title, "");
    for (std::size_t i = 1; i < dialogs.size(); ++i) {
      EXPECT_TRUE(dialogs[i].title.startsWith("Save as - ")) << dialogs[i].title.toStdString();
      EXPECT_TRUE(dialogs[i].title.contains(c.reason)) << dialogs[i].title.toStdString();
      ASSERT_EQ(dialogs[i].filters.size(), 1);
      EXPECT_EQ(dialogs[i].filters[0].second, "*.kvr");
    }
    EXPECT_FALSE(QFile::exists(there));
    EXPECT_FALSE(bench.wb().measurement.dataModified);
    EXPECT_EQ(Caption(), "Kavro - [" + QString(c.name) + "-kept.kvr]");
    PointCollection back;
    MethodParameters parameters;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Local(QString(c.name) + "-kept.kvr"), back, parameters, error)) << error;
    ASSERT_EQ(back.size(), measured.size());
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], measured[i]) << i;
  }
}

// Discard, after a failed save, is the user's word to let the points go:
// the command that asked (New) goes on; Save itself lets them go as New
// would.
TEST_F(FileCommands, DiscardAfterAFailedSaveLetsThePointsGo) {
  for (Command command : {Command::New, Command::Save}) {
    SCOPED_TRACE(int(command));
    Measure(4);
    if (command == Command::New) bench.desk.Answer(Answer::Yes);  // "Data not saved. Save the file?"
    bench.desk.ChooseFile(bench.Path("a.kvr"), 1);
    bench.desk.Answer(Answer::No);  // Discard
    file_faults::FailAt(1, true);
    bench.Dispatch(command);
    file_faults::Clear();
    EXPECT_TRUE(bench.desk.ScriptUsedUp());
    EXPECT_EQ(bench.desk.messages().back().buttons, Buttons::SaveAsDiscard);
    EXPECT_EQ(bench.wb().measurement.points.size(), 0u);
    EXPECT_FALSE(bench.wb().measurement.dataModified);
    EXPECT_FALSE(QFile::exists(bench.Path("a.kvr")));
    bench.desk.ClearRecord();
  }
}

TEST_F(FileCommands, TooLittleRoomShowsFullDisk) {
  Measure();
  struct Case {
    std::optional<uint64_t> free;
    int filter;
  };
  const Case cases[] = {{1243, 1}, {std::nullopt, 1}, {TextExportEstimate(3) - 1, 2}, {std::nullopt, 2}};
  for (const auto& c : cases) {
    file_faults::SetFreeSpace(c.free);
    bench.desk.ClearRecord();
    bench.desk.ChooseFile(bench.Path("full.txt"), c.filter);
    // A measurement is offered for Save as elsewhere: Discard here.
    if (c.filter == 1) bench.desk.Answer(Answer::No);
    bench.Dispatch(Command::SaveAs);
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_TRUE(bench.desk.messages()[0].text.startsWith("Cannot write. Full disk."))
        << bench.desk.messages()[0].text.toStdString();
    if (c.filter == 1) {
      Measure();
      continue;
    }
    EXPECT_FALSE(QFile::exists(bench.Path("full.txt")));
    EXPECT_TRUE(bench.wb().measurement.dataModified);
  }
  file_faults::SetFreeSpace(1244);
  bench.desk.ChooseFile(bench.Path("ok.kvr"), 1);
  EXPECT_TRUE(SaveCurrent(bench.context()));
}

// Open lets the measurement in memory go only once the chosen file has been
// read: "No" to the save question, then a cancelled dialog or a file that
// cannot be read, keeps every point (and the journal, see JournalLifetime).
TEST_F(FileCommands, UnreadableFileIsReportedAndKeepsTheMeasurement) {
  bench.WriteFile("bad.kvr", QByteArray("\x32\x00\x00\x00", 4));
  Measure();
  bench.desk.Answer(Answer::No);
  bench.desk.ChooseFile(bench.Path("bad.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  ASSERT_EQ(bench.desk.messages().size(), 2u);
  EXPECT_EQ(bench.desk.messages()[1].title, "Kavro");
  EXPECT_EQ(bench.desk.messages()[1].text.toStdString(),
            "The file " + Local("bad.kvr") + " could not be opened: the file is truncated in its header.");
  const Measurement& m = bench.wb().measurement;
  EXPECT_EQ(m.points.size(), 3u);
  EXPECT_TRUE(m.dataModified);  // still unsaved: the next New or Exit asks again
  EXPECT_TRUE(m.untitled);
  EXPECT_EQ(m.fileName, "");
  EXPECT_EQ(Caption(), "Kavro");
  EXPECT_EQ(bench.ReadFile("bad.kvr"), QByteArray("\x32\x00\x00\x00", 4));
  EXPECT_EQ(bench.shell().Status(901), "");
}

// Every change to what Save writes marks an opened measurement: the
// caption shows "*" and New asks before the change is dropped. Opened and
// left alone, it asks nothing.
TEST_F(FileCommands, EveryChangeSaveWouldWriteMarksAnOpenedMeasurement) {
  Measure();
  bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  struct Case {
    const char* name;
    Command command;
    std::vector<DialogAction> edits;
  };
  const Case cases[] = {
      {"description", Command::Description, {SetText(DescriptionControl::Description, "Cu on Au, 0.1 M H2SO4"), Click(DialogButton::Ok)}},
      {"base frequency", Command::BaseFrequency, {SetText(FrequencyControl::BaseFrequency, "5 MHz"), Click(DialogButton::Ok)}},
      {"current axis", Command::CurrentRange, {SetText(CurrentAxisControl::Max, "20 uA"), Click(DialogButton::Ok)}},
      {"nothing", Command::HelpIndex, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench.desk.ClearRecord();
    bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
    bench.window().PerformCommand(Command::Open);
    ASSERT_EQ(Caption(), "Kavro - [m.kvr]");
    if (!c.edits.empty()) bench.desk.ScriptDialog(c.edits);
    bench.window().PerformCommand(c.command);
    const bool changed = c.command != Command::HelpIndex;
    EXPECT_EQ(Caption(), changed ? "Kavro - [m.kvr] *" : "Kavro - [m.kvr]");
    bench.desk.ClearRecord();
    if (changed) bench.desk.Answer(Answer::Cancel);
    bench.window().PerformCommand(Command::New);
    EXPECT_EQ(bench.desk.messageTexts(), changed ? QStringList{"Data not saved. Save the file?"} : QStringList{});
    EXPECT_EQ(bench.wb().measurement.points.size(), changed ? 3u : 0u);
    // Let it go for the next case.
    bench.wb().parameters = bench.wb().measurement.savedParameters;
  }
}

// Range and Work > Measurement edit the method of the next run, not the
// opened measurement: the status strip marks the method ("Next run:" beside
// its sweep speed, in bold, the differences in the tip), while the caption
// keeps no "*" and New asks nothing, since Save writes the parameters the
// file was measured with. The same value in other units is no difference,
// and the method set back clears the mark.
TEST_F(FileCommands, AMethodEditedAfterTheMeasurementIsMarkedInTheStatusStrip) {
  Measure();
  bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));  // measured with the defaults
  struct Case {
    const char* name;
    Command command;
    std::vector<DialogAction> edits;
    QString tip;  // the tip's line of the difference; empty: none
  };
  const Case cases[] = {
      {"sweep speed", Command::SweepSpeed,
       {SetText(SweepSpeedControl::SweepSpeed, "20 mV/s"), Click(DialogButton::Ok)}, "sweep speed 20 mV/s (measured: 10 mV/s)"},
      {"max", Command::PotentialRange, {SetText(PotentialsControl::Max, "300"), Click(DialogButton::Ok)}, "max 300 mV (measured: 200 mV)"},
      {"the same potentials in V", Command::PotentialRange,
       {SetText(PotentialsControl::Min, "-0.2"), SetText(PotentialsControl::Max, "0.2"), SetText(PotentialsControl::Unit, "V"),
        Click(DialogButton::Ok)}, ""},
      {"step", Command::PotentialStep, {SetText(PotentialStepControl::Step, "2"), Click(DialogButton::Ok)}, "step 2.0 mV (measured: 1.0 mV)"},
      {"cycles", Command::NumberOfCycles, {SetText(CycleNumberControl::Cycles, "3"), Click(DialogButton::Ok)}, "cycles 3 (measured: 1)"},
      {"electrodes", Command::ThreeElectrodes, {}, "electrodes 3 (measured: 2)"},
      {"all in the measurement dialog", Command::MeasurementParameters,
       {SetText(MeasParamControl::BeginPotential, "-100"), SetText(MeasParamControl::EndPotential, "100"),
        SetText(MeasParamControl::SweepSpeed, "0.05 V/s"), Click(DialogButton::Ok)},
       "begin -100 mV (measured: 0 mV)\nend 100 mV (measured: 0 mV)\nsweep speed 0.05 V/s (measured: 10 mV/s)"},
  };
  auto speedField = [&] { return bench.window().findChild<QLabel*>(QStringLiteral("id902")); };
  ASSERT_NE(speedField(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench.desk.ClearRecord();
    bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
    bench.window().PerformCommand(Command::Open);
    ASSERT_EQ(bench.shell().Status(901), "");
    ASSERT_FALSE(speedField()->font().bold());
    if (!c.edits.empty()) bench.desk.ScriptDialog(c.edits);
    bench.window().PerformCommand(c.command);
    ASSERT_TRUE(bench.desk.messages().empty());
    const bool differs = !c.tip.isEmpty();
    EXPECT_EQ(bench.shell().Status(901), differs ? "Next run:" : "");
    EXPECT_EQ(bench.shell().Status(902), QString::fromLatin1(bench.wb().parameters.sweepSpeedText.str()));
    EXPECT_EQ(speedField()->font().bold(), differs);
    EXPECT_EQ(speedField()->toolTip(),
              differs ? "The method of the next run differs from the measurement's:\n" + c.tip : QString());
    // The mouse resting on the mark (the fields let it through to the
    // graph) shows the tip.
    QWidget* graph = bench.window().graph();
    const QPoint at = bench.window().findChild<QLabel*>(QStringLiteral("id901"))->geometry().center();
    QHelpEvent help(QEvent::ToolTip, at, graph->mapToGlobal(at));
    QApplication::sendEvent(graph, &help);
    EXPECT_EQ(QToolTip::text(), speedField()->toolTip());
    QToolTip::hideText();
    EXPECT_EQ(Caption(), "Kavro - [m.kvr]");
    // A save between writes the measurement as measured and keeps the mark.
    ASSERT_TRUE(bench.Dispatch(Command::Save));
    bench.window().PerformCommand(Command::HelpIndex);
    EXPECT_EQ(bench.shell().Status(901), differs ? "Next run:" : "");
    PointCollection read;
    MethodParameters stored;
    std::string error;
    ASSERT_TRUE(LoadMeasurementFile(Local("m.kvr"), read, stored, error)) << error;
    const MethodParameters defaults = MethodParameters::Defaults();
    EXPECT_EQ(stored.sweepSpeedText.str(), defaults.sweepSpeedText.str());
    EXPECT_EQ(stored.maxPotentialText.str(), defaults.maxPotentialText.str());
    EXPECT_EQ(stored.potentialStep, defaults.potentialStep);
    EXPECT_EQ(stored.cycles, defaults.cycles);
    EXPECT_EQ(stored.electrodes, defaults.electrodes);

    // The method back as measured: no mark.
    bench.wb().parameters = *bench.wb().measurement.measuredWith;
    bench.window().PerformCommand(Command::HelpIndex);
    EXPECT_EQ(bench.shell().Status(901), "");
    EXPECT_FALSE(speedField()->font().bold());
    EXPECT_EQ(speedField()->toolTip(), QString());
    bench.wb().parameters = *bench.wb().measurement.measuredWith;
    bench.window().PerformCommand(c.command == Command::ThreeElectrodes ? Command::TwoElectrodes : Command::HelpIndex);
    bench.desk.ClearRecord();
    bench.window().PerformCommand(Command::New);
    EXPECT_TRUE(bench.desk.messages().empty());
  }
  // No measurement: nothing to differ from.
  bench.desk.ScriptDialog({SetText(SweepSpeedControl::SweepSpeed, "50 mV/s"), Click(DialogButton::Ok)});
  bench.window().PerformCommand(Command::SweepSpeed);
  EXPECT_EQ(bench.shell().Status(901), "");
  EXPECT_EQ(bench.shell().Status(902), "50 mV/s");
}

// F12 on an opened file takes its own first point, not an earlier run's
// frequency; a file without points has none to take.
TEST_F(FileCommands, SetBaseFrequencyOnAnOpenedFileTakesItsFirstPoint) {
  Measure();  // its first point at 5000100 Hz
  bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(Local("empty.kvr"), PointCollection(), MethodParameters::Defaults(), error)) << error;
  bench.Dispatch(Command::New);
  bench.wb().run.latestFrequency = 4.2e6L;  // an earlier run's
  bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  bench.Dispatch(Command::SetBaseFrequency);
  EXPECT_NEAR(double(bench.wb().derived.baseFrequency), 5000100.0, 0.5);

  bench.desk.ClearRecord();
  bench.desk.Answer(Answer::No);  // the new base is a change of m.kvr's
  bench.desk.ChooseFile(bench.Path("empty.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  bench.desk.ClearRecord();
  const std::string base = bench.wb().parameters.baseFrequencyText.str();
  bench.Dispatch(Command::SetBaseFrequency);
  EXPECT_EQ(bench.desk.messageTexts(),
            QStringList{"The measurement holds no point: there is no frequency to take as the base frequency."});
  EXPECT_EQ(bench.wb().parameters.baseFrequencyText.str(), base);
}

TEST_F(FileCommands, OpenCancelledAfterNoKeepsTheMeasurement) {
  Measure();
  bench.desk.Answer(Answer::No);
  bench.desk.CancelFile();
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  EXPECT_EQ(bench.wb().measurement.points.size(), 3u);
  EXPECT_TRUE(bench.wb().measurement.dataModified);
  EXPECT_TRUE(bench.wb().measurement.untitled);
  EXPECT_EQ(Caption(), "Kavro");
  EXPECT_EQ(bench.shell().Status(902), "10 mV/s");
}

// A file named on the command line (a file manager's double-click) opens
// as Open would, without the file dialog: unsaved points are offered for
// saving first, and Cancel keeps them.
TEST_F(FileCommands, AGivenFileOpensWithoutTheDialogAfterQuerySave) {
  Measure(4);
  bench.desk.ChooseFile(bench.Path("given.kvr"), 1);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  ASSERT_TRUE(bench.Dispatch(Command::New));
  QDir().mkpath(bench.Path("elsewhere"));
  Measure(2);
  const std::string given = Local("given.kvr");

  bench.desk.ClearRecord();
  bench.desk.Answer(Answer::Cancel);
  OpenGivenMeasurement(bench.context(), given);
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_EQ(bench.desk.messages()[0].text, "Data not saved. Save the file?");
  EXPECT_EQ(bench.wb().measurement.points.size(), 2u);
  EXPECT_TRUE(bench.wb().measurement.untitled);

  bench.desk.ClearRecord();
  bench.desk.Answer(Answer::No);
  OpenGivenMeasurement(bench.context(), given);
  for (const Shown& s : bench.desk.shown()) EXPECT_NE(s.kind, Shown::Kind::OpenFile);
  const Measurement& m = bench.wb().measurement;
  EXPECT_EQ(m.points.size(), 4u);
  EXPECT_FALSE(m.untitled);
  EXPECT_FALSE(m.dataModified);
  EXPECT_EQ(Caption(), "Kavro - [given.kvr]");
  EXPECT_EQ(bench.wb().displaySettings.dataDirectory.str(), bench.dir().toStdString());
  EXPECT_EQ(bench.shell().Status(902), "10 mV/s");

  // A file that cannot be read is reported and leaves the window as it was.
  bench.desk.ClearRecord();
  OpenGivenMeasurement(bench.context(), Local("missing.kvr"));
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_TRUE(bench.desk.messages()[0].text.contains("missing.kvr")) << bench.desk.messages()[0].text.toStdString();
  EXPECT_EQ(bench.wb().measurement.points.size(), 4u);
  EXPECT_EQ(Caption(), "Kavro - [given.kvr]");
}

TEST_F(FileCommands, OpenCancelledKeepsTheCurvesOfTheMeasurement) {
  // A measurement whose current trace crosses the plot.
  Measurement& m = bench.wb().measurement;
  for (int i = 0; i <= 100; ++i)
    m.points.Append(MeasurePoint{1, -0.2L + 0.004L * i, -8e-7L + 1.6e-8L * i, 5000000.0L});
  auto& view = static_cast<GraphView&>(*bench.window().graph());
  bench.shell().RepaintGraph();
  const QImage drawn = view.graph().image();
  bench.desk.CancelFile();
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  ASSERT_EQ(m.points.size(), 101u);
  EXPECT_EQ(view.graph().image(), drawn);
}

TEST_F(FileCommands, TextExportThroughSaveAs) {
  Measure();
  bench.desk.ChooseFile(bench.Path("run.txt"), 2);
  ASSERT_TRUE(SaveCurrent(bench.context()));
  Workbench& wb = bench.wb();
  const std::string expected = FormatTextExport(
      {wb.parameters, wb.displaySettings.frequencySource, wb.measurement.points, wb.derived});
  EXPECT_EQ(bench.ReadFile("run.txt").toStdString(), expected);
  // The comparison above uses the program's own formatter on both sides, so one line is also
  // checked against fixed text. The first point gives cycle 1, -0.2 V as -200.0, no current as
  // 0.000, and 5000100 Hz as 5.000100.
  EXPECT_NE(expected.find("\r\n 1\t-200.0\t 0.000\t5.000100\r\n"), std::string::npos) << expected;
  // The export is no save of the measurement.
  EXPECT_TRUE(wb.measurement.dataModified);
  EXPECT_TRUE(wb.measurement.untitled);
  EXPECT_EQ(Caption(), "Kavro");
  // The chosen filter is remembered, and the next Save dialog opens with it.
  EXPECT_EQ(wb.measurement.saveFilterIndex, 2);

  bench.desk.CancelFile();
  bench.desk.ClearRecord();
  EXPECT_FALSE(SaveCurrent(bench.context()));
  EXPECT_EQ(bench.desk.shown().at(0).file.filterIndex, 2);
  EXPECT_EQ(wb.measurement.saveFilterIndex, 1);  // as the cancelled dialog left it
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// File > Overlay... draws files beside the measurement, up to eight, and
// they stay out of everything the window does with the measurement.
TEST_F(FileCommands, OverlaysAreReadOnlyAtMostEightAndCleared) {
  PointCollection other;
  for (int i = 0; i < 5; ++i) other.Append(MeasurePoint{1, 0.01L * i, 2e-7L, 5e6L});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(Local("other.kvr"), other, MethodParameters::Defaults(), error)) << error;
  Measure(3);
  for (int k = 1; k <= 8; ++k) {
    bench.desk.ChooseFile(bench.Path("other.kvr"), 1);
    ASSERT_TRUE(bench.Dispatch(Command::AddOverlay));
  }
  ASSERT_EQ(bench.wb().overlays.size(), 8u);
  EXPECT_EQ(bench.wb().overlays[7].name, "other.kvr");
  EXPECT_EQ(bench.wb().overlays[7].points.size(), 5u);
  const Shown open = LastShown();
  EXPECT_EQ(open.kind, Shown::Kind::OpenFile);
  EXPECT_TRUE(open.file.mustExist);
  // A ninth is refused before any dialog, with the way out named.
  bench.desk.ClearRecord();
  bench.Dispatch(Command::AddOverlay);
  ASSERT_EQ(bench.desk.shown().size(), 1u);
  EXPECT_EQ(bench.desk.shown()[0].kind, Shown::Kind::Message);
  EXPECT_TRUE(bench.desk.shown()[0].text.contains("File > Clear overlays"));
  EXPECT_EQ(bench.wb().overlays.size(), 8u);
  // A file that cannot be read is said and not added.
  bench.Dispatch(Command::ClearOverlays);
  bench.WriteFile("bad.kvr", "no measurement");
  bench.desk.ClearRecord();
  bench.desk.ChooseFile(bench.Path("bad.kvr"), 1);
  bench.Dispatch(Command::AddOverlay);
  EXPECT_TRUE(bench.wb().overlays.empty());
  EXPECT_EQ(LastShown().kind, Shown::Kind::Message);

  // The measurement alone is saved, and stays unsaved until then.
  bench.desk.ChooseFile(bench.Path("other.kvr"), 1);
  bench.Dispatch(Command::AddOverlay);
  EXPECT_TRUE(bench.wb().measurement.dataModified);
  bench.desk.ChooseFile(bench.Path("mine.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::SaveAs));
  EXPECT_EQ(bench.ReadFile("mine.kvr").size(), static_cast<int>(MeasurementFileSize(3)));
  EXPECT_EQ(bench.wb().overlays.size(), 1u);
  bench.Dispatch(Command::ClearOverlays);
  EXPECT_TRUE(bench.wb().overlays.empty());
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// File > Export image...: the filter chooses PNG at the screen's
// resolution or at 300 dpi, or SVG; a name without the extension gets the
// filter's.
TEST_F(FileCommands, ExportImageWritesTheGraphAsShownInTheChosenKind) {
  Measure(3);
  bench.shell().RepaintGraph();
  const QSize client = static_cast<GraphView*>(bench.window().graph())->graph().image().size();
  bench.desk.ChooseFile(bench.Path("screen.png"), 1);
  bench.Dispatch(Command::ExportImage);
  const Shown dialog = LastShown();
  ASSERT_EQ(dialog.kind, Shown::Kind::SaveFile);
  ASSERT_EQ(dialog.file.filters.size(), 3);
  EXPECT_EQ(dialog.file.filters[1].first, "PNG image, 300 dpi (*.png)");
  EXPECT_EQ(QImage(bench.Path("screen.png")).size(), client);

  bench.desk.ChooseFile(bench.Path("print"), 2);
  bench.Dispatch(Command::ExportImage);
  const QImage fine(bench.Path("print.png"));
  EXPECT_EQ(fine.width(), int(std::ceil(client.width() * 300.0 / 96)));

  bench.desk.ChooseFile(bench.Path("drawing"), 3);
  bench.Dispatch(Command::ExportImage);
  EXPECT_TRUE(bench.ReadFile("drawing.svg").startsWith("<?xml"));
  EXPECT_TRUE(bench.wb().measurement.dataModified);  // the measurement is untouched

  // A name without the type's extension gets the filter's: kavro.ini
  // stays as it was. A folder that is not there is said.
  const QByteArray ini = bench.ReadFile("kavro.ini");
  bench.desk.ChooseFile(bench.Path("kavro.ini"), 1);
  bench.Dispatch(Command::ExportImage);
  EXPECT_EQ(bench.ReadFile("kavro.ini"), ini);
  EXPECT_TRUE(QImage(bench.Path("kavro.ini.png")).size().isValid());
  bench.desk.ClearRecord();
  bench.desk.ChooseFile(bench.Path("gone/g.svg"), 3);
  bench.Dispatch(Command::ExportImage);
  ASSERT_EQ(LastShown().kind, Shown::Kind::Message);
  EXPECT_TRUE(LastShown().text.startsWith("Cannot write ")) << LastShown().text.toStdString();
}

}  // namespace
}  // namespace kavro::test
