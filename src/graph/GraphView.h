// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client-area widget: shows the graph's backing image, forwards size,
// mouse and activation to the graph, and runs the live trace of a run.
//
// The widget is meant to be the whole client area below the menu (widget
// coordinates are client coordinates); the toolbar buttons and the status
// fields are its children, placed over it at their client positions, so a
// double-click on the sweep-speed field that the field ignores reaches the
// graph at its client position.
//
// Live trace: the run calls BeginLiveTrace() on the GUI thread after
// emptying the points and before starting the sweep thread; from then on a
// frame-rate timer (25 Hz) draws only the segments of points published
// since the previous frame and calls the optional onFrame hook (e.g. to
// refresh the read-outs). EndLiveTrace() stops the timer and repaints the
// whole graph. Nothing replays the collection while the trace is live.

#include <QTimer>
#include <QWidget>
#include <functional>

#include "graph/Graph.h"

namespace kavro {

class GraphView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameIntervalMs = 40;

  GraphView(GraphSources sources, GraphHost& host, QWidget* parent = nullptr);
  // With a host made of two callbacks: the status fields and the commands.
  GraphView(GraphSources sources, std::function<void(int, const QString&)> setStatus,
            std::function<void(Command)> performCommand, QWidget* parent = nullptr);

  Graph& graph() { return graph_; }
  // Window set-up rule for plotRect on the current size.
  void SetUp();
  // Paints the whole graph now and shows it.
  void RepaintGraph();
  // Invert-mode crosses at the points on the current trace, shown at once;
  // the same call again takes them away.
  void TogglePointCrosses(const std::vector<int>& indices);

  void BeginLiveTrace(std::function<void()> onFrame = {});
  // Draws what is still new, stops the frame timer and repaints everything.
  void EndLiveTrace();
  bool LiveTraceRunning() const { return frameTimer_.isActive(); }
  // One frame of the live trace (the timer's work), callable directly.
  void DrawLiveFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class CallbackHost : public GraphHost {
   public:
    std::function<void(int, const QString&)> setStatus;
    std::function<void(Command)> performCommand;
    void SetStatus(int field, const QString& text) override {
      if (setStatus) setStatus(field, text);
    }
    void PerformCommand(Command command) override {
      if (performCommand) performCommand(command);
    }
  };

  void Init();
  void Show();

  CallbackHost callbacks_;  // the host when made from callbacks
  Graph graph_;
  QTimer frameTimer_;
  std::function<void()> onFrame_;
};

}  // namespace kavro
