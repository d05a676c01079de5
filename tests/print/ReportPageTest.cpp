// SPDX-License-Identifier: GPL-3.0-or-later
// The report page in device units: geometry from the page setup, the text
// block, the curves, drawn at 300 dots per inch.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>

#include "RecordingDevice.h"
#include "print/PrintReport.h"
#include "report/ReportFont.h"
#include "report/ReportPage.h"

namespace kavro {
namespace {

using test::Drawn;
using test::RecordingDevice;

TEST(ReportNearest, HalvesGoToTheEvenNeighbour) {
  struct Case { long double v; int expected; };
  const Case cases[] = {{0.5L, 0},   {1.5L, 2},   {2.5L, 2},    {-0.5L, 0},  {-1.5L, -2},
                        {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-708.75L, -709},
                        {850.5L, 850}, {1417.5L, 1418}, {1e40L, 1 << 30}, {-1e40L, -(1 << 30)},
                        {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(Nearest(c.v), c.expected) << static_cast<double>(c.v);
}

AxisScale Axis(long double min, long double max) {
  AxisScale a;
  a.min = min;
  a.max = max;
  return a;
}

PageSetup Page(long double width, long double height, long double left, long double top) {
  PageSetup p;
  p.frameWidth = width;
  p.frameHeight = height;
  p.leftMargin = left;
  p.topMargin = top;
  return p;
}

TEST(ReportGeometry, FrameTitleAndTextBlockAt300Dpi) {
  ReportGeometry g = ComputeReportGeometry(Page(16, 24, 2, 2), 300, 300, Axis(0.2L, 0.8L),
                                           Axis(0, 1e-5L));
  EXPECT_EQ(g.left, 236);
  EXPECT_EQ(g.top, 236);
  EXPECT_EQ(g.right, 2126);
  EXPECT_EQ(g.bottom, 3071);
  EXPECT_EQ(g.titleBottom - g.top, 236);
  EXPECT_EQ(g.textTop - g.top, 283);
  EXPECT_EQ(g.ymid, 1653);
  EXPECT_EQ(g.textLeft, 236 + 78);
  EXPECT_EQ(g.textRight, 2126 - 78);
  EXPECT_EQ(g.tx, 11);
  EXPECT_EQ(g.ty, 11);
}

TEST(ReportGeometry, ZeroLinesOnlyForAxesAcrossZero) {
  struct Case {
    long double emin, emax, imin, imax;
    std::optional<int> x0, y0;
    std::array<int, 10> potentialTicks, currentTicks;
  };
  // Without a zero line the ticks hang from the right and bottom edges;
  // with one they run through it (2362 and 1181 are ticks of their own).
  const std::array<int, 10> fromRight{1937, 1748, 1559, 1370, 1181, 992, 803, 614, 425, 236};
  const std::array<int, 10> fromBottom{2929, 2787, 2646, 2504, 2362,
                                       2221, 2079, 1937, 1795, 1653};
  const Case cases[] = {
      {0.2L, 0.8L, -1e-5L, 1e-5L, std::nullopt, 2362, fromRight,
       {3070, 2928, 2787, 2645, 2503, 2362, 2220, 2078, 1936, 1794}},
      {-0.5L, 0.5L, 0, 1e-5L, 1181, std::nullopt,
       {2126, 1937, 1748, 1559, 1370, 1181, 992, 803, 614, 425}, fromBottom},
      // An end at exactly 0 does not count as across zero.
      {0, 1, -1e-5L, 0, std::nullopt, std::nullopt, fromRight, fromBottom},
  };
  for (const Case& c : cases) {
    ReportGeometry g = ComputeReportGeometry(Page(16, 24, 2, 2), 300, 300, Axis(c.emin, c.emax),
                                             Axis(c.imin, c.imax));
    EXPECT_EQ(g.x0, c.x0);
    EXPECT_EQ(g.y0, c.y0);
    EXPECT_EQ(g.potentialTicks, c.potentialTicks) << static_cast<double>(c.emin);
    EXPECT_EQ(g.currentTicks, c.currentTicks) << static_cast<double>(c.imin);
  }
}

TEST(ReportGeometry, ZeroCurrentLineAQuarterOfTheFrameAboveTheBottom) {
  ReportGeometry g = ComputeReportGeometry(Page(16, 24, 2, 2), 300, 300, Axis(0.2L, 0.8L),
                                           Axis(-1e-5L, 1e-5L));
  ASSERT_TRUE(g.y0);
  EXPECT_EQ(g.bottom - *g.y0, Nearest(g.h / 4.0L));
  for (std::size_t i = 1; i < g.currentTicks.size(); ++i)
    EXPECT_NEAR(g.currentTicks[i - 1] - g.currentTicks[i], g.h / 20.0, 1.0);
  EXPECT_GT(g.currentTicks.back(), g.ymid);
}

TEST(ReportGeometry, AnEmptyFrameFromAFileStillEnds) {
  // A frame of no size (an edited kavro.ini) must not leave the tick
  // anchors searching for ever.
  ReportGeometry g = ComputeReportGeometry(Page(0, 0, 2, 2), 300, 300, Axis(-1, 1), Axis(-1, 1));
  EXPECT_EQ(g.ax, g.right);
  EXPECT_EQ(g.ay, g.bottom);
  g = ComputeReportGeometry(Page(1e30L, -1e30L, 2, 2), 300, 300, Axis(-1, 1), Axis(-1, 1));
  EXPECT_EQ(g.right, 1 << 30);
}

TEST(ReportFont, HeightScaledByTheDeviceResolution) {
  LogFont f;  // height 12 screen units
  EXPECT_EQ(ReportFontHeight(f, 300), 36);
  EXPECT_EQ(ReportFontHeight(f, 600), 72);
  f.height = -13;
  EXPECT_EQ(ReportFontHeight(f, 300), -39);
  f.height = 25;
  EXPECT_EQ(ReportFontHeight(f, 150), 38);  // 37.5 goes to the even 38
  f.height = 5;
  EXPECT_EQ(ReportFontHeight(f, 150), 8);   // 7.5 goes to the even 8
}

// A page with everything the report reads.
struct ReportFixture {
  PageSetup page = Page(16, 24, 2, 2);
  MethodParameters params = MethodParameters::Defaults();
  DerivedQuantities derived;
  std::string fileName;
  bool untitled = true;
  PointCollection points;

  ReportFixture() {
    derived.potentialAxis = Axis(0.2L, 0.8L);
    derived.currentAxis = Axis(-1e-5L, 1e-5L);
    derived.frequencyAxis = Axis(-100, 100);
    derived.potentialAxisTexts[0].set("200 mV");
    derived.potentialAxisTexts[1].set("800 mV");
    derived.baseFrequency = 5e6L;
    params.electrodes = 3;
    params.cycles = 2;
    params.sweepSpeedText.set("10 mV/s");
    params.baseFrequencyText.set("5 MHz");
    params.currentMinText.set("-10 uA");
    params.currentMaxText.set("10 uA");
    params.frequencyMinText.set("-100");
    params.frequencyMaxText.set("100");
    params.description.set("Date & time: 1.2.2024\r\nName: Ni film\r\nOperator: A\r\n");
  }
  const CrystalSettings* crystal = nullptr;
  ReportInput Input() const { return {page, params, derived, fileName, untitled, points, {}, crystal}; }

  // Draws the page on an A4 recording device, of 300 dpi unless told.
  std::unique_ptr<RecordingDevice> Record(int dpi = 300) const {
    auto device = std::make_unique<RecordingDevice>(QSize(2480 * dpi / 300, 3508 * dpi / 300), dpi);
    QPainter painter(device.get());
    DrawReport(painter, Input());
    painter.end();
    return device;
  }
};

TEST(ReportText, LinesInOrderEachEndedByCrLf) {
  ReportFixture f;
  f.untitled = false;
  f.fileName = "C:\\DATA\\RUN1.KVR";
  EXPECT_EQ(ReportText(f.Input()),
            "File:  RUN1.KVR\r\n"
            "Date & time: 1.2.2024\r\nName: Ni film\r\nOperator: A\r\n\r\n"
            "\r\n"
            "Number of electrodes: 3\r\n"
            "SweepSpeed: 10 mV/s\r\n"
            "Number of cycles: 2\r\n"
            "Base frequency: 5 MHz\r\n"
            "Potential axis: \t200 mV .. 800 mV\r\n"
            "Current axis: \t-10 uA .. 10 uA\r\n"
            "Frequency axis: \t-100 .. 100\r\n");
}

TEST(ReportText, NoFileNameWhileUntitled) {
  ReportFixture f;
  f.fileName = "old.kvr";  // a name left from before does not show
  std::string text = ReportText(f.Input());
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "File:  ");
}

bool IsLine(const Drawn& d, int x1, int y1, int x2, int y2) {
  return d.line == QLineF(x1, y1, x2, y2);
}

std::size_t CountLines(const std::vector<Drawn>& lines, int x1, int y1, int x2, int y2) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const Drawn& d) { return IsLine(d, x1, y1, x2, y2); });
}

