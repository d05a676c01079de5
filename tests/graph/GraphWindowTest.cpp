// SPDX-License-Identifier: GPL-3.0-or-later
// The graph inside the real main window, offscreen: mouse clicks through
// Qt Test, the status fields read back from the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QPrinter>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "GraphFixture.h"
#include "WidgetEvents.h"
#include "app/Commands.h"
#include "app/MainWindow.h"
#include "data/MeasurementFile.h"
#include "data/Real48.h"
#include "analysis/Analysis.h"
#include "views/GraphView.h"
#include "print/PrintRequest.h"
#include "support/PdfText.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro {
namespace {

// Drives the graph through the real window: a bench is built, its workbench filled with a
// synthetic line, and the graph repainted or a live trace started before status fields, settings
// or pixels are checked. Click and probe positions are taken from the view's own transform after
// the repaint, so they follow the axes in use. Dialog answers are queued before the command is
// dispatched, because the dialog runs inside it.
GraphView& ViewOf(test::TestBench& bench) { return *static_cast<GraphView*>(bench.window().graph()); }

// A straight stretch 0..0.1 V of 1 uA per 2 mV (2 kohm) from 0.1 mA.
void LoadLine(Workbench& wb) {
  // The limits enclose the whole line: 0 to 100 mV within +-200 mV, 100 to 150 uA within 0 to 200
  // uA. A point outside could not be clicked.
  wb.derived.potentialAxis = test::Axis(-0.2L, 0.2L, "mV", 1, 1e-3L);
  wb.derived.currentAxis = test::Axis(0, 0.2e-3L, "uA", 2, 1e-6L);
  wb.derived.frequencyAxis = test::Axis(-50, 50, "Hz", 1);
  wb.derived.baseFrequency = 5e6L;
  wb.derived.sweepSpeed = 0.1L;
  wb.parameters.potentialStep = 0.002L;
  // Starting from an empty list makes a point's index equal its k below, which the tests rely on:
  // index 10 is 20 mV, 110 uA and 5000010 Hz.
  wb.measurement.points.Clear();
  for (int k = 0; k <= 50; ++k)
    wb.measurement.points.Append(MeasurePoint{1, k * 0.002L, 0.1e-3L + k * 1e-6L, 5e6L + k});
}

QPoint PointAt(GraphView& view, const Workbench& wb, int index) {
  const MeasurePoint& p = wb.measurement.points[index];
  PlotTransform t = view.graph().Transform();
  return QPoint(t.X(p.potential), t.CurrentY(p.current));
}

TEST(GraphWindow, ClickAndCtrlClickShowReadOutsAndResistance) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadLine(wb);
  wb.displaySettings.analysisMode = AnalysisMode::Resistance;
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  ASSERT_EQ(view.graph().image().size(), view.size());

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 10));
  EXPECT_EQ(bench.shell().Status(903), "20.0 mV");
  EXPECT_EQ(bench.shell().Status(904), "110.00 uA");
  EXPECT_EQ(bench.shell().Status(906), "1");
  EXPECT_EQ(bench.shell().Status(907), "11");  // the point numbers count from 1
  EXPECT_EQ(wb.run.latestFrequency, 5e6L + 10);

  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, PointAt(view, wb, 40));
  EXPECT_EQ(bench.shell().Status(907), "41");
  EXPECT_EQ(bench.shell().Status(908), "Resistance: 2.000 k\u03a9");

  // A plain click moves the cursor and empties the result.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 30));
  EXPECT_EQ(bench.shell().Status(907), "31");
  EXPECT_EQ(bench.shell().Status(908), "");
}

