// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A graph on its backing image with the records it reads, and a host that
// records status texts and performed commands.

#include <QImage>
#include <map>
#include <vector>

#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"
#include "graph/Graph.h"
#include "support/CommandOutput.h"

namespace kavro::test {

class RecordingHost : public GraphHost {
 public:
  void SetStatus(int field, const QString& text) override { status[field] = text; }
  void PerformCommand(Command command) override { commands.push_back(command); }
  std::map<int, QString> status;
  std::vector<Command> commands;
};

inline AxisScale Axis(long double min, long double max, const char* unit, int decimals = 2,
                      long double divisor = 1) {
  AxisScale a;
  a.min = min;
  a.max = max;
  a.extent = std::max(min < 0 ? -min : min, max < 0 ? -max : max);
  a.decimals = static_cast<uint8_t>(decimals);
  a.divisor = divisor;
  a.unitText = unit;
  return a;
}

struct GraphFixture {
  PointCollection points;
  DerivedQuantities derived;
  MethodParameters parameters = MethodParameters::Defaults();
  DisplaySettings display = DisplaySettings::Defaults();
  long double latestFrequency = 0;
  long double timePerPoint = 0;
  CrystalSettings crystal;
  RecordingHost host;
  Graph graph{GraphSources{&points, &derived, &parameters, &display, &latestFrequency,
                           &timePerPoint, &crystal},
              host};

  // A plot of `plotWidth` x `plotHeight` pixels inside the size-change
  // rectangle (70, 70, ...): the client is 170 wider and 95 higher.
  GraphFixture(int plotWidth = 1000, int plotHeight = 1000) {
    derived.potentialAxis = Axis(-0.5L, 0.5L, "V", 3);
    derived.currentAxis = Axis(-1e-3L, 1e-3L, "mA", 3, 1e-3L);
    derived.frequencyAxis = Axis(-100, 100, "Hz", 1);
    derived.baseFrequency = 10e6L;
    derived.sweepSpeed = 0.1L;
    parameters.potentialStep = 0.001L;
    display.graphSettings.markStyle = 0;  // solid grid: every grid pixel is markColour
    graph.OnSize(plotWidth + 170, plotHeight + 95);
  }

  void Add(long double e, long double i, long double fdiff = 0, uint8_t cycle = 1) {
    MeasurePoint p;
    p.cycle = cycle;
    p.potential = e;
    p.current = i;
    p.frequency = derived.baseFrequency + fdiff;
    points.Append(p);
  }

  QRgb Pixel(int x, int y) const { return graph.image().pixel(x, y); }
  QRgb Mark() const { return ColourOf(display.graphSettings.markColour).rgb(); }
  QRgb Background() const { return ColourOf(display.graphSettings.backgroundColour).rgb(); }
};

}  // namespace kavro::test