TEST(ReportDrawing, FrameBandsZeroLineAndTicksInDeviceUnits) {
  ReportFixture f;
  auto recorded = f.Record();
  RecordingDevice& device = *recorded;
  std::vector<Drawn> rects = device.Rects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, QRectF(QPointF(236, 236), QPointF(2126, 3071)));
  EXPECT_EQ(rects[0].pen.color(), QColor(Qt::black));
  EXPECT_EQ(rects[0].pen.width(), 1);

  std::vector<Drawn> lines = device.Lines();
  EXPECT_EQ(CountLines(lines, 236, 472, 2126, 472), 1u);    // title band
  EXPECT_EQ(CountLines(lines, 2126, 1653, 236, 1653), 1u);  // middle line
  EXPECT_EQ(CountLines(lines, 236, 2362, 2126, 2362), 1u);  // zero current
  // No zero-potential line for 0.2 V .. 0.8 V: nothing vertical spans the
  // lower half.
  for (const Drawn& d : lines)
    EXPECT_FALSE(d.line.x1() == d.line.x2() && d.line.y1() == 3071 && d.line.y2() == 1653);
  // Potential ticks hang from the middle line, stand on the bottom edge and
  // cross the zero-current line; current ticks sit on both side edges.
  for (int x : {1937, 1181, 236}) {
    EXPECT_EQ(CountLines(lines, x, 1653, x, 1664), 1u) << x;
    EXPECT_EQ(CountLines(lines, x, 3071, x, 3060), 1u) << x;
    EXPECT_EQ(CountLines(lines, x, 2351, x, 2373), 1u) << x;
  }
  for (int y : {3070, 2362, 1794}) {
    EXPECT_EQ(CountLines(lines, 236, y, 247, y), 1u) << y;
    EXPECT_EQ(CountLines(lines, 2126, y, 2115, y), 1u) << y;
  }
  // Band, middle, zero line, 3 x 10 potential and 2 x 10 current ticks;
  // no curve without points.
  EXPECT_EQ(lines.size(), 3u + 30u + 20u);
}