// Two cycles of 0 -> 100 mV -> 0 in 2 mV steps at 100 mV/s (20 ms a
// point). The anodic branches carry 100 uA + j uA at j * 2 mV, cycle 2's
// 0.8 uA above cycle 1's (two or three pixels: one trace to the eye); the
// cathodic ones 50 uA + j uA. The frequency rises 0.5 Hz a point. Cycle 2's
// anodic point j is index 100 + j.
void LoadTwoCycles(Workbench& wb) {
  LoadLine(wb);
  wb.measurement.points.Clear();
  long double f = 5e6L;
  for (uint8_t cycle = 1; cycle <= 2; ++cycle) {
    for (int j = cycle == 1 ? 0 : 1; j <= 50; ++j, f += 0.5L)
      wb.measurement.points.Append(MeasurePoint{cycle, j * 0.002L, (100 + j + (cycle == 2 ? 0.8L : 0)) * 1e-6L, f});
    for (int j = 49; j >= 0; --j, f += 0.5L)
      wb.measurement.points.Append(MeasurePoint{cycle, j * 0.002L, (50 + j) * 1e-6L, f});
  }
}

// The marker is taken on the trace clicked, on the cursor's branch where
// two cycles lie under the mouse; with Shift the stretch becomes the
// background, taken off the total charge until it is taken away.
TEST(GraphWindow, TheMarkerStaysOnTheCursorsBranchAndShiftPicksTheBackground) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadTwoCycles(wb);
  wb.displaySettings.analysisMode = AnalysisMode::TotalCharge;
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  const QImage before = view.graph().image();
  const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
  auto click = [&](int index, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mouseClick(&view, Qt::LeftButton, keys, PointAt(view, wb, index));
  };

  // Cycle 2, 20 to 80 mV: the click at 80 mV lies on cycle 1's point
  // (index 40), the nearer in current, but cycle 2's is taken. By hand:
  // 20 ms * (31 * 100.8 uA + (10 + ... + 40) uA - (110.8 + 140.8) uA / 2)
  // = 20 ms * 3774 uA.
  click(110);
  ASSERT_EQ(bench.shell().Status(907), "111");
  click(40, Qt::ControlModifier);
  EXPECT_EQ(bench.shell().Status(907), "141");
  EXPECT_EQ(bench.shell().Status(908), "Total charge: 75.48 uC");
  // A click on the other trace takes that trace: the cathodic branch
  // nearest in time to the cursor, cycle 1's (index 61 is 49 points
  // before it, cycle 2's 162 is 52 after).
  click(60, Qt::ControlModifier);
  EXPECT_EQ(bench.shell().Status(907), "61");

  // The background 2 to 22 mV of cycle 2: mean (100.8 + 6) uA, 0.5 Hz in
  // 20 ms. It is drawn over its stretch of the trace, and nowhere else.
  click(101);
  ASSERT_EQ(bench.shell().Status(907), "102");
  click(111, shiftCtrl);
  EXPECT_EQ(bench.shell().Status(908), "Background: 25.0000 Hz/s, 106.80 uA");
  EXPECT_EQ(bench.shell().Status(907), "112");
  ASSERT_TRUE(wb.measurement.background);
  EXPECT_NE(view.graph().image().pixel(PointAt(view, wb, 106)), before.pixel(PointAt(view, wb, 106)));
  EXPECT_EQ(view.graph().image().pixel(PointAt(view, wb, 130)), before.pixel(PointAt(view, wb, 130)));
  // An exported SVG shows the band as the window does: the wide grey
  // line of its stretch's 11 points (the grid is grey too, but thin).
  {
    QTemporaryDir dir;
    std::string reason;
    const std::string svg = dir.filePath("b.svg").toStdString();
    ASSERT_TRUE(view.graph().ExportImage(svg, ImageKind::Svg, reason)) << reason;
    QFile file(QString::fromStdString(svg));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype grey = text.indexOf(QRegularExpression("stroke=\"#808080\"[^>]*stroke-width=\"9\""));
    ASSERT_GE(grey, 0) << "no grey band in the SVG";
    const qsizetype line = text.indexOf("<polyline", grey);
    ASSERT_GE(line, 0);
    const qsizetype from = text.indexOf("points=\"", line) + 8;
    EXPECT_EQ(text.mid(from, text.indexOf('"', from) - from).trimmed().split(' ', Qt::SkipEmptyParts).size(), 11);
  }
  // 75.48 uC - 106.8 uA * 30 * 20 ms.
  click(110);
  click(40, Qt::ControlModifier);
  EXPECT_EQ(bench.shell().Status(908), "Total charge: 11.40 uC less background");
  // A cathodic stretch takes the background's potentials on the first
  // cathodic branch, cycle 1's: (50 + 6) uA. 20 ms * ((50 + 10 ... 50 + 40)
  // uA - (60 + 90) uA / 2) = 45.00 uC, less 56 uA * 30 * 20 ms.
  click(60);
  click(90, Qt::ControlModifier);
  ASSERT_EQ(bench.shell().Status(907), "91");
  EXPECT_EQ(bench.shell().Status(908), "Total charge: 11.40 uC less background");

  // Shift+Ctrl on the cursor's own point takes it away.
  click(101);
  click(101, shiftCtrl);
  EXPECT_EQ(bench.shell().Status(908), "Background: none");
  EXPECT_FALSE(wb.measurement.background);
  EXPECT_EQ(view.graph().image(), before);
  click(110);
  click(40, Qt::ControlModifier);
  EXPECT_EQ(bench.shell().Status(908), "Total charge: 75.48 uC");

  // New points let the background go with the old ones.
  click(101);
  click(111, shiftCtrl);
  ASSERT_TRUE(wb.measurement.background);
  ASSERT_TRUE(bench.Dispatch(Command::New));
  EXPECT_FALSE(wb.measurement.background);
}

