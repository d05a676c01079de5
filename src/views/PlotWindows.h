// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows beside the graph, each a plot of the graph's measurement
// (CurvePlot.h) over a line of text:
//
// - View > Mass against charge: the mass change per area (ng cm⁻², from
//   the frequency reference) against the charge per area passed since the
//   first point (µC cm⁻²). Two clicks pick a stretch; its least-squares
//   line is drawn and the line under the plot gives the mass per electron
//   with its R², the same result as the window's mass-per-electron
//   analysis and kavro analyze --mass-per-electron over those points.
// - View > Against time: the current (left-hand axis) and the frequency
//   change, or the mass change while the graph shows mass (right-hand
//   axis), against the time from the run's start.
//
// Refresh reads the points below the published count, so a window follows
// a run live; the main window calls it as it draws its graph.

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

#include "analysis/EqcmAnalysis.h"
#include "data/MeasurePoint.h"
#include "views/CurvePlot.h"
#include "graph/Graph.h"

class QLabel;

namespace kavro {

class PlotWindow : public QWidget {
 public:
  PlotWindow(const Graph& graph, const QString& caption, QWidget* parent);

  // Draws the measurement anew; without `now`, at most four times a second
  // (the live trace's frames).
  void Refresh(bool now = true);
  CurvePlot& plot() { return *plot_; }
  // The line under the plot.
  QString Result() const;

 protected:
  virtual PlotContent Content() = 0;
  void SetResult(const QString& text);
  // The time between points (s), or none with the reason in the result
  // line: the measurement has no usable time base.
  std::optional<long double> TimeBase();
  const Graph& graph_;

 private:
  CurvePlot* plot_;
  QLabel* result_;
  QElapsedTimer sinceRefresh_;
};

class MassChargeWindow : public PlotWindow {
 public:
  MassChargeWindow(const Graph& graph, QWidget* parent);
  // The picked ends (point indices); the second none while one is picked.
  std::optional<int> first() const { return first_; }
  std::optional<int> second() const { return second_; }

 protected:
  PlotContent Content() override;

 private:
  void Picked(int index);
  std::optional<int> first_, second_;
  // The measurement the stretch was picked on: a new run or file (fewer
  // points, or another first point) forgets it.
  std::size_t seen_ = 0;
  MeasurePoint firstPoint_;
};

class TimeWindow : public PlotWindow {
 public:
  TimeWindow(const Graph& graph, QWidget* parent);

 protected:
  PlotContent Content() override;
};

}  // namespace kavro
