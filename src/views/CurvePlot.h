// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plot of curves against one horizontal quantity, with a left-hand axis
// and an optional right-hand one: the picture of the windows beside the
// graph (mass against charge, current and frequency against time).
//
// Its axes follow the data (fitted with a 5 % margin to readable ends)
// until the user looks around: the wheel zooms all axes about the mouse,
// with Ctrl the horizontal axis alone, with Shift the vertical ones; a drag
// with the right button draws a rectangle and zooms into it; a drag with
// the middle button, or with the left one while Space is held, pans.
// Home or F (Fit) returns to following the data. A plain left click in the
// plot picks the nearest point of the first curve (pixel distance) and
// hands its index to the owner.
//
// Values are in the units the titles name; the widget draws what it is
// given, on the GUI thread.

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "graph/ViewAxes.h"

namespace kavro {

struct PlotCurve {
  QColor colour;
  bool dashed = false;
  bool right = false;  // drawn against the right-hand axis
  std::vector<QPointF> points;
};

struct PlotContent {
  // The titles; an empty rightTitle: no right-hand axis.
  QString xTitle, leftTitle, rightTitle;
  std::vector<PlotCurve> curves;
  // Points of the first curve marked with a cross (the picked ends).
  std::vector<int> marks;
  // The fitted line over a stretch, at its points, in left-hand values.
  std::vector<QPointF> fitted;
  // Shown in the plot when it has no points (why there is nothing).
  QString message;
};

class CurvePlot : public QWidget {
 public:
  explicit CurvePlot(QWidget* parent = nullptr);

  // New content, drawn at once; the view stays where the user put it, or
  // follows the new data.
  void SetContent(PlotContent content);
  const PlotContent& content() const { return content_; }

  struct Ranges {
    AxisRange x, left, right;
  };
  // The axes as drawn: the user's view, else the data's.
  Ranges Shown() const;
  bool Following() const { return !view_.has_value(); }
  // The plot's box inside the widget (widget pixels).
  QRect PlotArea() const;
  // The widget pixel of a value pair (left-hand or right-hand axis).
  QPointF PixelOf(QPointF value, bool right = false) const;
  // The numbers at the grid lines as last drawn: along x, left, right.
  const std::vector<QString>& TickTexts(int axis) const { return ticks_[axis]; }

  // Back to following the data (Home, F).
  void FitToData();
  // The view's changes (each false when nothing changed).
  bool ZoomAbout(QPoint at, double xFactor, double yFactor);
  bool ZoomTo(const QRect& r);
  bool Pan(int dx, int dy);

  std::function<void(int index)> onPick;

  static constexpr double kWheelFactor = 0.8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  Ranges Fitted() const;
  // The value under widget pixel `p` on each axis.
  double XAt(int x, const Ranges& r) const;
  double YAt(int y, const AxisRange& range) const;
  void Pick(QPoint at);

  PlotContent content_;
  std::optional<Ranges> view_;
  std::vector<QString> ticks_[3];
  enum class Drag { None, Zoom, Pan };
  Drag drag_ = Drag::None;
  QPoint dragFrom_;
  QRect band_;
  bool spaceHeld_ = false;
};

}  // namespace kavro