// Work > Peaks... takes the stretch marked with the cursor and the marker
// as the baseline's region. One anodic branch: a 10 uA wave at 50 mV on
// the line 1 uA + 20 uA/V * E, which the region -90 to -60 mV lies on (a
// current below zero there).
TEST(GraphWindow, PeaksTakeTheMarkedStretchAsTheBaselineRegion) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadLine(wb);
  wb.derived.currentAxis = test::Axis(-5e-6L, 15e-6L, "uA", 2, 1e-6L);
  wb.parameters.potentialStep = 0.001L;
  wb.measurement.points.Clear();
  for (int k = 0; k <= 200; ++k) {
    const long double e = -0.1L + k * 0.001L;
    wb.measurement.points.Append(
        MeasurePoint{1, e, (1 + 20 * e + 10 * std::exp(-std::pow((e - 0.05L) / 0.015L, 2))) * 1e-6L, 5e6L});
  }
  wb.displaySettings.analysisMode = AnalysisMode::TotalCharge;
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  struct Shown {
    QString baseline, region;
  };
  auto peaks = [&] {
    Shown shown;
    bench.desk.ScriptDialog({test::Inspect([&](QDialog& d) {
      const auto* table = d.findChild<QTableWidget*>();
      ASSERT_TRUE(table);
      ASSERT_EQ(table->rowCount(), 1);
      shown.baseline = table->item(0, 5)->text();
      if (const auto* label = d.findChild<QLabel*>("region")) shown.region = label->text();
      d.accept();
    })});
    bench.window().PerformCommand(Command::Peaks);
    return shown;
  };

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 10));
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, PointAt(view, wb, 40));
  // The line's current at Ep = 50 mV: 2 uA.
  const Shown marked = peaks();
  EXPECT_EQ(marked.baseline, "2.000 uA (user region)");
  EXPECT_EQ(marked.region, "Baseline region from the cursor and the marker: -90.0 mV to -60.0 mV");
  // The cursor alone marks no stretch: the branch chooses its own line.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 10));
  const Shown plain = peaks();
  EXPECT_TRUE(plain.baseline.endsWith("(before the foot)")) << plain.baseline.toStdString();
  EXPECT_EQ(plain.region, "");
}