TEST(ReportDrawing, TitleAndTextBlockWithTabStopsAndClip) {
  ReportFixture f;
  auto recorded = f.Record();
  RecordingDevice& device = *recorded;
  std::vector<Drawn> texts = device.Texts();
  ASSERT_FALSE(texts.empty());

  const Drawn& title = texts[0];
  EXPECT_EQ(title.text, "Kavro");
  EXPECT_EQ(title.font.pixelSize(), 36);
  EXPECT_EQ(title.font.family(), "Times New Roman");
  QFontMetrics fm(title.font, &device);
  EXPECT_NEAR(title.position.x() + fm.horizontalAdvance("Kavro") / 2.0, (236 + 2126) / 2.0, 2);
  EXPECT_GT(title.position.y(), 236);
  EXPECT_LT(title.position.y(), 472);

  const QRect textRect(QPoint(314, 519), QPoint(2047, 1652));
  // The block: every text above the middle line but the title (the lower
  // half holds the axis numbers).
  std::vector<Drawn> block;
  std::copy_if(texts.begin() + 1, texts.end(), std::back_inserter(block),
               [](const Drawn& d) { return d.position.y() < 1653; });
  for (const Drawn& d : block) {
    EXPECT_TRUE(d.clipped);
    EXPECT_EQ(d.clip, textRect);
  }
  auto find = [&](const QString& s) {
    auto it = std::find_if(block.begin(), block.end(), [&](const Drawn& d) { return d.text == s; });
    EXPECT_NE(it, block.end()) << s.toStdString();
    return it == block.end() ? Drawn{} : *it;
  };
  // "File:  " opens the block at its top left.
  Drawn file = find("File:  ");
  EXPECT_EQ(file.position, QPointF(314, 519 + fm.ascent()));
  // The description keeps its lines: one output line each.
  Drawn name = find("Name: Ni film");
  EXPECT_EQ(name.position, QPointF(314, 519 + 2 * fm.height() + fm.ascent()));
  // After the tab the range text starts on a stop of 10 average widths.
  Drawn label = find("Current axis: ");
  Drawn range = find("-10 uA .. 10 uA");
  const int stop = 10 * fm.averageCharWidth();
  EXPECT_EQ(range.position.y(), label.position.y());
  EXPECT_EQ(static_cast<int>(range.position.x() - 314) % stop, 0);
  EXPECT_GT(range.position.x(), 314 + fm.horizontalAdvance("Current axis: "));
  EXPECT_LE(range.position.x(), 314 + fm.horizontalAdvance("Current axis: ") + stop);
  EXPECT_EQ(label.position.y(), 519 + 11 * fm.height() + fm.ascent());
}

