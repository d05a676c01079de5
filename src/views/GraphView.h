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
// whole graph. Nothing replays the collection while the trace is live,
// but for the view's following of a run (ViewSettings::followRun), which
// refits the current and frequency axes and draws the whole graph anew at
// most once a second.
//
// Looking around (not during a run): the wheel zooms both axes about the
// mouse, with Ctrl the potential axis alone, with Shift the current axis
// (and the frequency axis with it); a drag with the right button draws a
// rectangle and zooms into it; a drag with the middle button, or with the
// left one while Space is held, pans. A plain left click keeps its cursor
// and marker meaning.

#include <QElapsedTimer>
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
  // The view's changes, each repainting what it changed.
  void FitToData();
  void ResetView();
  // Each notch of the wheel zooms by this factor (in when turned away).
  static constexpr long double kWheelFactor = 0.8L;
  // The rectangle of a right-button drag in progress (empty when none).
  QRect ZoomRectangle() const { return band_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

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
  enum class Drag { None, Zoom, Pan };
  Drag drag_ = Drag::None;
  QPoint dragFrom_;
  QRect band_;
  bool spaceHeld_ = false;
  QElapsedTimer sinceRefit_;
};

}  // namespace kavro