// A measurement is analysed and saved with the step and sweep speed it was
// measured with; Range > Sweep speed edits the method of the next run.
TEST(GraphWindow, AnOpenedMeasurementKeepsItsOwnSweepSpeed) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  MethodParameters measured = MethodParameters::Defaults();
  measured.currentMinText.set("0");
  measured.currentMaxText.set("200 uA");
  measured.potentialStep = RoundToReal48(0.002L);
  measured.sweepSpeedText.set("10 mV/s");
  PointCollection points;
  for (int k = 0; k <= 50; ++k) points.Append(MeasurePoint{1, k * 0.002L, 0.1e-3L + k * 1e-6L, 5e6L + k});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(bench.Path("cv.kvr").toStdString(), points, measured, error)) << error;
  bench.desk.ChooseFile(bench.Path("cv.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  wb.displaySettings.analysisMode = AnalysisMode::TotalCharge;
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);

  // Points 0..40, 0.2 s apart (2 mV at 10 mV/s): the trapezoid sum of
  // 0.1 mA + k uA is 0.2 s * (40 * 0.1 mA + 800 uA) = 960 uC.
  auto charge = [&] {
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 0));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, PointAt(view, wb, 40));
    return bench.shell().Status(908);
  };
  EXPECT_EQ(charge(), "Total charge: 960.0 uC");

  bench.desk.ScriptDialog({test::SetText(SweepSpeedControl::SweepSpeed, "20 mV/s"), test::Click(DialogButton::Ok)});
  bench.window().PerformCommand(Command::SweepSpeed);
  EXPECT_EQ(wb.parameters.sweepSpeedText.str(), "20 mV/s");  // the next run's
  EXPECT_EQ(charge(), "Total charge: 960.0 uC");

  ASSERT_TRUE(bench.Dispatch(Command::Save));
  PointCollection read;
  MethodParameters stored;
  ASSERT_TRUE(LoadMeasurementFile(bench.Path("cv.kvr").toStdString(), read, stored, error)) << error;
  EXPECT_EQ(stored.sweepSpeedText.str(), "10 mV/s");
  EXPECT_EQ(stored.potentialStep, measured.potentialStep);
  EXPECT_EQ(read.size(), points.size());
}

