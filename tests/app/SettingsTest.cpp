// SPDX-License-Identifier: GPL-3.0-or-later
// kavro.ini at start and through "&Config write"; the method items and
// SelectMethod.

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <functional>

#include "app/MainWindow.h"
#include "app/OptionItems.h"
#include "data/SafeFile.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

QByteArray Bytes(const SettingsRecord& r) {
  const std::vector<uint8_t> v = r.Encode();
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Three methods A, B, C in slots 0..2, each with its own sweep speed.
SettingsRecord ThreeMethods(uint8_t current) {
  SettingsRecord r = SettingsRecord::Defaults();
  const char* names[] = {"A", "B", "C"};
  const char* speeds[] = {"10 mV/s", "20 mV/s", "50 mV/s"};
  for (int i = 0; i < 3; ++i) {
    r.methodNames[i].set(names[i]);
    r.methods[i].sweepSpeedText.set(speeds[i]);
  }
  r.lastMethodIndex = 2;
  r.currentMethod = current;
  return r;
}

QStringList MethodLabels(Shell& s) {
  QStringList out;
  for (int slot = 9; slot >= 0; --slot) {  // top item first
    const Command c = MethodItem(slot);
    if (s.HasMenuItem(c))
      out << QStringLiteral("%1 %2%3").arg(Id(c)).arg(s.MenuItemText(c), s.IsMenuItemChecked(c) ? " *" : "");
  }
  return out;
}

TEST(Settings, StartWithoutKavroIniUsesTheDefaults) {
  TestBench bench;
  const Workbench& wb = bench.wb();
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(wb.parameters, MethodParameters::Defaults());
  EXPECT_EQ(wb.displaySettings, DisplaySettings::Defaults());
  EXPECT_EQ(MethodLabels(bench.shell()), QStringList{"519 &0 - Standard *"});
  EXPECT_EQ(wb.startDirectory, bench.dir().toStdString());
  // The derived numbers of the default texts.
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.minPotential), -0.2);
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.sweepSpeed), 0.01);
  EXPECT_EQ(wb.run.latestFrequency, wb.derived.baseFrequency);
  EXPECT_EQ(wb.run.dampingWeight, 0);
  EXPECT_EQ(wb.run.freshWeight, 1);
  EXPECT_FALSE(QFile::exists(bench.Path("kavro.ini"))) << "nothing is written at start";
}

TEST(Settings, AnUnusableKavroIniIsRefusedWithAMessageAndLeftUntouched) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  SettingsRecord tooMany = SettingsRecord::Defaults();
  tooMany.lastMethodIndex = 10;
  SettingsRecord currentBeyond = SettingsRecord::Defaults();
  currentBeyond.lastMethodIndex = 1;
  currentBeyond.currentMethod = 2;
  SettingsRecord unterminated = SettingsRecord::Defaults();
  unterminated.methodNames[0].bytes.fill('x');
  const Case cases[] = {
      {"empty", QByteArray()},
      {"short", QByteArray(100, '\x01')},
      {"lastMethodIndex 10", Bytes(tooMany)},
      {"currentMethod beyond the last", Bytes(currentBeyond)},
      {"name without terminator", Bytes(unterminated)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBench bench(TestBench::Later);
    bench.WriteFile("kavro.ini", c.bytes);
    bench.Start();
    const auto shown = bench.desk.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Kavro");
    EXPECT_EQ(shown[0].icon, Icon::Exclamation);
    EXPECT_TRUE(shown[0].text.contains(bench.Path("kavro.ini"))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains("not loaded")) << shown[0].text.toStdString();
    EXPECT_EQ(bench.ReadFile("kavro.ini"), c.bytes);
    EXPECT_EQ(bench.wb().parameters, MethodParameters::Defaults());
    EXPECT_EQ(MethodLabels(bench.shell()), QStringList{"519 &0 - Standard *"});
  }
}

