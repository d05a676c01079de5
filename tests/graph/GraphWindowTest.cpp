// SPDX-License-Identifier: GPL-3.0-or-later
// The graph inside the real main window, offscreen: mouse clicks through
// Qt Test, the status fields read back from the window.

#include <gtest/gtest.h>

#include <QTest>

#include "GraphFixture.h"
#include "app/Commands.h"
#include "app/MainWindow.h"
#include "graph/GraphView.h"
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
  // Clicks use widget coordinates while PointAt gives image coordinates; the two agree only while
  // the sizes match.
  ASSERT_EQ(view.graph().image().size(), view.size());

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 10));
  EXPECT_EQ(bench.shell().Status(903), "20.0 mV");
  EXPECT_EQ(bench.shell().Status(904), "110.00 uA");
  EXPECT_EQ(bench.shell().Status(906), "1");
  EXPECT_EQ(bench.shell().Status(907), "10");
  EXPECT_EQ(wb.run.latestFrequency, 5e6L + 10);

  // The first click stays as the other end: from point 10 to 40 is 60 mV over 30 uA, so 2000 ohm.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, PointAt(view, wb, 40));
  EXPECT_EQ(bench.shell().Status(907), "40");
  EXPECT_EQ(bench.shell().Status(908), "2.000 k");

  // A plain click moves the cursor and empties the result.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, PointAt(view, wb, 30));
  EXPECT_EQ(bench.shell().Status(907), "30");
  EXPECT_EQ(bench.shell().Status(908), "");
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

}  // namespace
}  // namespace kavro