// After Work > Measurement has edited the method (sweep speed, step, cycles,
// electrodes), the text export, the CSV export, the printed report and the
// charge and mass analyses still read the parameters the opened file was
// measured with: 2 mV at 10 mV/s, 0.2 s a point (the method's 5 mV at
// 20 mV/s would give 0.25 s), 2 cycles, 3 electrodes.
TEST(GraphWindow, ExportsReportAndAnalysesReadTheMeasuredParameters) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  wb.crystal.sensitivity = 5.66e6;  // Hz m^2/kg
  wb.crystal.area = 1e-5;           // m^2
  MethodParameters measured = MethodParameters::Defaults();
  measured.currentMinText.set("-20 uA");
  measured.currentMaxText.set("200 uA");
  measured.potentialStep = RoundToReal48(0.002L);
  measured.sweepSpeedText.set("10 mV/s");
  measured.cycles = 2;
  measured.electrodes = 3;
  // Points 0..40: a wave of 0.1 mA + 0.1 uA k (40 - k) at a steady
  // frequency; points 41..60: -10 uA while the frequency falls 1 Hz a point.
  PointCollection points;
  auto wave = [](int k) { return 0.1e-3L + 0.1e-6L * k * (40 - k); };
  for (int k = 0; k <= 40; ++k) points.Append(MeasurePoint{1, k * 0.002L, wave(k), 5e6L});
  for (int k = 41; k <= 60; ++k) points.Append(MeasurePoint{1, k * 0.002L, -10e-6L, 5e6L - (k - 40)});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(bench.Path("cv.kvr").toStdString(), points, measured, error)) << error;
  bench.desk.ChooseFile(bench.Path("cv.kvr"), 1);
  ASSERT_TRUE(bench.Dispatch(Command::Open));
  bench.desk.ScriptDialog({test::SetText(MeasParamControl::SweepSpeed, "20 mV/s"),
                           test::SetText(MeasParamControl::PotentialStep, "5"),
                           test::SetText(MeasParamControl::Cycles, "3"),
                           test::SetText(MeasParamControl::Electrodes, "2"), test::Click(DialogButton::Ok)});
  bench.window().PerformCommand(Command::MeasurementParameters);
  ASSERT_TRUE(bench.desk.messages().empty()) << bench.desk.messageTexts().join("|").toStdString();
  ASSERT_EQ(wb.parameters.sweepSpeedText.str(), "20 mV/s");
  ASSERT_EQ(wb.parameters.potentialStep, RoundToReal48(0.005L));
  ASSERT_EQ(wb.parameters.cycles, 3);
  ASSERT_EQ(wb.parameters.electrodes, 2);
  const long double dt = 0.2L;

  // The charges, by closed sums: sum_{k=1}^{39} k (40 - k) = 40 * 780 - 20540
  // = 10660, so the trapezoid sum over 0..40 is 40 * 0.1 mA + 0.1 uA *
  // 10660 times dt, and the part above the straight baseline (both ends at
  // 0.1 mA) 0.1 uA * 10660 times dt.
  const long double total = dt * (40 * 0.1e-3L + 0.1e-6L * 10660);
  const long double peak = dt * 0.1e-6L * 10660;
  // Mass per electron on 41..60: each point passes -10 uA * dt and adds
  // 1 Hz / Cf * area of mass; M = -F * dm/dq in g/mol.
  const long double massPerElectron = -96485.33212L * (1.0L / 5.66e6L * 1e-5L) / (-10e-6L * dt) * 1000;
  wb.displaySettings.analysisMode = AnalysisMode::TotalCharge;
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  auto analyse = [&](Command mode, int first, int second) {
    bench.window().PerformCommand(mode);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, first));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, PointAt(view, wb, second));
    return bench.shell().Status(908).toStdString();
  };
  EXPECT_EQ(analyse(Command::TotalChargeAnalysis, 0, 40), "Total charge: " + ChargeText(total));
  EXPECT_EQ(analyse(Command::PeakChargeAnalysis, 0, 40), "Peak charge: " + ChargeText(peak));
  EXPECT_EQ(analyse(Command::MassPerElectronAnalysis, 41, 60),
            "Mass per electron: " + FormatFixed(massPerElectron, 1) + " g/mol");
  EXPECT_EQ(FormatFixed(massPerElectron, 1), "85.2");

  // The text export's header.
  bench.desk.ChooseFile(bench.Path("cv.txt"), 2);
  ASSERT_TRUE(bench.Dispatch(Command::SaveAs));
  const std::string text = bench.ReadFile("cv.txt").toStdString();
  for (const char* line : {"\r\nElectrodes: 3\r\n", "\r\nSweep speed: 10 mV/s\r\n", "\r\nNumber of cycles: 2\r\n",
                           "\r\nPotential step: 2.0 mV\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text.substr(0, 300);

  // The CSV export: time_s is the end of each point's step, k + 1 times dt,
  // and charge_C the trapezoid sum from the first point (the stored 6-byte
  // step is 2 mV within 6e-13 of it).
  bench.desk.ChooseFile(bench.Path("cv.csv"), 3);
  ASSERT_TRUE(bench.Dispatch(Command::SaveAs));
  const QStringList rows = QString::fromUtf8(bench.ReadFile("cv.csv")).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 62);
  ASSERT_TRUE(rows[0].endsWith("charge_C,time_s"));
  for (int k : {0, 1, 20, 40, 60}) {
    SCOPED_TRACE(k);
    const QStringList cells = rows[k + 1].split(',');
    ASSERT_EQ(cells.size(), 9);
    EXPECT_NEAR(cells[8].toDouble(), double((k + 1) * dt), 1e-9);
  }
  EXPECT_NEAR(rows[41].split(',')[7].toDouble(), double(total), 1e-12);  // 1.0132 mC

  // The printed report, read back from a PDF.
  QPrinter& printer = PrintRequestOf(bench.shell().Window());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(bench.Path("cv.pdf"));
  bench.desk.AnswerPrint(true);
  bench.Dispatch(Command::Print);
  const QString report = test::PdfText(bench.Path("cv.pdf")).simplified();
  for (const char* line : {"Number of electrodes: 3", "SweepSpeed: 10 mV/s", "Number of cycles: 2"})
    EXPECT_TRUE(report.contains(QString::fromLatin1(line))) << line << "\n" << report.toStdString();

  // The method stays the next run's.
  EXPECT_EQ(wb.parameters.sweepSpeedText.str(), "20 mV/s");
  EXPECT_EQ(wb.parameters.cycles, 3);
}

