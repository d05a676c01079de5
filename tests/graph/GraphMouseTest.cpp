// SPDX-License-Identifier: GPL-3.0-or-later
// Cursor, marker and analyses on the graph's image, driven as the window's
// mouse handlers drive them.

#include <gtest/gtest.h>

#include "GraphFixture.h"

namespace kavro {
namespace {

using test::GraphFixture;

// A voltammogram of one cycle: forward -0.3..0.3 V at +0.4 mA plus a
// slope, backward at -0.4 mA; 2 mV between points.
void Voltammogram(GraphFixture& f) {
  for (int k = -150; k <= 150; ++k) f.Add(k / 500.0L, 0.4e-3L + k * 1e-6L, k * 0.1L);
  for (int k = 150; k >= -150; --k) f.Add(k / 500.0L, -0.4e-3L + k * 1e-6L, -k * 0.1L, 2);
}

struct Click {
  int x, y;
};
Click At(const GraphFixture& f, int index) {
  const MeasurePoint& p = f.points[index];
  PlotTransform t = f.graph.Transform();
  return {t.X(p.potential), t.CurrentY(p.current)};
}

TEST(GraphMouse, CursorAndMarkerDrawnAndRemovedLeaveTheImageAsItWas) {
  using enum AnalysisMode;
  for (AnalysisMode mode : {TotalCharge, PeakCharge, Resistance}) {
    GraphFixture f;
    f.display.analysisMode = mode;
    Voltammogram(f);
    f.graph.Paint();
    QImage plain = f.graph.image();
    Click a = At(f, 100), b = At(f, 200);
    f.graph.OnLeftButtonDown(a.x, a.y, false);
    QImage withCursor = f.graph.image();
    ASSERT_NE(withCursor, plain) << Stored(mode);
    // The arms of the cross are inverted pixels.
    EXPECT_EQ(withCursor.pixel(a.x - 7, a.y), plain.pixel(a.x - 7, a.y) ^ 0x00FFFFFFu) << Stored(mode);
    EXPECT_EQ(withCursor.pixel(a.x, a.y + 9), plain.pixel(a.x, a.y + 9) ^ 0x00FFFFFFu) << Stored(mode);
    f.graph.OnLeftButtonDown(b.x, b.y, true);
    EXPECT_TRUE(f.graph.cursor().markerShown) << Stored(mode);
    EXPECT_NE(f.graph.image(), withCursor) << Stored(mode);
    f.graph.OnLeftButtonDown(b.x, b.y, true);  // the marker moves onto itself
    f.graph.OnLeftButtonDown(a.x, a.y, false);
    EXPECT_EQ(f.graph.image(), withCursor) << Stored(mode);
    EXPECT_FALSE(f.graph.cursor().markerShown);
    // A cursor moved away and back again restores it too.
    f.graph.OnLeftButtonDown(b.x, b.y, false);
    f.graph.OnLeftButtonDown(a.x, a.y, false);
    EXPECT_EQ(f.graph.image(), withCursor) << Stored(mode);
  }
}

// The analysis mode changed while a marker is shown: the marker is removed
// in the form it was drawn in (with or without the peak-charge baseline),
// so the graph ends as if the second mode had been chosen from the start.
TEST(GraphMouse, MarkerDrawnInOneModeIsRemovedWholeInAnother) {
  struct Case {
    AnalysisMode drawnIn, changedTo;
    bool ctrl;  // the next click moves the marker (else a plain click)
  };
  using enum AnalysisMode;
  const Case cases[] = {{PeakCharge, TotalCharge, true}, {PeakCharge, Resistance, true},
                        {TotalCharge, PeakCharge, true}, {PeakCharge, TotalCharge, false},
                        {Resistance, PeakCharge, false}};
  for (const Case& c : cases) {
    GraphFixture f;
    Voltammogram(f);
    f.graph.Paint();
    const Click a = At(f, 60), b = At(f, 120), d = At(f, 400);
    f.display.analysisMode = c.drawnIn;
    f.graph.OnLeftButtonDown(a.x, a.y, false);
    f.graph.OnLeftButtonDown(b.x, b.y, true);
    f.display.analysisMode = c.changedTo;
    f.graph.OnLeftButtonDown(d.x, d.y, c.ctrl);

    GraphFixture reference;
    Voltammogram(reference);
    reference.display.analysisMode = c.changedTo;
    reference.graph.Paint();
    if (c.ctrl) reference.graph.OnLeftButtonDown(a.x, a.y, false);
    reference.graph.OnLeftButtonDown(d.x, d.y, c.ctrl);
    EXPECT_EQ(f.graph.image(), reference.graph.image())
        << Stored(c.drawnIn) << " -> " << Stored(c.changedTo) << (c.ctrl ? " Ctrl-click" : " click");
  }
}

// Twice the device pixels: a click picks the same point and shows the same
// read-outs, the crosses lie on the trace's device rows and columns, and
// every figure drawn twice leaves the image as it was.
TEST(GraphMouse, AtTwiceTheDevicePixelsPickingAndFiguresAreTheSame) {
  GraphFixture client, device;
  ASSERT_TRUE(device.graph.SetDevicePixelRatio(2));
  for (GraphFixture* f : {&client, &device}) {
    f->display.analysisMode = AnalysisMode::PeakCharge;  // the figure with the baseline
    Voltammogram(*f);
    f->graph.Paint();
  }
  const QImage plain = device.graph.image();
  const Click a = At(client, 100), b = At(client, 200);
  for (GraphFixture* f : {&client, &device}) f->graph.OnLeftButtonDown(a.x + 3, a.y - 2, false);
  EXPECT_EQ(device.graph.cursor().cursorIndex, client.graph.cursor().cursorIndex);
  EXPECT_EQ(device.graph.cursor().cursorX, client.graph.cursor().cursorX);
  for (int field = 903; field <= 908; ++field) EXPECT_EQ(device.host.status[field], client.host.status[field]) << field;
  const QImage withCursor = device.graph.image();
  const int x = device.graph.cursor().cursorX, y = device.graph.cursor().cursorCurrentY;
  // The left arm covers the device rows 2y and 2y + 1, the lower arm the
  // columns 2x and 2x + 1, as the trace's pixels there do.
  for (QPoint inverted : {QPoint(2 * (x - 7), 2 * y), QPoint(2 * (x - 7), 2 * y + 1),
                          QPoint(2 * x, 2 * (y + 7)), QPoint(2 * x + 1, 2 * (y + 7))})
    EXPECT_EQ(withCursor.pixel(inverted), plain.pixel(inverted) ^ 0x00FFFFFFu) << inverted.x() << "," << inverted.y();
  for (QPoint kept : {QPoint(2 * (x - 7), 2 * y - 1), QPoint(2 * (x - 7), 2 * y + 2),
                      QPoint(2 * x - 1, 2 * (y + 7)), QPoint(2 * x + 2, 2 * (y + 7))})
    EXPECT_EQ(withCursor.pixel(kept), plain.pixel(kept)) << kept.x() << "," << kept.y();
  for (GraphFixture* f : {&client, &device}) f->graph.OnLeftButtonDown(b.x, b.y, true);
  EXPECT_EQ(device.graph.cursor().markerIndex, client.graph.cursor().markerIndex);
  EXPECT_EQ(device.host.status[908], client.host.status[908]);
  EXPECT_NE(device.graph.image(), withCursor);
  device.graph.OnLeftButtonDown(a.x + 3, a.y - 2, false);  // marker and baseline go
  EXPECT_EQ(device.graph.image(), withCursor);
  device.graph.OnLeftButtonDown(b.x, b.y, false);
  device.graph.OnLeftButtonDown(a.x + 3, a.y - 2, false);
  EXPECT_EQ(device.graph.image(), withCursor);
}

TEST(GraphMouse, ClickPlacesTheCursorAndShowsThePoint) {
  GraphFixture f;
  f.derived.frequencyAxis = test::Axis(-100, 100, "Hz", 1);
  Voltammogram(f);
  f.graph.Paint();
  f.host.status[908] = "old result";
  Click c = At(f, 401);  // backward branch, 0.1 V
  f.graph.OnLeftButtonDown(c.x, c.y - 2, false);
  const CursorState& s = f.graph.cursor();
  EXPECT_TRUE(s.cursorShown);
  EXPECT_EQ(s.cursorIndex, 401);
  EXPECT_EQ(s.cursorX, c.x);
  EXPECT_EQ(s.cursorCurrentY, c.y);
  EXPECT_EQ(s.cursorFrequencyY, f.graph.Transform().FrequencyY(-5));
  EXPECT_EQ(f.latestFrequency, f.points[401].frequency);
  EXPECT_EQ(f.host.status[903], "0.100 V");
  EXPECT_EQ(f.host.status[904], "-0.350 mA");
  EXPECT_EQ(f.host.status[905], "-5.00000 Hz");  // 1 decimal + 4
  EXPECT_EQ(f.host.status[906], "2");
  EXPECT_EQ(f.host.status[907], "402");  // the 402nd point, index 401
  EXPECT_EQ(f.host.status[908], "");
  f.display.frequencySource = FrequencySource::Difference;  // + 2 decimals
  f.graph.OnLeftButtonDown(c.x, c.y, false);
  EXPECT_EQ(f.host.status[905], "-5.000 Hz");
}

// The status fields round as the export does: halves away from zero, and
// no sign on what rounds to zero.
TEST(GraphMouse, ReadOutsRoundAsTheExportDoes) {
  GraphFixture f;
  f.derived.baseFrequency = 1000;
  f.Add(-0.1L, -4e-7L, -0.515625L);
  f.Add(0.2L, 1e-4L, -4e-6L);
  f.graph.Paint();
  f.graph.OnLeftButtonDown(At(f, 0).x, At(f, 0).y, false);
  EXPECT_EQ(f.host.status[903], "-0.100 V");
  EXPECT_EQ(f.host.status[904], "0.000 mA");
  EXPECT_EQ(f.host.status[905], "-0.51563 Hz");
  f.graph.OnLeftButtonDown(At(f, 1).x, At(f, 1).y, false);
  EXPECT_EQ(f.host.status[904], "0.100 mA");
  EXPECT_EQ(f.host.status[905], "0.00000 Hz");
}

TEST(GraphMouse, ClicksOnTheFrameOrWithoutPointsAreIgnored) {
  GraphFixture f;
  f.graph.Paint();
  f.graph.OnLeftButtonDown(500, 500, false);
  EXPECT_FALSE(f.graph.cursor().cursorShown);  // no points
  Voltammogram(f);
  f.graph.Paint();
  QImage before = f.graph.image();
  for (Click c : {Click{70, 500}, Click{1070, 500}, Click{500, 70}, Click{500, 1070}, Click{20, 20}})
    f.graph.OnLeftButtonDown(c.x, c.y, false);
  EXPECT_FALSE(f.graph.cursor().cursorShown);
  EXPECT_EQ(f.graph.image(), before);
  f.graph.OnLeftButtonDown(71, 500, false);  // one pixel inside
  EXPECT_TRUE(f.graph.cursor().cursorShown);
}

TEST(GraphMouse, CtrlClickWithoutCursorIsAPlainClick) {
  GraphFixture f;
  Voltammogram(f);
  f.graph.Paint();
  Click c = At(f, 50);
  f.graph.OnLeftButtonDown(c.x, c.y, true);
  EXPECT_TRUE(f.graph.cursor().cursorShown);
  EXPECT_FALSE(f.graph.cursor().markerShown);
  EXPECT_EQ(f.graph.cursor().cursorIndex, 50);
}

TEST(GraphMouse, CtrlClickRunsTheAnalysisOfTheMode) {
  struct Case { AnalysisMode mode; int first, second; const char* text; };
  // Total charge of one point, peak charge over the straight stretch 0..100
  // (zero within rounding: the smallest unit), the resistance of its 1 uA
  // per 2 mV slope (2 kohm); mode 0, which no analysis has, runs nothing.
  const AnalysisMode none = static_cast<AnalysisMode>(0);
  using enum AnalysisMode;
  for (auto c : {Case{TotalCharge, 0, 0, "Total charge: 0.000 pC"}, Case{PeakCharge, 100, 0, nullptr},
                 Case{Resistance, 0, 100, "Resistance: 2.000 k\u03a9"}, Case{none, 0, 100, "kept"}}) {
    GraphFixture f;
    f.display.analysisMode = c.mode;
    Voltammogram(f);
    f.graph.Paint();
    Click a = At(f, c.first), b = At(f, c.second);
    f.graph.OnLeftButtonDown(a.x, a.y, false);
    f.host.status[908] = "kept";
    f.graph.OnLeftButtonDown(b.x, b.y, true);
    EXPECT_EQ(f.graph.cursor().markerIndex, c.second) << Stored(c.mode);
    if (c.text) EXPECT_EQ(f.host.status[908], c.text) << Stored(c.mode);
    else EXPECT_TRUE(f.host.status[908].startsWith("Peak charge: ") && f.host.status[908].endsWith(" pC"))
        << f.host.status[908].toStdString();
    if (c.mode == none) continue;
    EXPECT_TRUE(f.graph.cursor().markerShown);
    EXPECT_EQ(f.host.status[907], QString::number(c.second + 1));  // point numbers from 1
    EXPECT_EQ(f.graph.cursor().cursorIndex, c.first);  // the cursor stays
  }
  // Total charge: the trapezoid sum over time.
  GraphFixture f;
  f.display.analysisMode = AnalysisMode::TotalCharge;
  Voltammogram(f);
  f.graph.Paint();
  f.graph.OnLeftButtonDown(At(f, 0).x, At(f, 0).y, false);
  f.graph.OnLeftButtonDown(At(f, 100).x, At(f, 100).y, true);
  // dt = 1 mV / 0.1 V/s; mean current 0.4 mA - 100 uA over 100 steps.
  EXPECT_NEAR(static_cast<double>(f.timePerPoint), 0.01, 1e-12);
  EXPECT_EQ(f.host.status[908], "Total charge: 300.0 uC");
}

TEST(GraphMouse, ResistanceWithoutAResultKeepsTheField) {
  GraphFixture f;
  f.display.analysisMode = AnalysisMode::Resistance;
  for (int k = 0; k < 20; ++k) f.Add(0.1L, k * 1e-5L);  // one potential
  for (int k = 0; k < 20; ++k) f.Add(0.2L + k * 0.002L, 0);  // flat current
  f.graph.Paint();
  f.graph.OnLeftButtonDown(At(f, 0).x, At(f, 0).y, false);
  f.host.status[908] = "earlier";
  f.graph.OnLeftButtonDown(At(f, 19).x, At(f, 19).y, true);
  EXPECT_EQ(f.graph.cursor().markerIndex, 19);
  EXPECT_EQ(f.host.status[908], "earlier");
  EXPECT_EQ(f.host.status[907], "20");  // read-outs of the marked point, numbered from 1
  EXPECT_TRUE(f.graph.cursor().markerShown);
  f.graph.OnLeftButtonDown(At(f, 20).x, At(f, 20).y, false);
  f.graph.OnLeftButtonDown(At(f, 39).x, At(f, 39).y, true);
  EXPECT_EQ(f.host.status[908], "Resistance: infinite resistance");
}

TEST(GraphMouse, DoubleClicksPerformTheAxisCommandsOrRepaint) {
  GraphFixture f;
  Voltammogram(f);
  f.graph.Paint();
  f.graph.OnLeftButtonDoubleClick(30, 500);
  f.graph.OnLeftButtonDoubleClick(500, 1080);
  f.graph.OnLeftButtonDoubleClick(1100, 500);
  f.graph.OnLeftButtonDoubleClick(120, 5);
  EXPECT_EQ(f.host.commands, (std::vector<Command>{Command::CurrentRange, Command::PotentialRange,
                                                    Command::FrequencyRange, Command::SweepSpeed}));
  Click c = At(f, 10);
  f.graph.OnLeftButtonDown(c.x, c.y, false);
  f.graph.OnLeftButtonDoubleClick(c.x, c.y);
  EXPECT_FALSE(f.graph.cursor().cursorShown);
  EXPECT_EQ(f.host.status[903], "");
  EXPECT_EQ(f.host.commands.size(), 4u);
}

}  // namespace
}  // namespace kavro