TEST(ReportDrawing, CurvesInTheLowerHalfCurrentWideInLineColour) {
  ReportFixture f;
  f.page.lineColour = Rgb{0, 0, 255, 0};
  // E, I, F: the last frequency lies far above the axis and is not held
  // at the frame.
  f.points.Append({1, 0.2L, -1e-5L, 5e6L - 100});
  f.points.Append({1, 0.5L, 0, 5e6L});
  f.points.Append({1, 0.8L, 1e-5L, 5e6L + 1000});
  auto recorded = f.Record();
  RecordingDevice& device = *recorded;
  std::vector<Drawn> curves;
  for (const Drawn& d : device.Lines())
    if (d.clipped) curves.push_back(d);
  ASSERT_EQ(curves.size(), 4u);
  const QRect lowerHalf(QPoint(236, 1653), QPoint(2125, 3070));
  for (const Drawn& d : curves) EXPECT_EQ(d.clip, lowerHalf);
  // Current, then frequency, for each segment.
  EXPECT_EQ(curves[0].line, QLineF(236, 3071, 1181, 2362));
  EXPECT_EQ(curves[0].pen.width(), 2);
  EXPECT_EQ(curves[0].pen.color(), QColor(0, 0, 255));
  EXPECT_EQ(curves[1].line, QLineF(236, 3071, 1181, 2362));
  EXPECT_EQ(curves[1].pen.width(), 1);
  EXPECT_EQ(curves[1].pen.color(), QColor(Qt::black));
  // 10 uA, the axis' top, lies 1417.5 px above its bottom; held as a 6-byte
  // real the point's current is just below 1e-5 A, so 1417.4999.. rounds
  // down.
  EXPECT_EQ(curves[2].line, QLineF(1181, 2362, 2126, 1654));
  // 1000 Hz on a 200 Hz span of half the frame: 3071 - 1100 / 200 * 1417.5.
  EXPECT_EQ(curves[3].line, QLineF(1181, 2362, 2126, 3071 - Nearest(1100 * 1417.5L / 200)));
}