TEST(GraphWindow, GraphSetupTakesEffectOnlyWithOk) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadLine(wb);
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  // QImage shares its pixels until one side is painted on, so this copy keeps the old picture
  // through later repaints.
  QImage before = view.graph().image();
  QPoint mid = PointAt(view, wb, 25);
  QRgb red = qRgb(255, 0, 0), green = qRgb(0, 200, 0);
  // The trace must start out red here, or finding green at the same pixel later would prove
  // nothing.
  ASSERT_EQ(before.pixel(mid), red);

  bench.desk.ChooseColour(QColor(green));
  bench.desk.ScriptDialog({test::Click(GraphSetupControl::TraceColour), test::Click(DialogButton::Cancel)});
  bench.Dispatch(Command::GraphSetup);
  EXPECT_EQ(view.graph().image(), before);

  bench.desk.ChooseColour(QColor(green));
  bench.desk.ScriptDialog({test::Click(GraphSetupControl::TraceColour), test::Click(DialogButton::Ok)});
  bench.Dispatch(Command::GraphSetup);
  EXPECT_EQ(wb.displaySettings.graphSettings.traceColour, (Rgb{0, 200, 0, 0}));
  EXPECT_EQ(view.graph().image().pixel(mid), green);
}

TEST(GraphWindow, LiveTraceDrawsFramesUntilTheRunEnds) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadLine(wb);
  // Keeps the axes but drops the points, so the 51 counted below are the ones appended after the
  // trace began.
  wb.measurement.points.Clear();
  GraphView& view = ViewOf(bench);
  int frames = 0;
  bench.shell().BeginLiveTrace([&] { ++frames; });
  EXPECT_TRUE(view.LiveTraceRunning());
  for (int k = 0; k <= 50; ++k)
    wb.measurement.points.Append(MeasurePoint{1, k * 0.002L, 0.1e-3L + k * 1e-6L, 5e6L});
  // The frame timer, not this test, draws the new points.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.graph().LivePointsDrawn() == 51u; }, 10000));
  // One frame may draw many points, so the frame count is not tied to 51.
  EXPECT_GE(frames, 1);
  QImage live = view.graph().image();
  bench.shell().EndLiveTrace();
  EXPECT_FALSE(view.LiveTraceRunning());
  EXPECT_EQ(view.graph().image(), live);  // the closing repaint draws the same
}

