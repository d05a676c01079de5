// SPDX-License-Identifier: GPL-3.0-or-later
// What a user waits for in the graph, against budgets:
//   full repaint (frame, grid, labels, both traces of a full measurement of
//   32766 points of a multi-cycle voltammogram) into 1280 x 800: within
//   one frame of 16 ms;
//   live trace: the points appended in frame-rate batches, the GUI
//   thread's drawing and blitting: at most 2 us per point.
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
#include <vector>

#include "graph/Graph.h"
#include "graph/GraphView.h"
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