// With mass shown the frequency curve's numbers are ng/cm2 and a deposit
// (the frequency falling 100 Hz, 1766.8 ng/cm2 at 5 MHz) rises to the top
// of the half by default; drawn downward it is the frequency curve as
// printed without a crystal.
TEST(ReportDrawing, MassNumbersAndLegendAndAGainDrawnInTheChosenDirection) {
  auto frequencyCurve = [](const ReportFixture& f) {
    std::vector<QLineF> out;
    for (const Drawn& d : f.Record()->Lines())
      if (d.clipped && d.pen.width() == 1) out.push_back(d.line);
    return out;
  };
  ReportFixture plain;
  plain.points.Append({1, 0.2L, 0, 5e6L});
  plain.points.Append({1, 0.5L, 0, 5e6L - 100});
  const std::vector<QLineF> old = frequencyCurve(plain);
  ASSERT_EQ(old, std::vector<QLineF>{QLineF(236, 2362, 1181, 3071)});
  for (bool upward : {true, false}) {
    SCOPED_TRACE(upward);
    ReportFixture f = plain;
    CrystalSettings crystal;
    crystal.showMass = true;
    crystal.massUpward = upward;
    f.crystal = &crystal;
    // Up: -100 Hz at the top, 3071 - 200 / 200 * 1417.5 rounded to even.
    EXPECT_EQ(frequencyCurve(f), upward ? std::vector<QLineF>{QLineF(236, 2362, 1181, 1653)} : old);
    auto recorded = f.Record();
    QString joined;
    std::vector<std::pair<double, double>> right;  // y, value of the right-hand numbers
    for (const Drawn& d : recorded->Texts()) {
      if (d.position.y() <= 1653) continue;
      joined += d.text;
      bool number = false;
      const double value = d.text.toDouble(&number);
      if (number && d.position.x() > 1600 && d.position.y() < 3071 - 100) right.push_back({d.position.y(), value});
    }
    EXPECT_TRUE(joined.contains(QString::fromUtf8("\u0394m / ng cm\u207b\u00b2"))) << joined.toStdString();
    EXPECT_FALSE(joined.contains(QString::fromUtf8("\u0394f"))) << joined.toStdString();
    ASSERT_GE(right.size(), 2u) << joined.toStdString();
    std::sort(right.begin(), right.end());
    // Down the page the mass falls when a gain is drawn upward, rises
    // when downward; every number within the axis' +-1766.8 ng/cm2.
    for (std::size_t k = 0; k < right.size(); ++k) {
      EXPECT_LE(std::fabs(right[k].second), 1766.8 + 0.05) << right[k].second;
      if (k) {
        EXPECT_EQ(right[k].second < right[k - 1].second, upward) << right[k].second;
      }
    }
  }
}

// A PDF is drawn at 1200 dpi: the pens keep the width they have on a
// 300-dpi printer (a unit is 0.085 mm, the current curve two), and every
// coordinate stays the device's own.
TEST(ReportDrawing, PensAreAsWideAsOnA300DpiPrinterAtAnyResolution) {
  ReportFixture f;
  f.points.Append({1, 0.2L, -1e-5L, 5e6L - 100});
  f.points.Append({1, 0.5L, 0, 5e6L});
  for (int dpi : {300, 600, 1200, 150}) {
    SCOPED_TRACE(dpi);
    auto recorded = f.Record(dpi);
    const ReportGeometry g =
        ComputeReportGeometry(f.page, dpi, dpi, f.derived.potentialAxis, f.derived.currentAxis);
    const std::vector<Drawn> rects = recorded->Rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, QRectF(QPointF(g.left, g.top), QPointF(g.right, g.bottom)));
    const double unitMm = 25.4 / 300;
    EXPECT_NEAR(rects[0].pen.widthF() * 25.4 / dpi, unitMm, 1e-9);
    std::vector<Drawn> curves;
    for (const Drawn& d : recorded->Lines())
      if (d.clipped) curves.push_back(d);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].line.p1(), QPointF(g.left, g.bottom));
    EXPECT_NEAR(curves[0].pen.widthF() * 25.4 / dpi, 2 * unitMm, 1e-9);  // current
    EXPECT_NEAR(curves[1].pen.widthF() * 25.4 / dpi, unitMm, 1e-9);      // frequency
    for (const Drawn& d : recorded->Lines()) {
      if (!d.clipped) {
        EXPECT_NEAR(d.pen.widthF() * 25.4 / dpi, unitMm, 1e-9);  // frame and ticks
      }
    }
  }
}