// Range > Follow the run: off by default; on, the current and frequency
// axes are fitted to the points that came, at most once a second, and the
// potential axis stays the method's.
TEST(GraphWindow, FollowingTheRunRefitsAtMostOnceASecond) {
  EXPECT_FALSE(ViewSettings{}.followRun);
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    test::TestBench bench;
    Workbench& wb = bench.wb();
    LoadLine(wb);  // a current axis of 0 .. 0.2 mA
    wb.measurement.points.Clear();
    if (follow) {
      ASSERT_TRUE(bench.Dispatch(Command::FollowRun));
    }
    EXPECT_EQ(wb.view.followRun, follow);
    EXPECT_EQ(bench.window().IsMenuItemChecked(Command::FollowRun), follow);
    GraphView& view = ViewOf(bench);
    const AxisLimits method = view.graph().ShownAxes();
    QElapsedTimer clock;
    clock.start();
    bench.shell().BeginLiveTrace({});
    auto come = [&](int from, int to, long double current) {
      for (int k = from; k < to; ++k)
        wb.measurement.points.Append(MeasurePoint{1, k * 0.002L, current, 5e6L + k});
    };
    come(0, 20, 5e-6L);
    view.DrawLiveFrame();
    EXPECT_FALSE(view.graph().Zoomed());  // not within the first second
    // A second on, points still coming: the timer's next frame refits.
    QTest::qWait(1100);
    come(20, 25, 5e-6L);
    QTest::qWait(100);
    const qint64 refitted = clock.elapsed();
    EXPECT_EQ(view.graph().Zoomed(), follow);
    AxisLimits a = view.graph().ShownAxes();
    EXPECT_EQ(a.emin, method.emin);
    EXPECT_EQ(a.emax, method.emax);
    if (follow) {
      EXPECT_LT(a.imax, 10e-6L);  // the 5 uA fill the plot
      EXPECT_GT(a.imax, 5e-6L);
      EXPECT_LT(a.fmax - a.fmin, 100);  // 24 Hz of change within the method's 100 Hz
    } else {
      EXPECT_EQ(a.imax, method.imax);
    }
    // Larger currents within the second after the refit: drawn, the axes
    // kept (unless this machine took the whole second to get here).
    come(25, 40, 50e-6L);
    QTest::qWait(150);
    EXPECT_EQ(view.graph().LivePointsDrawn(), 40u);
    if (clock.elapsed() - refitted < 800) {
      EXPECT_EQ(view.graph().ShownAxes().imax, a.imax);
    }
    // The next second's points: refitted to the 50 uA.
    QTest::qWait(1000);
    come(40, 45, 50e-6L);
    QTest::qWait(100);
    if (follow) {
      EXPECT_GT(view.graph().ShownAxes().imax, 50e-6L);
      EXPECT_LT(view.graph().ShownAxes().imax, 100e-6L);
    } else {
      EXPECT_EQ(view.graph().ShownAxes().imax, method.imax);
    }
    bench.shell().EndLiveTrace();
  }
}

using test::Drag;
using test::Mouse;
using test::Wheel;

// The values at a pixel of the plot, by the axes' ends and the plot's edges.
long double PotentialAt(const PlotTransform& t, int x) {
  return t.axes.emin + (t.axes.emax - t.axes.emin) * (x - t.rect.left) / (t.rect.right - t.rect.left);
}
long double CurrentAt(const PlotTransform& t, int y) {
  return t.axes.imin + (t.axes.imax - t.axes.imin) * (t.rect.bottom - y) / (t.rect.bottom - t.rect.top);
}

