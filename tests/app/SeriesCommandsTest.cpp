// SPDX-License-Identifier: GPL-3.0-or-later
// Work > Scan-rate series... in the window, on the simulated station's
// virtual clock, typed into as a user types.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "data/MeasurementFile.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// The window on the simulated station, its clock virtual.
struct SimWindow {
  SimWindow() : bench(TestBench::Later) {
    bench.WriteFile("kavro-station.json", R"({"clock": "virtual"})");
    std::string error;
    bound = BindStation(KAVRO_STATION_ROOT "/station-sim", "", error);
    if (!bound) {
      ADD_FAILURE() << error;
      return;
    }
    bench.stationInUse = &bound->station();
    bench.Start();
  }
  ~SimWindow() { bench.Stop(); }
  std::unique_ptr<BoundStation> bound;
  TestBench bench;
};

std::string StoredSpeed(const QString& path) {
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  if (!LoadMeasurementFile(path.toStdString(), points, parameters, error)) return "unreadable: " + error;
  return parameters.sweepSpeedText.str() + " / " + std::to_string(points.size()) + " points";
}

// The speeds have the keyboard as the dialog opens: typing replaces them
// and Enter runs the series, every speed a run saved into its own file;
// the results show a row per speed and the fits in words.
TEST(SeriesCommand, TypedSpeedsRunAndShowTheResults) {
  SimWindow w;
  TestBench& bench = w.bench;
  bench.desk.ScriptDialog({Keys("abc"), Key(Qt::Key_Return), Keys("5, 10 mV/s"), Key(Qt::Key_Return)});
  int rows = 0;
  QString summary;
  bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                             rows = Control<QTableWidget>(d, ScanRateResultsControl::Table)->rowCount();
                             summary = Control<QLabel>(d, ScanRateResultsControl::Summary)->text();
                           }),
                           Click(DialogButton::Ok)});
  ASSERT_TRUE(bench.Dispatch(Command::ScanRateSeries));
  // The refused speed first, with the dialog's caption; nothing ran then.
  ASSERT_FALSE(bench.desk.messages().empty());
  EXPECT_EQ(bench.desk.messages()[0].text, "Sweep speeds: abc is refused by the sweep-speed rule");
  EXPECT_EQ(bench.desk.messages()[0].title, "Scan-rate series");
  EXPECT_EQ(StoredSpeed(bench.Path("series-005mVs.kvr")), "5 mV/s / 803 points");
  EXPECT_EQ(StoredSpeed(bench.Path("series-010mVs.kvr")), "10 mV/s / 803 points");
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(summary.contains("Randles-Sevcik (2 cathodic peaks)")) << summary.toStdString();
  EXPECT_TRUE(bench.desk.ScriptUsedUp());
}

// Stop while the series goes on: the series ends there, the finished
// file is whole, and the message names what is kept.
TEST(SeriesCommand, StopKeepsTheFinishedFiles) {
  SimWindow w;
  TestBench& bench = w.bench;
  bench.desk.ScriptDialog({Keys("5, 10, 20 mV/s"), Key(Qt::Key_Return)});
  // Stop as soon as the first speed's file is there: in the rest after it
  // or in the second run.
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (QFile::exists(bench.Path("series-005mVs.kvr"))) {
      bench.shell().StopRun();
      stopper.stop();
    }
  });
  stopper.start(1);
  ASSERT_TRUE(bench.Dispatch(Command::ScanRateSeries));
  EXPECT_EQ(StoredSpeed(bench.Path("series-005mVs.kvr")), "5 mV/s / 803 points");
  EXPECT_FALSE(QFile::exists(bench.Path("series-020mVs.kvr")));
  const QStringList texts = bench.desk.messageTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.last().startsWith("Series stopped")) << texts.join("; ").toStdString();
  EXPECT_TRUE(texts.last().endsWith("the finished files are kept: " + bench.Path("series-005mVs.kvr") + "."))
      << texts.last().toStdString();
  EXPECT_TRUE(bench.desk.ScriptUsedUp());
}

}  // namespace
}  // namespace kavro::test