// The lower half is read without a ruler: numbers at the ticks of the
// three axes, each axis's unit once, and a legend of the two curves.
TEST(ReportDrawing, NumbersAtTheTicksUnitsAndALegend) {
  ReportFixture f;
  f.derived.potentialAxis.unitText = "V";
  {
    // Against a named reference electrode and without a base frequency:
    // the potential's unit names it, the curve is the frequency itself.
    ReportFixture g = f;
    CrystalSettings cell;
    cell.referenceElectrode = "Ag/AgCl";
    g.crystal = &cell;
    g.derived.baseFrequency = 0;
    QString joined;
    for (const Drawn& d : g.Record()->Texts())
      if (d.position.y() > 1653) joined += d.text;
    for (const char* text : {"E / V vs Ag/AgCl", "f / Hz"})
      EXPECT_TRUE(joined.contains(QString::fromUtf8(text))) << text << ": " << joined.toStdString();
    EXPECT_FALSE(joined.contains(QString::fromUtf8("\u0394f"))) << joined.toStdString();
  }
  auto recorded = f.Record();
  QStringList lower;
  std::vector<std::pair<double, double>> bottomRow;  // x, value
  for (const Drawn& d : recorded->Texts()) {
    if (d.position.y() <= 1653) continue;
    lower << d.text;
    bool number = false;
    const double value = d.text.toDouble(&number);
    if (number && d.position.y() > 3071 - 100) bottomRow.push_back({d.position.x(), value});
  }
  // (A character of another font, as the Δ may be, is a text of its own.)
  const QString joined = lower.join(QString());
  for (const char* text : {"E / V", "I / \u00b5A", "\u0394f / Hz"})
    EXPECT_TRUE(joined.contains(QString::fromUtf8(text))) << text << ": " << lower.join('|').toStdString();
  // The potential ticks' numbers along the bottom: on the axis, growing
  // from left to right, at the ticks' columns.
  ASSERT_GE(bottomRow.size(), 8u) << lower.join('|').toStdString();
  std::sort(bottomRow.begin(), bottomRow.end());
  for (std::size_t k = 0; k < bottomRow.size(); ++k) {
    EXPECT_GE(bottomRow[k].second, 0.2);
    EXPECT_LE(bottomRow[k].second, 0.8);
    if (k) {
      EXPECT_GT(bottomRow[k].second, bottomRow[k - 1].second);
    }
  }
}