TEST(GraphWindow, WheelDragsAndHomeChangeOnlyTheViewAndResetRestoresThePicture) {
  test::TestBench bench;
  Workbench& wb = bench.wb();
  LoadLine(wb);
  wb.view.numbersAtGridLines = false;  // the end labels tell the axes
  bench.shell().RepaintGraph();
  GraphView& view = ViewOf(bench);
  bench.window().activateWindow();
  view.setFocus();
  const QImage before = view.graph().image();
  const MethodParameters method = wb.parameters;
  const PlotTransform t0 = view.graph().Transform();
  ASSERT_EQ((t0.rect.right - t0.rect.left) % 2, 0);  // 0 V lies on a column

  // One notch away at 0 V, 0.1 mA: both axes shrink to 0.8 about it.
  const QPoint zero(t0.XZero(), (t0.rect.top + t0.rect.bottom) / 2);
  const long double i0 = CurrentAt(t0, zero.y());
  Wheel(view, zero, 1);
  AxisLimits a = view.graph().ShownAxes();
  EXPECT_NEAR(double(a.emin), -0.16, 1e-12);
  EXPECT_NEAR(double(a.emax), 0.16, 1e-12);
  EXPECT_NEAR(double(a.imin), double(i0 + (0 - i0) * 0.8L), 1e-15);
  EXPECT_NEAR(double(a.imax), double(i0 + (0.2e-3L - i0) * 0.8L), 1e-15);
  EXPECT_NEAR(double(a.fmax - a.fmin), 80.0, 1e-9);  // the frequency axis follows the current axis
  EXPECT_EQ(view.graph().AxisLabel(0).trimmed(), "-160");
  EXPECT_EQ(view.graph().AxisLabel(1).trimmed(), "160 mV");
  EXPECT_NE(view.graph().image(), before);

  // Ctrl: the potential axis alone; Shift: the current and frequency axes alone.
  Wheel(view, zero, -1, Qt::ControlModifier);
  AxisLimits b = view.graph().ShownAxes();
  EXPECT_NEAR(double(b.emax), 0.2, 1e-12);
  EXPECT_EQ(b.imin, a.imin);
  EXPECT_EQ(b.fmax, a.fmax);
  Wheel(view, zero, -1, Qt::ShiftModifier);
  AxisLimits c = view.graph().ShownAxes();
  EXPECT_EQ(c.emin, b.emin);
  EXPECT_NEAR(double(c.imax), 0.2e-3, 1e-15);
  EXPECT_NEAR(double(c.fmax - c.fmin), 100.0, 1e-9);

  // A right-button rectangle: its edges become the axes' ends.
  const PlotTransform t1 = view.graph().Transform();
  const QPoint from(t1.rect.left + 100, t1.rect.top + 50), to(t1.rect.left + 300, t1.rect.top + 250);
  Drag(view, Qt::RightButton, to, from);  // corners in either order
  a = view.graph().ShownAxes();
  EXPECT_NEAR(double(a.emin), double(PotentialAt(t1, from.x())), 1e-12);
  EXPECT_NEAR(double(a.emax), double(PotentialAt(t1, to.x())), 1e-12);
  EXPECT_NEAR(double(a.imin), double(CurrentAt(t1, to.y())), 1e-15);
  EXPECT_NEAR(double(a.imax), double(CurrentAt(t1, from.y())), 1e-15);
  EXPECT_TRUE(view.ZoomRectangle().isEmpty());  // the rubber band is gone

  // Middle drag 40 pixels to the right: the values follow the mouse.
  const PlotTransform t2 = view.graph().Transform();
  const long double perPixel = (a.emax - a.emin) / (t2.rect.right - t2.rect.left);
  Drag(view, Qt::MiddleButton, QPoint(400, 300), QPoint(440, 300));
  b = view.graph().ShownAxes();
  EXPECT_NEAR(double(b.emin), double(a.emin - 40 * perPixel), 1e-12);
  EXPECT_EQ(b.imin, a.imin);
  // Space and the left button pan too, 20 pixels down: higher currents.
  const long double perRow = (b.imax - b.imin) / (t2.rect.bottom - t2.rect.top);
  QTest::keyPress(&view, Qt::Key_Space);
  Drag(view, Qt::LeftButton, QPoint(400, 300), QPoint(400, 320));
  QTest::keyRelease(&view, Qt::Key_Space);
  c = view.graph().ShownAxes();
  EXPECT_NEAR(double(c.imin), double(b.imin + 20 * perRow), 1e-15);
  EXPECT_EQ(c.emin, b.emin);

  // The left button alone still puts the cursor on a point.
  const PlotTransform t3 = view.graph().Transform();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                    QPoint((t3.rect.left + t3.rect.right) / 2, (t3.rect.top + t3.rect.bottom) / 2));
  EXPECT_FALSE(bench.shell().Status(907).isEmpty());

  // Home: the method's axes and the very picture of before; the method
  // and its texts were never touched.
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_FALSE(view.graph().Zoomed());
  EXPECT_EQ(view.graph().image(), before);
  EXPECT_EQ(wb.parameters, method);
  EXPECT_FALSE(wb.measurement.dataModified);
  // Range > Reset view does the same after Fit (key F).
  QTest::keyClick(&view, Qt::Key_F);
  EXPECT_TRUE(view.graph().Zoomed());
  bench.Dispatch(Command::ResetView);
  EXPECT_EQ(view.graph().image(), before);
}

}  // namespace
}  // namespace kavro
