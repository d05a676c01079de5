// SPDX-License-Identifier: GPL-3.0-or-later
// What a user waits for in the graph, against budgets:
//   full repaint (frame, grid, labels, both traces of a full measurement of
//   32766 points of a multi-cycle voltammogram) into 1280 x 800: within
//   one frame of 16 ms;
//   live trace: the points appended in frame-rate batches, the GUI
//   thread's drawing and blitting: at most 2 us per point;
//   zoom and pan with 8 overlays (9 files of 32766 points, numbers at the
//   grid lines, legend): one frame, and no slower than QCustomPlot drawing
//   the same 18 curves.
// Where Debian's QCustomPlot is installed, its replot of the same curve at
// the same size (QCPCurve, pen width 1, no antialiasing) is measured in the
// same run for reference.
//
// Built with -DKAVRO_BENCH=ON; bench/graph_bench.sh builds and runs it and
// prints the figures against the budgets.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMap>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "graph/Graph.h"
#include "views/GraphView.h"
#include "graph/GraphFixture.h"  // tests/graph: the axis helper

#ifdef KAVRO_HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

namespace kavro {
namespace {

constexpr int kPoints = PointCollection::kMaxPoints;
constexpr int kWidth = 1280, kHeight = 800;

class NoHost : public GraphHost {
 public:
  void SetStatus(int, const QString&) override {}
  void PerformCommand(Command) override {}
};

AxisScale Axis(long double min, long double max) { return test::Axis(min, max, ""); }

// Five cycles between -0.5 and 0.5 V at 0.31 mV per point: a redox wave on
// a capacitive background, and a frequency change drifting with the charge.
struct Voltammogram {
  PointCollection points;
  DerivedQuantities derived;
  MethodParameters parameters = MethodParameters::Defaults();
  DisplaySettings display = DisplaySettings::Defaults();
  long double latestFrequency = 0, timePerPoint = 0;
  std::vector<double> e, i, f;

