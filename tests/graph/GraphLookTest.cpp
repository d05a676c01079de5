// SPDX-License-Identifier: GPL-3.0-or-later
// What the view settings add to the picture: numbers at the grid lines
// with the unit once per axis, cycle colours and the legend; and that
// without them the picture is the one the graph always drew.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QFile>
#include <QPalette>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <set>

#include "resources/StatusField.h"

#include "GraphFixture.h"

namespace kavro {
namespace {

using test::Axis;
using test::GraphFixture;

// A fixture whose graph reads view settings.
struct LookFixture : GraphFixture {
  ViewSettings view;
  test::RecordingHost host2;
  Graph looked{GraphSources{&points, &derived, &parameters, &display, &latestFrequency,
                            &timePerPoint, &crystal, &view},
               host2};
  LookFixture() { looked.OnSize(1000 + 170, 1000 + 95); }
  QRgb Pixel(int x, int y) const { return looked.image().pixel(x, y); }
};

QStringList Texts(const Graph& g, TickAxis axis) {
  QStringList out;
  for (const TickLabel& t : g.TickLabels())
    if (t.axis == axis) out << t.text;
  return out;
}

TEST(GraphLook, NumbersAtEveryGridLineAndTheUnitOncePerAxis) {
  struct Case {
    const char* name;
    AxisScale potential, current, frequency;
    int partitions;
    bool mass;
    QStringList e, i, right;
    std::array<QString, 3> titles;
    bool massUpward = true;
    long double base = 10e6L;
    const char* reference = "";
  };
  const Case cases[] = {
      {"symmetric, anchored at 0 V and 0 A",
       Axis(-0.5L, 0.5L, "V", 3), Axis(-1e-3L, 1e-3L, "mA", 3, 1e-3L), Axis(-100, 100, "Hz", 1), 10, false,
       {"-0.5", "-0.4", "-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4", "0.5"},
       // Rows from the top: the high end first.
       {"1.0", "0.8", "0.6", "0.4", "0.2", "0.0", "-0.2", "-0.4", "-0.6", "-0.8", "-1.0"},
       {"100", "80", "60", "40", "20", "0", "-20", "-40", "-60", "-80", "-100"},
       {"E / V", "I / mA", "\u0394f / Hz"}},
      {"no zero inside: the grid from the left and top edges; millivolts; microamperes; megahertz",
       Axis(0.2L, 0.8L, "mV", 0, 1e-3L), Axis(-4e-6L, -2e-6L, "uA", 2, 1e-6L), Axis(0, 10e6L, "MHz", 0, 1e6L), 4, false,
       {"200", "350", "500", "650", "800"},
       {"-2.0", "-2.5", "-3.0", "-3.5", "-4.0"},
       {"10.0", "7.5", "5.0", "2.5", "0.0"},
       {"E / mV", "I / \u00b5A", "\u0394f / MHz"}},
      {"no base frequency: the numbers are the frequency itself; a named reference electrode",
       Axis(0.2L, 0.8L, "mV", 0, 1e-3L), Axis(-4e-6L, -2e-6L, "uA", 2, 1e-6L), Axis(0, 10e6L, "MHz", 0, 1e6L), 4, false,
       {"200", "350", "500", "650", "800"},
       {"-2.0", "-2.5", "-3.0", "-3.5", "-4.0"},
       {"10.0", "7.5", "5.0", "2.5", "0.0"},
       {"E / mV vs Ag/AgCl", "I / \u00b5A", "f / MHz"}, true, 0, "Ag/AgCl"},
      {"mass drawn downward: a falling frequency is a growing mass, lower down",
       Axis(-0.5L, 0.5L, "V", 3), Axis(-1e-3L, 1e-3L, "mA", 3, 1e-3L), Axis(-56.6L, 56.6L, "Hz", 1), 2, true,
       {"-0.5", "0.0", "0.5"}, {"1", "0", "-1"}, {"-1000", "0", "1000"},
       {"E / V", "I / mA", "\u0394m / ng cm\u207b\u00b2"}, false},
      {"mass drawn upward: the gain at the top",
       Axis(-0.5L, 0.5L, "V", 3), Axis(-1e-3L, 1e-3L, "mA", 3, 1e-3L), Axis(-56.6L, 56.6L, "Hz", 1), 2, true,
       {"-0.5", "0.0", "0.5"}, {"1", "0", "-1"}, {"1000", "0", "-1000"},
       {"E / V", "I / mA", "\u0394m / ng cm\u207b\u00b2"}, true},
      {"mass upward on a frequency axis of -113.2 .. 0 Hz: numbers on the rows of 0 A",
       Axis(-0.5L, 0.5L, "V", 3), Axis(-1e-3L, 1e-3L, "mA", 3, 1e-3L), Axis(-113.2L, 0, "Hz", 1), 2, true,
       {"-0.5", "0.0", "0.5"}, {"1", "0", "-1"}, {"2000", "1000", "0"},
       {"E / V", "I / mA", "\u0394m / ng cm\u207b\u00b2"}, true},
      {"the current's zero a third of the way up: the frequency's number at each shared row is its "
       "value there, with the digits it needs",
       Axis(-0.5L, 0.5L, "V", 3), Axis(-1e-6L, 2e-6L, "uA", 2, 1e-6L), Axis(0, 10e6L, "MHz", 0, 1e6L), 10, false,
       {"-0.5", "-0.4", "-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4", "0.5"},
       {"2.0", "1.8", "1.5", "1.2", "0.9", "0.6", "0.3", "0.0", "-0.3", "-0.6", "-0.9", "-1.0"},
       {"10.00", "9.33", "8.33", "7.33", "6.33", "5.33", "4.33", "3.33", "2.33", "1.33", "0.33", "0.00"},
       {"E / V", "I / \u00b5A", "f / MHz"}, true, 0},
  };
  for (const Case& c : cases) {
    LookFixture f;
    f.derived.potentialAxis = c.potential;
    f.derived.currentAxis = c.current;
    f.derived.frequencyAxis = c.frequency;
    f.display.graphSettings.partitionCount = static_cast<int16_t>(c.partitions);
    f.crystal.showMass = c.mass;
    f.crystal.massUpward = c.massUpward;
    f.crystal.referenceElectrode = c.reference;
    f.derived.baseFrequency = c.base;
    f.crystal.sensitivity = 5.66e6;  // 56.6 Hz per ug/cm2: 56.6 Hz is 1000 ng/cm2
    f.looked.Paint();
    EXPECT_EQ(Texts(f.looked, TickAxis::Potential), c.e) << c.name;
    EXPECT_EQ(Texts(f.looked, TickAxis::Current), c.i) << c.name;
    EXPECT_EQ(Texts(f.looked, TickAxis::RightHand), c.right) << c.name;
    EXPECT_EQ(f.looked.AxisTitles(), c.titles) << c.name;
    // The legend names the right-hand curve as its title does.
    ASSERT_FALSE(f.looked.Legend().empty()) << c.name;
    EXPECT_EQ(f.looked.Legend().back().text, c.titles[2].section(QLatin1Char(' '), 0, 0)) << c.name;
    // No number covers another, at the bottom corners neither.
    const std::vector<TickLabel>& ticks = f.looked.TickLabels();
    for (std::size_t k = 0; k < ticks.size(); ++k)
      for (std::size_t j = k + 1; j < ticks.size(); ++j)
        EXPECT_FALSE(ticks[k].cell.intersects(ticks[j].cell))
            << c.name << ": " << ticks[k].text.toStdString() << " and " << ticks[j].text.toStdString();
    // Each number stands where the transform puts its value (a pixel of
    // rounding either way).
    const PlotTransform t = f.looked.Transform();
    // A mass stands where the trace draws its frequency change
    // (-m Cf, in Hz for ng/cm2 at 56.6 Hz per 1000).
    for (const TickLabel& tick : f.looked.TickLabels()) {
      const long double value =
          tick.text.toDouble() * (tick.axis == TickAxis::Potential ? c.potential.divisor
                                  : tick.axis == TickAxis::Current ? c.current.divisor
                                  : c.mass                         ? -56.6L / 1000
                                                                   : c.frequency.divisor);
      const int at = tick.axis == TickAxis::Potential ? t.X(value)
                     : tick.axis == TickAxis::Current ? t.CurrentY(value)
                                                      : t.FrequencyY(value);
      EXPECT_NEAR(at, tick.position, 1) << c.name << " " << tick.text.toStdString();
    }
  }
}

// Masses are taken from the frequency reference the analyses use: the base
// frequency when one is set, else the first point; without either there is
// nothing to take them from and the mass axis has no numbers. The trace is
// still drawn at F - F0, so with no base frequency a frequency axis of the
// frequency itself holds the crystal at 5 MHz.
TEST(GraphLook, MassesAreTakenFromTheFrequencyReference) {
  struct Case {
    const char* name;
    long double base;
    AxisScale frequency;
    long double first;  // the first point's frequency; 0: no points
    QStringList right;
    std::array<QString, 2> ends;  // top and bottom, without numbers at the grid lines
  };
  const Case cases[] = {
      {"no base frequency: from the first point", 0, Axis(5e6L - 113.2L, 5e6L + 113.2L, "Hz", 1), 5e6L,
       {"2000", "0", "-2000"}, {"2000.0 ng/cm2", "-2000.0 ng/cm2"}},
      {"a base frequency: from it, not from the first point", 5e6L, Axis(-113.2L, 113.2L, "Hz", 1), 5e6L + 30,
       {"2000", "0", "-2000"}, {"2000.0 ng/cm2", "-2000.0 ng/cm2"}},
      {"neither: no numbers", 0, Axis(0, 10e6L, "MHz", 0, 1e6L), 0, {}, {"", ""}},
  };
  for (const Case& c : cases) {
    LookFixture f;
    f.derived.frequencyAxis = c.frequency;
    f.derived.baseFrequency = c.base;
    f.display.graphSettings.partitionCount = 2;
    f.crystal.showMass = true;
    f.crystal.sensitivity = 5.66e6;  // 56.6 Hz is 1000 ng/cm2
    const long double reference = c.base != 0 ? c.base : c.first;
    if (c.first != 0) {
      f.points.Append({1, -0.2L, 0, c.first});
      f.points.Append({1, 0.2L, 0.5e-3L, reference - 56.6L});
    }
    f.looked.Paint();
    EXPECT_EQ(Texts(f.looked, TickAxis::RightHand), c.right) << c.name;
    EXPECT_EQ(f.looked.AxisTitles()[2], QStringLiteral("\u0394m / ng cm\u207b\u00b2")) << c.name;
    if (c.first != 0) {
      // The cursor's read-out of the point 56.6 Hz below the reference.
      const PlotTransform t = f.looked.Transform();
      f.looked.OnLeftButtonDown(t.X(0.2L), t.CurrentY(0.5e-3L), false);
      EXPECT_EQ(f.host2.status[Id(StatusField::Frequency)], QStringLiteral("1000.0 ng/cm2")) << c.name;
    }
    f.view.numbersAtGridLines = false;
    f.looked.Paint();
    EXPECT_EQ(f.looked.AxisLabel(4).trimmed(), c.ends[0]) << c.name;
    EXPECT_EQ(f.looked.AxisLabel(5).trimmed(), c.ends[1]) << c.name;
  }
  // During a run without a base frequency the numbers come with its first
  // point.
  LookFixture f;
  f.derived.frequencyAxis = cases[0].frequency;
  f.derived.baseFrequency = 0;
  f.display.graphSettings.partitionCount = 2;
  f.crystal.showMass = true;
  f.crystal.sensitivity = 5.66e6;
  f.looked.BeginLiveTrace();
  EXPECT_TRUE(Texts(f.looked, TickAxis::RightHand).isEmpty());
  f.points.Append({1, -0.2L, 0, 5e6L});
  f.points.Append({1, 0.2L, 0.5e-3L, 5e6L - 56.6L});
  EXPECT_FALSE(f.looked.DrawNewPoints().isEmpty());
  EXPECT_EQ(Texts(f.looked, TickAxis::RightHand), cases[0].right);
  EXPECT_EQ(f.looked.LivePointsDrawn(), 2u);
}

TEST(GraphLook, WithoutNumbersAndLegendThePictureIsTheOneItAlwaysWas) {
  LookFixture f;
  f.view.numbersAtGridLines = false;
  f.view.legend = false;
  for (int k = 0; k <= 200; ++k) f.Add(-0.4L + 0.004L * k, 1e-4L * (k % 7), 3.0L * k - 300);
  f.graph.Paint();   // no view settings at all
  f.looked.Paint();  // view settings, all additions off
  EXPECT_EQ(f.looked.image(), f.graph.image());
  // One cycle keeps the trace colour and the blue frequency line even with
  // cycle colours on.
  EXPECT_FALSE(f.looked.CycleColoured());
  // The old end labels are drawn, and no numbers.
  EXPECT_TRUE(f.looked.TickLabels().empty());
  EXPECT_EQ(f.looked.AxisLabel(1).trimmed(), f.graph.AxisLabel(1).trimmed());
}

TEST(GraphLook, CyclesInPaletteColoursFrequencyDashedAndALegendThatCanBeHidden) {
  LookFixture f;
  f.view.numbersAtGridLines = false;
  // Two cycles of a flat current at 0.5 mA and a flat frequency change of
  // 50 Hz; the second cycle a little lower.
  for (int cycle = 1; cycle <= 2; ++cycle)
    for (int k = 0; k <= 100; ++k)
      f.Add(-0.3L + 0.005L * k, (cycle == 1 ? 0.5e-3L : 0.4e-3L), cycle == 1 ? 20 : 10,
            static_cast<uint8_t>(cycle));
  f.looked.Paint();
  ASSERT_TRUE(f.looked.CycleColoured());
  const PlotTransform t = f.looked.Transform();
  const int x = t.X(0);
  EXPECT_EQ(f.Pixel(x, t.CurrentY(0.5e-3L)), SeriesColour(0));
  EXPECT_EQ(f.Pixel(x, t.CurrentY(0.4e-3L)), SeriesColour(1));
  // The frequency line of cycle 1: 6 pixels drawn, 4 left, along its run.
  const int y = t.FrequencyY(20);
  int drawn = 0, gaps = 0;
  for (int c = t.X(-0.2L); c < t.X(0.2L); ++c) (f.Pixel(c, y) == SeriesColour(0) ? drawn : gaps) += 1;
  EXPECT_NEAR(double(drawn) / (drawn + gaps), 0.6, 0.02);

  const std::vector<LegendEntry> expected = {{"Cycle 1", SeriesColour(0), true},
                                             {"Cycle 2", SeriesColour(1), true},
                                             {"I solid, \u0394f dashed", qRgb(0, 0, 0), false}};
  EXPECT_EQ(f.looked.Legend(), expected);
  // The legend box stands at the top right inside the plot, where the
  // traces do not reach: hidden, that corner is the plain grid again.
  f.graph.Paint();
  const QRect corner(t.rect.right - 150, t.rect.top, 150, 60);
  EXPECT_NE(f.looked.image().copy(corner), f.graph.image().copy(corner));
  f.view.legend = false;
  f.looked.Paint();
  EXPECT_TRUE(f.looked.Legend().empty());
  EXPECT_EQ(f.looked.image().copy(corner), f.graph.image().copy(corner));

  // Without cycle colours both cycles take the trace colour again.
  f.view.cycleColours = false;
  f.looked.Paint();
  EXPECT_EQ(f.Pixel(x, t.CurrentY(0.4e-3L)), ColourOf(f.display.graphSettings.traceColour).rgb());
}

TEST(GraphLook, OverlaysInTheirOwnColoursNamedInTheLegendAndPickedWithTheirName) {
  LookFixture f;
  f.view.numbersAtGridLines = false;
  std::vector<Overlay> overlays(2);
  const std::string name = "a.kvr";
  test::RecordingHost host;
  Graph g(GraphSources{&f.points, &f.derived, &f.parameters, &f.display, &f.latestFrequency,
                       &f.timePerPoint, &f.crystal, &f.view, &overlays, &name},
          host);
  g.OnSize(1000 + 170, 1000 + 95);
  // The measurement at 0.15 mA and 30 Hz above its base frequency; the
  // overlays at 0.4 and 0.6 mA, b.kvr 20 Hz above its own base frequency,
  // c.kvr (no base frequency) 10 Hz above its first point.
  for (int k = 0; k <= 100; ++k) f.Add(-0.3L + 0.005L * k, 0.15e-3L, 30);
  overlays[0].name = "b.kvr";
  overlays[0].baseFrequency = 6e6L;
  overlays[1].name = "c.kvr";
  for (int k = 0; k <= 100; ++k) {
    overlays[0].points.Append(MeasurePoint{1, -0.3L + 0.005L * k, 0.4e-3L, 6e6L + 20});
    overlays[1].points.Append(MeasurePoint{1, -0.3L + 0.005L * k, 0.6e-3L, k ? 7e6L + 10 : 7e6L});
  }
  g.Paint();
  const PlotTransform t = g.Transform();
  const int x = t.X(0);
  EXPECT_EQ(g.image().pixel(x, t.CurrentY(0.15e-3L)), FileColour(0));
  EXPECT_EQ(g.image().pixel(x, t.CurrentY(0.4e-3L)), FileColour(1));
  EXPECT_EQ(g.image().pixel(x, t.CurrentY(0.6e-3L)), FileColour(2));
  EXPECT_NE(FileColour(1), FileColour(2));
  auto onRow = [&](long double change) {
    std::set<QRgb> colours;
    for (int c = t.X(-0.2L); c < t.X(0.2L); ++c) colours.insert(g.image().pixel(c, t.FrequencyY(change)));
    return colours;
  };
  EXPECT_TRUE(onRow(30).count(FileColour(0)));
  EXPECT_TRUE(onRow(20).count(FileColour(1)));
  EXPECT_TRUE(onRow(10).count(FileColour(2)));
  const std::vector<LegendEntry> expected = {{"a.kvr", FileColour(0), true},
                                             {"b.kvr", FileColour(1), true},
                                             {"c.kvr", FileColour(2), true},
                                             {"I solid, \u0394f dashed", qRgb(0, 0, 0), false}};
  EXPECT_EQ(g.Legend(), expected);

  // A click on the second overlay reads its point with its name; the
  // cursor stays off. A click on the measurement puts the cursor there.
  g.OnLeftButtonDown(x, t.CurrentY(0.6e-3L), false);
  EXPECT_FALSE(g.cursor().cursorShown);
  const QString picked = host.status[Id(StatusField::Analysis)];
  EXPECT_TRUE(picked.startsWith("c.kvr: point 61, ")) << picked.toStdString();  // index 60, from 1
  EXPECT_TRUE(picked.contains(", 10.0")) << picked.toStdString();
  g.OnLeftButtonDown(x, t.CurrentY(0.15e-3L), false);
  EXPECT_TRUE(g.cursor().cursorShown);
  EXPECT_EQ(host.status[Id(StatusField::Point)], "61");

  // Fit takes the overlays' points in.
  ASSERT_TRUE(g.FitToData());
  EXPECT_GT(g.ShownAxes().imax, 0.6e-3L);
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Every element of an SVG text that parses, by name, with its attributes
// and the text it holds.
struct SvgElement {
  QString name;
  QXmlStreamAttributes attributes;
  QString text;
};
std::vector<SvgElement> ReadSvg(const QByteArray& bytes, QString& error) {
  std::vector<SvgElement> out;
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) out.push_back({reader.name().toString(), reader.attributes(), {}});
    if (reader.isCharacters() && !out.empty()) out.back().text += reader.text().toString();
  }
  if (reader.hasError()) error = reader.errorString();
  return out;
}

TEST(GraphLook, ExportedImagesHoldTheShownViewAsPngAt300DpiAndAsSvgPaths) {
  LookFixture f;
  for (int cycle = 1; cycle <= 2; ++cycle)
    for (int k = 0; k <= 100; ++k)
      f.Add(-0.3L + 0.005L * k, 0.5e-3L * std::sin(k / 10.0) / cycle, 20.0L * cycle, static_cast<uint8_t>(cycle));
  f.looked.Paint();
  ASSERT_TRUE(f.looked.ZoomAbout(600, 500, 0.5L, 0.5L));
  f.looked.Paint();
  QTemporaryDir dir;
  std::string reason;

  // At the screen's resolution: the shown picture, less the toolbar row.
  const std::string screen = dir.filePath("g.png").toStdString();
  ASSERT_TRUE(f.looked.ExportImage(screen, ImageKind::Png, reason)) << reason;
  const QImage shown = f.looked.image();
  const QImage png = QImage(QString::fromStdString(screen)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(png.size(), shown.size());
  EXPECT_EQ(png.copy(0, 50, png.width(), png.height() - 50), shown.copy(0, 50, shown.width(), shown.height() - 50));
  // At 300 dpi: 300/96 device pixels per client pixel, and says so.
  const std::string fine = dir.filePath("g300.png").toStdString();
  ASSERT_TRUE(f.looked.ExportImage(fine, ImageKind::Png300, reason)) << reason;
  const QImage big(QString::fromStdString(fine));
  EXPECT_EQ(big.width(), int(std::ceil(shown.width() * 300.0 / 96)));
  EXPECT_NEAR(big.dotsPerMeterX(), 300 / 0.0254, 1);

  // SVG: it parses; each cycle's traces are polylines in its colour, the
  // frequency's dashed; the numbers, titles and legend are texts.
  const std::string svgPath = dir.filePath("g.svg").toStdString();
  ASSERT_TRUE(f.looked.ExportImage(svgPath, ImageKind::Svg, reason)) << reason;
  QFile file(QString::fromStdString(svgPath));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QString error;
  const std::vector<SvgElement> elements = ReadSvg(bytes, error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(QSvgRenderer(bytes).isValid());
  // QSvgGenerator puts a pen's colour on the group around its lines.
  std::map<QString, int> solid, dashed;
  QString stroke;
  bool dash = false;
  QStringList texts;
  for (const SvgElement& e : elements) {
    if (e.name == "g") {
      stroke = e.attributes.value("stroke").toString();
      dash = e.attributes.hasAttribute("stroke-dasharray");
    }
    if (e.name == "polyline" && e.attributes.value("points").count(' ') > 50) (dash ? dashed : solid)[stroke] += 1;
    if (e.name == "text") texts << e.text.trimmed();
  }
  for (int cycle = 0; cycle < 2; ++cycle) {
    const QString colour = QColor(SeriesColour(cycle)).name();
    EXPECT_GE(solid[colour], 1) << colour.toStdString();
    EXPECT_GE(dashed[colour], 1) << colour.toStdString();
  }
  // (A character of another font, as the Δ may be, is a text of its own.)
  const QString joined = texts.join(QString());
  for (const char* text : {"E / V", "I / \u00b5A", "\u0394f / Hz", "Cycle 1", "Cycle 2"})
    EXPECT_TRUE(joined.contains(QString::fromUtf8(text))) << text << ": " << texts.join('|').toStdString();
  for (const TickLabel& tick : f.looked.TickLabels()) EXPECT_TRUE(texts.contains(tick.text)) << tick.text.toStdString();

  EXPECT_FALSE(f.looked.ExportImage(dir.filePath("none/g.svg").toStdString(), ImageKind::Svg, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ImageKindOf("a.SVG", ImageKind::Png), ImageKind::Svg);
  EXPECT_EQ(ImageKindOf("a.png", ImageKind::Png300), ImageKind::Png300);
  EXPECT_EQ(ImageKindOf("a.jpg", ImageKind::Png), std::nullopt);
}

}  // namespace
}  // namespace kavro