// A copy padded to whole blocks after its record starts like the record
// alone; the padding stays in the file until "&Config write" writes the
// record without it.
TEST(Settings, AKavroIniWithBytesAfterItsRecordIsUsed) {
  TestBench bench(TestBench::Later);
  const QByteArray padded = Bytes(ThreeMethods(1)) + QByteArray(512 - 12857 % 512, '\x1a');
  bench.WriteFile("kavro.ini", padded);
  bench.Start();
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(bench.shell().Status(902), "20 mV/s");
  EXPECT_EQ(MethodLabels(bench.shell()), QStringList({"517 &0 - C", "518 &1 - B *", "519 &2 - A"}));
  EXPECT_EQ(bench.ReadFile("kavro.ini"), padded);
  bench.Dispatch(Command::ConfigWrite);
  EXPECT_EQ(bench.ReadFile("kavro.ini"), Bytes(ThreeMethods(1)));
}

// Values out of range in the program's own files: each is named in one
// message with the file, the window works with the field's default, and the
// file is left as it was.
TEST(Settings, FieldsOutOfRangeAreNamedAndTheirDefaultsUsed) {
  struct Case {
    const char* file;
    const char* field;
    std::function<void(SettingsRecord&, CalibrationTables&)> edit;
    std::function<bool(const Workbench&)> defaulted;
  };
  const Case cases[] = {
      {"kavro.ini", "dampingPercent is -32768",
       [](SettingsRecord& r, CalibrationTables&) { r.displaySettings.dampingPercent = -32768; },
       [](const Workbench& wb) {
         return wb.displaySettings.dampingPercent == 0 && wb.run.dampingWeight == 0 && wb.run.freshWeight == 1;
       }},
      {"kavro.ini", "currentInput is 255",
       [](SettingsRecord& r, CalibrationTables&) { r.displaySettings.currentInput = 255; },
       [](const Workbench& wb) { return wb.displaySettings.currentInput == 2; }},
      {"kavro.ini", "electrodes of method 0 \"Standard\" is 9",
       [](SettingsRecord& r, CalibrationTables&) { r.methods[0].electrodes = 9; },
       [](const Workbench& wb) { return wb.parameters.electrodes == 2 && wb.table.methods[0].electrodes == 2; }},
      {"kavro.ini", "frequencySource is 0",
       [](SettingsRecord& r, CalibrationTables&) {
         r.displaySettings.frequencySource = static_cast<FrequencySource>(0);
       },
       [](const Workbench& wb) { return wb.displaySettings.frequencySource == FrequencySource::Microbalance; }},
      {"posta.cal", "the current gain of current range 3 is 0",
       [](SettingsRecord&, CalibrationTables& t) { t.currentGain(3) = 0; },
       [](const Workbench& wb) { return wb.calibration == CalibrationTables::Neutral(); }},
      {"posta.cal", "the potential gain of output range 0 is 1.7e+38, not from 0.5 to 2",
       [](SettingsRecord&, CalibrationTables& t) { t.potentialGain(0) = 1.7e38L; },
       [](const Workbench& wb) { return wb.calibration == CalibrationTables::Neutral(); }},
      {"posta.cal", "the current offset of current range 5 is 1.7e+38 V",
       [](SettingsRecord&, CalibrationTables& t) { t.currentOffset(5) = 1.7e38L; },
       [](const Workbench& wb) { return wb.calibration == CalibrationTables::Neutral(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SettingsRecord record = SettingsRecord::Defaults();
    CalibrationTables tables = CalibrationTables::Neutral();
    c.edit(record, tables);
    TestBench bench(TestBench::Later);
    bench.WriteFile("kavro.ini", Bytes(record));
    std::vector<uint8_t> cal(CalibrationTables::kSize);
    tables.Encode(cal.data());
    bench.WriteFile("posta.cal", QByteArray(reinterpret_cast<const char*>(cal.data()), qsizetype(cal.size())));
    const QByteArray ini = bench.ReadFile("kavro.ini"), calibration = bench.ReadFile("posta.cal");
    bench.Start();
    const auto shown = bench.desk.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Kavro");
    EXPECT_TRUE(shown[0].text.contains(bench.Path(c.file))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(c.field)) << shown[0].text.toStdString();
    EXPECT_TRUE(c.defaulted(bench.wb()));
    EXPECT_TRUE(bench.shell().IsMenuItemChecked(ElectrodeItem(bench.wb().parameters.electrodes)));
    EXPECT_TRUE(bench.shell().IsMenuItemChecked(MenuItemOf(bench.wb().displaySettings.frequencySource).value()));
    EXPECT_EQ(bench.ReadFile("kavro.ini"), ini);
    EXPECT_EQ(bench.ReadFile("posta.cal"), calibration);
  }
}

TEST(Settings, MethodItemsAreLabelledFromTheTopAndTheCurrentOneChecked) {
  TestBench bench(TestBench::Later);
  bench.WriteFile("kavro.ini", Bytes(ThreeMethods(1)));
  bench.Start();
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(MethodLabels(bench.shell()), QStringList({"517 &0 - C", "518 &1 - B *", "519 &2 - A"}));
  EXPECT_EQ(bench.shell().Status(902), "20 mV/s");
  // The highest slot stands on top of the menu, just below the separator.
  auto* menu = qobject_cast<QMenu*>(bench.window().menuAction(MethodItem(0))->parent());
  ASSERT_NE(menu, nullptr);
  const auto items = menu->actions();
  ASSERT_EQ(items.size(), 6);
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), "&0 - C");
}

TEST(Settings, SelectingAMethodLoadsItsParametersAndDropsUnsavedChanges) {
  TestBench bench(TestBench::Later);
  bench.WriteFile("kavro.ini", Bytes(ThreeMethods(0)));
  bench.Start();
  Workbench& wb = bench.wb();
  Shell& s = bench.shell();
  // "&3 electrodes" as the option command leaves it: parameters only.
  wb.parameters.electrodes = 3;
  s.CheckMenuItem(Command::TwoElectrodes, false);
  s.CheckMenuItem(Command::ThreeElectrodes, true);

  bench.Dispatch(MethodItem(2));  // slot 2, "C"
  EXPECT_EQ(wb.table.currentMethod, 2);
  EXPECT_EQ(wb.parameters.sweepSpeedText.str(), "50 mV/s");
  EXPECT_DOUBLE_EQ(static_cast<double>(wb.derived.sweepSpeed), 0.05);
  EXPECT_EQ(s.Status(902), "50 mV/s");
  EXPECT_EQ(MethodLabels(s), QStringList({"517 &0 - C *", "518 &1 - B", "519 &2 - A"}));

  bench.Dispatch(MethodItem(0));
  EXPECT_EQ(wb.parameters.electrodes, 2) << "the electrode change is dropped";
  EXPECT_TRUE(s.IsMenuItemChecked(Command::TwoElectrodes));
  EXPECT_FALSE(s.IsMenuItemChecked(Command::ThreeElectrodes));

  bench.Dispatch(MethodItem(9));  // no method in slot 9: nothing changes
  EXPECT_EQ(wb.table.currentMethod, 0);
}

TEST(Settings, ConfigWriteThenAFreshWindowRestoresMethodParametersAndDisplay) {
  TestBench bench(TestBench::Later);
  bench.WriteFile("kavro.ini", Bytes(ThreeMethods(0)));
  bench.Start();
  bench.Dispatch(MethodItem(1));
  Workbench& wb = bench.wb();
  wb.parameters.sweepSpeedText.set("25 mV/s");
  wb.parameters.cycles = 3;
  wb.displaySettings.analysisMode = AnalysisMode::TotalCharge;
  wb.displaySettings.dampingPercent = 25;
  wb.displaySettings.dataDirectory.set("/data/runs");
  const MethodParameters edited = wb.parameters;
  const DisplaySettings display = wb.displaySettings;

  // A file dialog may have changed the current directory since the start.
  QTemporaryDir elsewhere;
  QDir::setCurrent(elsewhere.path());
  bench.Dispatch(Command::ConfigWrite);
  QDir::setCurrent(bench.dir());
  EXPECT_TRUE(bench.desk.shown().empty());
  EXPECT_EQ(bench.shell().Status(901), "");
  EXPECT_EQ(bench.ReadFile("kavro.ini").size(), 12857);
  EXPECT_FALSE(QFile::exists(QDir(elsewhere.path()).filePath("kavro.ini")));

  bench.Stop();
  bench.Start();
  Workbench& again = bench.wb();
  EXPECT_EQ(again.table.currentMethod, 1);
  EXPECT_EQ(again.parameters, edited);
  EXPECT_EQ(again.displaySettings, display);
  EXPECT_EQ(again.table.methods[0].sweepSpeedText.str(), "10 mV/s");
  EXPECT_EQ(MethodLabels(bench.shell()), QStringList({"517 &0 - C", "518 &1 - B *", "519 &2 - A"}));
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::TotalChargeAnalysis));
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::ResistanceAnalysis));
  EXPECT_EQ(bench.shell().Status(902), "25 mV/s");
  EXPECT_EQ(again.run.dampingWeight, 0.25L);
  EXPECT_EQ(again.run.freshWeight, 0.75L);
}