  Voltammogram() {
    derived.potentialAxis = Axis(-0.6L, 0.6L);
    derived.currentAxis = Axis(-1e-3L, 1e-3L);
    derived.frequencyAxis = Axis(-200, 200);
    derived.baseFrequency = 5e6L;
    derived.potentialAxisTexts[0].set("-600");
    derived.potentialAxisTexts[1].set("600 mV");
    parameters.currentMinText.set("-1 mA");
    parameters.currentMaxText.set("1 mA");
    parameters.frequencyMinText.set("-200 Hz");
    parameters.frequencyMaxText.set("200 Hz");
    const int perCycle = kPoints / 5;
    for (int k = 0; k < kPoints; ++k) {
      double phase = static_cast<double>(k % perCycle) / perCycle;  // 0..1 per cycle
      bool forward = phase < 0.5;
      double potential = forward ? -0.5 + 2 * phase : 1.5 - 2 * phase;
      double wave = std::exp(-std::pow((potential - (forward ? 0.1 : 0.05)) / 0.06, 2));
      double current = (forward ? 1 : -1) * (0.1e-3 + 0.6e-3 * wave) + 0.2e-3 * potential;
      double fdiff = -150 * phase + 20 * std::sin(k / 300.0);
      points.Append(MeasurePoint{static_cast<uint8_t>(1 + k / perCycle), potential, current,
                                 5e6 + fdiff});
      e.push_back(potential);
      i.push_back(current);
      f.push_back(fdiff);
    }
  }
  GraphSources Sources() {
    return {&points, &derived, &parameters, &display, &latestFrequency, &timePerPoint};
  }
};

Voltammogram& Data() {
  static Voltammogram v;
  return v;
}

void BM_GraphFullRepaint(benchmark::State& state) {
  Voltammogram& v = Data();
  NoHost host;
  Graph graph(v.Sources(), host);
  graph.OnSize(kWidth, kHeight);
  for (auto _ : state) {
    graph.Paint();
    benchmark::DoNotOptimize(graph.image().constBits());
  }
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_GraphFullRepaint)->Unit(benchmark::kMillisecond);

// The frame alone (no points): what the repaint costs before any trace.
void BM_GraphFrameOnly(benchmark::State& state) {
  Voltammogram& v = Data();
  PointCollection none;
  GraphSources s = v.Sources();
  s.points = &none;
  NoHost host;
  Graph graph(s, host);
  graph.OnSize(kWidth, kHeight);
  for (auto _ : state) {
    graph.Paint();
    benchmark::DoNotOptimize(graph.image().constBits());
  }
}
BENCHMARK(BM_GraphFrameOnly)->Unit(benchmark::kMillisecond);

#ifdef KAVRO_HAVE_QCUSTOMPLOT
// QCustomPlot with its default axes and grid, replotted into its paint
// buffer at 1280 x 800 (no widget refresh): one curve, or both traces on
// the two vertical axes as the graph draws them.
void BM_QCustomPlotCurve(benchmark::State& state) {
  const bool bothTraces = state.range(0) == 2;
  Voltammogram& v = Data();
  QCustomPlot plot;
  plot.resize(kWidth, kHeight);
  plot.setNotAntialiasedElements(QCP::aeAll);
  plot.setPlottingHints(QCP::phNone);
  auto addCurve = [&](QCPAxis* valueAxis, const std::vector<double>& y, QColor colour) {
    auto* curve = new QCPCurve(plot.xAxis, valueAxis);
    QVector<double> t(kPoints), x(v.e.begin(), v.e.end()), yy(y.begin(), y.end());
    for (int k = 0; k < kPoints; ++k) t[k] = k;
    curve->setData(t, x, yy, true);
    curve->setPen(QPen(colour, 1));
    curve->setAntialiased(false);
  };
  addCurve(plot.yAxis, v.i, Qt::red);
  plot.xAxis->setRange(-0.6, 0.6);
  plot.yAxis->setRange(-1e-3, 1e-3);
  if (bothTraces) {
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setRange(-200, 200);
    addCurve(plot.yAxis2, v.f, Qt::blue);
  }
  plot.replot(QCustomPlot::rpQueuedRefresh);  // lays out once
  for (auto _ : state) {
    plot.replot(QCustomPlot::rpQueuedRefresh);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_QCustomPlotCurve)->Arg(1)->Arg(2)->ArgName("curves")->Unit(benchmark::kMillisecond);
#endif

// Zoom and pan: the redraw after one notch of the wheel or one step of a
// drag, with the numbers at the grid lines, the legend and 8 overlays (each
// a copy of the measurement shifted in current and frequency), 9 files of
// 32766 points at 1280 x 800. Arg 0: zoom in and out by a notch about the
// middle; arg 1: pan 5 pixels back and forth.
struct ComparedFiles {
  std::vector<Overlay> overlays;
  ViewSettings view;
  std::string name = "measurement.kvr";
  ComparedFiles() {
    const Voltammogram& v = Data();
    for (int j = 1; j <= 8; ++j) {
      Overlay o;
      o.name = "run" + std::to_string(j) + ".kvr";
      o.baseFrequency = 5e6L;
      for (int k = 0; k < kPoints; ++k) {
        MeasurePoint p = v.points[k];
        p.current += 0.05e-3L * j;
        p.frequency += 5.0L * j;
        o.points.Append(p);
      }
      overlays.push_back(std::move(o));
    }
  }
};

ComparedFiles& Compared() {
  static ComparedFiles c;
  return c;
}

void BM_GraphZoomPanWithOverlays(benchmark::State& state) {
  const bool zoom = state.range(0) == 0;
  Voltammogram& v = Data();
  ComparedFiles& c = Compared();
  GraphSources s = v.Sources();
  s.view = &c.view;
  s.overlays = &c.overlays;
  s.measurementName = &c.name;
  NoHost host;
  Graph graph(s, host);
  graph.OnSize(kWidth, kHeight);
  graph.Paint();
  int k = 0;
  for (auto _ : state) {
    const bool back = k++ % 2;
    if (zoom) {
      const long double factor = back ? 1 / GraphView::kWheelFactor : GraphView::kWheelFactor;
      graph.ZoomAbout(kWidth / 2, kHeight / 2, factor, factor);
    } else {
      graph.Pan(back ? -5 : 5, back ? -3 : 3);
    }
    graph.Paint();
    benchmark::DoNotOptimize(graph.image().constBits());
  }
  state.counters["points"] = 9.0 * kPoints;
}
BENCHMARK(BM_GraphZoomPanWithOverlays)->Arg(0)->Arg(1)->ArgName("pan")->Unit(benchmark::kMillisecond);

#ifdef KAVRO_HAVE_QCUSTOMPLOT
// The same 9 files in QCustomPlot: current and frequency of each a QCPCurve
// (18 curves, pen width 1, no antialiasing) on the two vertical axes, with a
// legend; the axes' ranges scaled or moved as the graph's are, then a
// replot into its buffer.
void BM_QCustomPlotZoomPanWithOverlays(benchmark::State& state) {
  const bool zoom = state.range(0) == 0;
  Voltammogram& v = Data();
  ComparedFiles& c = Compared();
  QCustomPlot plot;
  plot.resize(kWidth, kHeight);
  plot.setNotAntialiasedElements(QCP::aeAll);
  plot.setPlottingHints(QCP::phNone);
  plot.yAxis2->setVisible(true);
  plot.legend->setVisible(true);
  QVector<double> t(kPoints);
  for (int k = 0; k < kPoints; ++k) t[k] = k;
  auto addFile = [&](const PointCollection& points, QColor colour) {
    QVector<double> x(kPoints), i(kPoints), f(kPoints);
    for (int k = 0; k < kPoints; ++k) {
      x[k] = static_cast<double>(points[k].potential);
      i[k] = static_cast<double>(points[k].current);
      f[k] = static_cast<double>(points[k].frequency - 5e6L);
    }
    auto* current = new QCPCurve(plot.xAxis, plot.yAxis);
    current->setData(t, x, i, true);
    current->setPen(QPen(colour, 1));
    auto* frequency = new QCPCurve(plot.xAxis, plot.yAxis2);
    frequency->setData(t, x, f, true);
    frequency->setPen(QPen(colour, 1, Qt::DashLine));
  };
  addFile(v.points, Qt::black);
  for (std::size_t j = 0; j < c.overlays.size(); ++j) addFile(c.overlays[j].points, QColor(FileColour(j + 1)));
  plot.xAxis->setRange(-0.6, 0.6);
  plot.yAxis->setRange(-1e-3, 1e-3);
  plot.yAxis2->setRange(-200, 200);
  plot.replot(QCustomPlot::rpQueuedRefresh);
  int k = 0;
  for (auto _ : state) {
    const bool back = k++ % 2;
    if (zoom) {
      const double factor = back ? 1 / 0.8 : 0.8;
      for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) axis->scaleRange(factor);
    } else {
      plot.xAxis->moveRange((back ? 5.0 : -5.0) / kWidth * plot.xAxis->range().size());
      plot.yAxis->moveRange((back ? -3.0 : 3.0) / kHeight * plot.yAxis->range().size());
      plot.yAxis2->moveRange((back ? -3.0 : 3.0) / kHeight * plot.yAxis2->range().size());
    }
    plot.replot(QCustomPlot::rpQueuedRefresh);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = 9.0 * kPoints;
}
BENCHMARK(BM_QCustomPlotZoomPanWithOverlays)->Arg(0)->Arg(1)->ArgName("pan")->Unit(benchmark::kMillisecond);
#endif

// Points per frame: 4 at 100 points a second (1 mV steps at 0.1 V/s), 40
// at 1000 points a second, drawn at 25 frames a second. Only the GUI
// thread's work is timed: drawing the new segments and blitting them.
void BM_LiveTrace(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  Voltammogram& v = Data();
  PointCollection live;
  Voltammogram& sources = v;
  GraphSources s = sources.Sources();
  s.points = &live;
  NoHost host;
  GraphView view(s, host);
  view.resize(kWidth, kHeight);
  view.show();
  QCoreApplication::processEvents();
  double guiSeconds = 0;
  long long drawn = 0;
  for (auto _ : state) {
    live.Clear();
    view.BeginLiveTrace();
    QCoreApplication::processEvents();
    for (int k = 0; k < kPoints; k += batch) {
      for (int j = k; j < std::min(k + batch, kPoints); ++j) live.Append(v.points[j]);
      auto t0 = std::chrono::steady_clock::now();
      view.DrawLiveFrame();
      QCoreApplication::processEvents();  // the paint event blits the changed rectangle
      guiSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    drawn += kPoints;
  }
  state.counters["us_per_point"] = guiSeconds * 1e6 / static_cast<double>(drawn);
}
BENCHMARK(BM_LiveTrace)->Arg(4)->Arg(40)->ArgName("batch")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
