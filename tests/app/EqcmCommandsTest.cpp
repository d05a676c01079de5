// SPDX-License-Identifier: GPL-3.0-or-later
// Setup > Crystal... and Options > Mass per electron analysis in the window,
// typed as a user types.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "app/MainWindow.h"
#include "data/CrystalSettings.h"
#include "views/GraphView.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

TEST(CrystalCommand, TypedSettingsAreWrittenBesideKavroIniAndUsed) {
  TestBench bench;
  // The first field's text is selected as the dialog opens: typing replaces it.
  // The area in cm2 and the sensitivity in Hz cm2/ug, kept in SI.
  // The reference electrode next, blanks around it dropped.
  bench.desk.ScriptDialog({Keys("6e6"), Key(Qt::Key_Tab), Keys("0.2"), Key(Qt::Key_Tab),
                           Keys("80"), Key(Qt::Key_Tab), Keys(" Ag/AgCl "), Key(Qt::Key_Return)});
  ASSERT_TRUE(bench.Dispatch(Command::Crystal));
  EXPECT_TRUE(bench.desk.messages().empty()) << bench.desk.messageTexts().join("; ").toStdString();
  EXPECT_EQ(bench.wb().crystal.f0, 6e6);
  EXPECT_DOUBLE_EQ(bench.wb().crystal.area, 2e-5);
  EXPECT_DOUBLE_EQ(bench.wb().crystal.sensitivity.value_or(0), 8e6);
  EXPECT_EQ(bench.wb().crystal.referenceElectrode, "Ag/AgCl");
  // The window's potential axis names it.
  const Graph& graph = static_cast<GraphView*>(bench.window().graph())->graph();
  EXPECT_EQ(graph.AxisTitles()[0], QStringLiteral("E / mV vs Ag/AgCl"));
  CrystalSettings stored;
  std::string error;
  ASSERT_EQ(LoadCrystalSettings(bench.Path("kavro-crystal.json").toStdString(), stored, error),
            LoadResult::Loaded)
      << error;
  EXPECT_EQ(stored, bench.wb().crystal);
}

TEST(CrystalCommand, ARefusedValueKeepsTheDialogOpenAndWritesNothing) {
  TestBench bench;
  // Return is refused and leaves the dialog up, so the script needs Escape to close it.
  bench.desk.ScriptDialog({Keys("5 MHz"), Key(Qt::Key_Return), Key(Qt::Key_Escape)});
  ASSERT_TRUE(bench.Dispatch(Command::Crystal));
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_TRUE(bench.desk.messages()[0].text.startsWith("Invalid crystal frequency"));
  EXPECT_EQ(bench.desk.messages()[0].title, "Crystal");
  EXPECT_FALSE(QFile::exists(bench.Path("kavro-crystal.json")));
  EXPECT_EQ(bench.wb().crystal, CrystalSettings{});
}

TEST(CrystalCommand, AreasOutsideAThousandthToAHundredSquareCentimetresAreRefused) {
  // 0.196 meant as cm2 is a 5 mm disc, accepted; the same number typed
  // when the field asked for m2 gave a mass per electron 600 times too
  // large. Below 0.001 cm2 and above 100 cm2 the dialog stays open.
  struct Case {
    const char* typed;
    bool accepted;
  };
  for (const Case& c : {Case{"0.196", true}, Case{"0.0009", false}, Case{"101", false}, Case{"1e-5", false}}) {
    TestBench bench;
    if (c.accepted)
      bench.desk.ScriptDialog({Key(Qt::Key_Tab), Keys(c.typed), Key(Qt::Key_Return)});
    else
      bench.desk.ScriptDialog({Key(Qt::Key_Tab), Keys(c.typed), Key(Qt::Key_Return), Key(Qt::Key_Escape)});
    ASSERT_TRUE(bench.Dispatch(Command::Crystal));
    if (c.accepted) {
      EXPECT_TRUE(bench.desk.messages().empty()) << c.typed;
      EXPECT_DOUBLE_EQ(bench.wb().crystal.area, 0.196e-4);
      continue;
    }
    ASSERT_EQ(bench.desk.messages().size(), 1u) << c.typed;
    EXPECT_EQ(bench.desk.messages()[0].text, "Invalid electrode area: 0.001 to 100 cm2");
    EXPECT_EQ(bench.wb().crystal, CrystalSettings{}) << c.typed;
  }
}

TEST(CrystalCommand, ARefusedFileAtStartIsReportedAndLeftAsItIs) {
  // Start is put off so that the file can be planted first: the settings are read as the program
  // starts.
  TestBench bench(TestBench::Later);
  const QByteArray bad = R"({"f0": 5e6, "colour": "blue"})";
  {
    // This block's end closes the file, which flushes the bytes to disk before Start reads them.
    QFile f(bench.Path("kavro-crystal.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad);
  }
  bench.desk.ClearRecord();
  bench.Start();
  ASSERT_FALSE(bench.desk.messages().empty());
  EXPECT_TRUE(bench.desk.messageTexts().join(" ").contains("unknown key \"colour\""));
  EXPECT_TRUE(bench.wb().crystalRefused);
  QFile f(bench.Path("kavro-crystal.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A refused file must keep its bytes, so that the user can still correct it by hand.
  EXPECT_EQ(f.readAll(), bad);
}

TEST(CrystalCommand, TheMassDirectionIsOfferedCheckedUpwardAndKeptWhenCleared) {
  TestBench bench;
  // Opened twice: what the box shows each time, cleared by a click the
  // first time.
  std::vector<bool> shown;
  auto look = [&](bool clear) {
    return Inspect([&shown, clear](QDialog& d) {
      auto* box = Control<QCheckBox>(d, CrystalControl::MassUpward);
      ASSERT_NE(box, nullptr);
      shown.push_back(box->isChecked());
      if (clear) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
      QTest::mouseClick(Control<QPushButton>(d, DialogButton::Ok), Qt::LeftButton);
    });
  };
  bench.desk.ScriptDialog({look(true)});
  ASSERT_TRUE(bench.Dispatch(Command::Crystal));
  EXPECT_FALSE(bench.wb().crystal.massUpward);
  CrystalSettings stored;
  std::string error;
  ASSERT_EQ(LoadCrystalSettings(bench.Path("kavro-crystal.json").toStdString(), stored, error),
            LoadResult::Loaded)
      << error;
  EXPECT_FALSE(stored.massUpward);
  bench.desk.ScriptDialog({look(false)});
  ASSERT_TRUE(bench.Dispatch(Command::Crystal));
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_FALSE(bench.wb().crystal.massUpward);
}

TEST(AnalysisOptions, MassPerElectronIsTheFourthOfTheGroup) {
  TestBench bench;
  ASSERT_TRUE(bench.Dispatch(Command::MassPerElectronAnalysis));
  EXPECT_EQ(bench.wb().displaySettings.analysisMode, AnalysisMode::MassPerElectron);
  for (Command item :
       {Command::TotalChargeAnalysis, Command::PeakChargeAnalysis, Command::ResistanceAnalysis})
    EXPECT_FALSE(bench.window().IsMenuItemChecked(item)) << item;
  EXPECT_TRUE(bench.window().IsMenuItemChecked(Command::MassPerElectronAnalysis));
  // Choosing another item must also take the mark away, as the group shows one mode at a time.
  ASSERT_TRUE(bench.Dispatch(Command::PeakChargeAnalysis));
  EXPECT_FALSE(bench.window().IsMenuItemChecked(Command::MassPerElectronAnalysis));
}

}  // namespace
}  // namespace kavro::test