// Each number of the lower half is the value at its tick. The frequency's
// ticks are the current's, counted from 0 A, so they need not fall on the
// frequency's own steps; a mass is that of the change from the frequency
// reference (the base frequency, else the first point), and without either
// the mass axis has no numbers.
TEST(ReportDrawing, EachNumberIsTheValueAtItsTick) {
  struct Case {
    const char* name;
    long double imin, imax, currentDivisor;
    AxisScale frequency;
    long double frequencyDivisor, base;
    bool mass;
    long double first;  // the first point's frequency; 0: no points
    std::vector<std::string> right;  // the right-hand numbers from the bottom up
  };
  // The current's numbers from the bottom up: a tenth of the axis apart,
  // with that step's decimals.
  const std::vector<std::string> thirdUp{"-0.9", "-0.6", "-0.3", "0.0", "0.3", "0.6", "0.9", "1.2", "1.5", "1.8"};
  const std::vector<std::string> even{"-8", "-6", "-4", "-2", "0", "2", "4", "6", "8"};
  const Case cases[] = {
      {"the current's zero a third of the way up, the frequency itself", -1e-6L, 2e-6L, 1e-6L, Axis(0, 10e6L), 1e6L,
       0, false, 5e6L, {"0.33", "1.33", "2.33", "3.33", "4.33", "5.33", "6.33", "7.33", "8.33", "9.33"}},
      {"mass without a base frequency: from the first point", -1e-5L, 1e-5L, 1e-6L,
       Axis(5e6L - 113.2L, 5e6L + 113.2L), 1, 0, true, 5e6L,
       {"-1600", "-1200", "-800", "-400", "0", "400", "800", "1200", "1600"}},
      {"mass with a base frequency: from it, a third of the way up", -1e-6L, 2e-6L, 1e-6L, Axis(-113.2L, 113.2L), 1,
       5e6L, true, 5e6L + 30, {"-1867", "-1467", "-1067", "-667", "-267", "133", "533", "933", "1333", "1733"}},
      {"mass with neither", -1e-6L, 2e-6L, 1e-6L, Axis(0, 10e6L), 1e6L, 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    ReportFixture f;
    f.derived.currentAxis = Axis(c.imin, c.imax);
    f.derived.frequencyAxis = c.frequency;
    f.derived.baseFrequency = c.base;
    CrystalSettings crystal;
    crystal.showMass = c.mass;
    crystal.sensitivity = 5.66e6;  // 56.6 Hz is 1000 ng/cm2
    f.crystal = &crystal;
    if (c.first != 0) f.points.Append({1, 0.5L, 0, c.first});
    const long double reference = c.base != 0 ? c.base : c.first;
    const ReportGeometry g = ComputeReportGeometry(f.page, 300, 300, f.derived.potentialAxis, f.derived.currentAxis);
    const long double half = 0.5L * g.h;  // the curves' scale
    const AxisScale& e = f.derived.potentialAxis;
    const AxisScale& fa = c.frequency;
    std::vector<std::string> right, currents;
    for (const ReportNumber& n : ReportAxisNumbers(g, f.Input(), 36)) {
      // The value at the tick's position, and what a device unit of it is:
      // the tick lies up to 1.5 units off the tenth of the axis it stands
      // for (its own rounding and the zero line's), and its number may be
      // a unit off that.
      long double value = 0, unit = 0;
      const long double up = static_cast<long double>(g.bottom - n.position) / half;
      switch (n.axis) {
        case ReportNumber::Axis::Potential:
          value = e.min + (e.max - e.min) * (n.position - g.left) / g.w;
          unit = (e.max - e.min) / g.w;
          break;
        case ReportNumber::Axis::Current:
          currents.push_back(n.text);
          value = (c.imin + (c.imax - c.imin) * up) / c.currentDivisor;
          unit = (c.imax - c.imin) / half / c.currentDivisor;
          break;
        case ReportNumber::Axis::RightHand: {
          right.push_back(n.text);
          // A mass gain upward: the frequency's top end at the bottom.
          const long double change = c.mass ? fa.max + (fa.min - fa.max) * up : fa.min + (fa.max - fa.min) * up;
          value = c.mass ? -(change + c.base - reference) / 5.66e6L * 1e8L : change / c.frequencyDivisor;
          unit = (fa.max - fa.min) / half * (c.mass ? 1e8L / 5.66e6L : 1 / c.frequencyDivisor);
          break;
        }
      }
      EXPECT_NEAR(std::stod(n.text), static_cast<double>(value), 2.5 * static_cast<double>(unit))
          << c.name << ": " << n.text << " at " << n.position;
    }
    EXPECT_EQ(right, c.right) << c.name;
    EXPECT_EQ(currents, c.imax == 2e-6L ? thirdUp : even) << c.name;
  }
}

// A printer in colour draws the frequency in blue, a monochrome one in
// black (dashed): the page as pdftoppm shows it.
TEST(ReportDrawing, FrequencyBlueOnAColourPrinterAndBlackOnAMonochromeOne) {
  ReportFixture f;
  for (int k = 0; k <= 60; ++k) f.points.Append({1, 0.2L + 0.01L * k, 0, 5e6L + 80 - 2.0L * k});
  QTemporaryDir dir;
  for (QPrinter::ColorMode mode : {QPrinter::Color, QPrinter::GrayScale}) {
    const QString pdf = dir.filePath(mode == QPrinter::Color ? "colour.pdf" : "grey.pdf");
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      printer.setColorMode(mode);
      QPainter painter(&printer);
      DrawReport(painter, f.Input(), ReportInkOf(printer));
    }
    QProcess render;
    render.start("pdftoppm", {"-r", "50", "-png", "-singlefile", pdf, pdf + "-page"});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage page = QImage(pdf + "-page.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    int blue = 0, dark = 0;
    for (int y = page.height() / 2; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c(page.pixel(x, y));
        if (c.blue() > 150 && c.red() < 110 && c.green() < 110) ++blue;
        if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
      }
    if (mode == QPrinter::Color) {
      EXPECT_GT(blue, 20);
    } else {
      EXPECT_EQ(blue, 0);
      EXPECT_GT(dark, 20);
    }
  }
}

// The command line's PDF, written without the printing system, is the
// page the window prints to a PDF file: A4 at 72 dpi is 595 x 842 pixels,
// and every pixel as pdftoppm shows it is the same.
TEST(ReportPdf, TheFileIsThePageAColourPdfPrinterMakes) {
  ReportFixture f;
  for (int k = 0; k <= 60; ++k) f.points.Append({1, 0.2L + 0.01L * k, (k - 30) * 3e-7L, 5e6L + 80 - 2.0L * k});
  QTemporaryDir dir;
  const QString printed = dir.filePath("printed.pdf"), written = dir.filePath("written.pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setColorMode(QPrinter::Color);
    printer.setOutputFileName(printed);
    QPainter painter(&printer);
    DrawReport(painter, f.Input(), ReportInkOf(printer));
  }
  std::string reason;
  ASSERT_TRUE(WriteReportPdf(written.toStdString(), f.Input(), reason)) << reason;
  auto rendered = [](const QString& pdf) {
    QProcess render;
    render.start("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, pdf + "-page"});
    EXPECT_TRUE(render.waitForFinished(30000));
    return QImage(pdf + "-page.png").convertToFormat(QImage::Format_RGB32);
  };
  const QImage want = rendered(printed), got = rendered(written);
  ASSERT_FALSE(want.isNull());
  EXPECT_EQ(got.size(), QSize(595, 842));
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

// A file that cannot be opened or written whole is a failure with its
// reason, not a short report.
TEST(ReportPdf, AFileThatCannotBeWrittenSaysWhy) {
  ReportFixture f;
  for (int k = 0; k <= 2000; ++k) f.points.Append({1, 0.2L + 0.0003L * k, (k % 7) * 1e-6L, 5e6L + k % 11});
  QTemporaryDir dir;
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{dir.filePath("no/such/folder/r.pdf").toStdString(), "No such file or directory"},
               {"/dev/full", "No space left on device"}};
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(WriteReportPdf(c.path, f.Input(), reason)) << c.path;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
  }
}

TEST(ReportDrawing, NoCurveForOnePointOrAFlatAxis) {
  ReportFixture f;
  f.points.Append({1, 0.5L, 0, 5e6L});
  auto one = f.Record();
  for (const Drawn& d : one->Lines()) EXPECT_FALSE(d.clipped);
  // A potential axis of no extent has no scale: the page still prints.
  f.points.Append({1, 0.6L, 0, 5e6L});
  f.derived.potentialAxis = Axis(0.5L, 0.5L);
  auto flat = f.Record();
  EXPECT_FALSE(flat->Texts().empty());
  for (const Drawn& d : flat->Lines()) EXPECT_FALSE(d.clipped);
}

TEST(ReportDrawing, LongLinesAreCutAtTheTextBlockEdge) {
  ReportFixture f;
  f.params.description.set(std::string(300, 'W'));
  QImage image(2480, 3508, QImage::Format_RGB32);
  image.setDotsPerMeterX(11811);  // 300 dpi
  image.setDotsPerMeterY(11811);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawReport(painter, f.Input());
  painter.end();
  ASSERT_EQ(image.logicalDpiY(), 300);
  auto dark = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  };
  // The description line (second of the block) reaches the edge at 2048
  // and nothing of it beyond.
  QFontMetrics fm(DeviceFontOfLogFont(f.page.reportFont, 36), &image);
  const int lineTop = 519 + fm.height(), lineBottom = 519 + 2 * fm.height();
  EXPECT_TRUE(dark(1990, 2048, lineTop, lineBottom));
  EXPECT_FALSE(dark(2048, 2120, lineTop, lineBottom));
  // The frame edges lie on their device coordinates.
  EXPECT_TRUE(dark(236, 237, 1000, 1001));
  EXPECT_TRUE(dark(2126, 2127, 1000, 1001));
  EXPECT_FALSE(dark(240, 250, 1000, 1001));
}

}  // namespace
}  // namespace kavro