TEST(Settings, AFailedConfigWriteIsReportedAndKeepsTheEarlierFile) {
  TestBench bench(TestBench::Later);
  const QByteArray earlier = Bytes(ThreeMethods(2));
  bench.WriteFile("kavro.ini", earlier);
  bench.Start();
  bench.wb().parameters.cycles = 9;
  file_faults::FailAt(2);  // the first block written
  bench.Dispatch(Command::ConfigWrite);
  file_faults::Clear();
  const auto shown = bench.desk.messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Kavro");
  EXPECT_TRUE(shown[0].text.contains(bench.Path("kavro.ini"))) << shown[0].text.toStdString();
  EXPECT_EQ(bench.ReadFile("kavro.ini"), earlier);
  EXPECT_EQ(bench.shell().Status(901), "");
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// The view settings go beside kavro.ini, which keeps its size; a fresh
// window takes them, menu checks included. A refused file is reported at
// the start and left for the user to mend.
TEST(Settings, ViewSettingsAreWrittenBesideKavroIniAndReadAtTheStart) {
  TestBench bench;
  bench.Dispatch(Command::ShowLegend);  // hides it
  bench.Dispatch(Command::FollowRun);
  bench.Dispatch(Command::ConfigWrite);
  EXPECT_EQ(bench.ReadFile("kavro.ini").size(), 12857);
  ViewSettings written;
  std::string error;
  ASSERT_TRUE(ParseViewSettings(bench.ReadFile("kavro-view.json").toStdString(), "v", written, error)) << error;
  EXPECT_FALSE(written.legend);
  EXPECT_TRUE(written.followRun);
  EXPECT_TRUE(written.numbersAtGridLines);

  bench.Stop();
  bench.Start();
  EXPECT_EQ(bench.wb().view, written);
  EXPECT_FALSE(bench.shell().IsMenuItemChecked(Command::ShowLegend));
  EXPECT_TRUE(bench.shell().IsMenuItemChecked(Command::FollowRun));

  bench.Stop();
  bench.WriteFile("kavro-view.json", R"({"legend": "no"})");
  bench.Start();
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_TRUE(bench.desk.messages()[0].text.contains("\"legend\" must be true or false"));
  EXPECT_EQ(bench.wb().view, ViewSettings{});
  bench.Dispatch(Command::ConfigWrite);
  EXPECT_EQ(bench.ReadFile("kavro-view.json"), R"({"legend": "no"})");
}

}  // namespace
}  // namespace kavro::test
