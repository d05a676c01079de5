// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/GraphView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "graph/Drawing.h"

namespace kavro {

namespace {

// The rectangle with corners a and b, both inside it, in either order.
QRect Spanned(QPoint a, QPoint b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

GraphView::GraphView(GraphSources sources, GraphHost& host, QWidget* parent)
    : QWidget(parent), graph_(sources, host) {
  Init();
}

GraphView::GraphView(GraphSources sources, std::function<void(int, const QString&)> setStatus,
                     std::function<void(Command)> performCommand, QWidget* parent)
    : QWidget(parent), graph_(sources, callbacks_) {
  callbacks_.setStatus = std::move(setStatus);
  callbacks_.performCommand = std::move(performCommand);
  Init();
}

void GraphView::Init() {
  setAttribute(Qt::WA_OpaquePaintEvent);
  frameTimer_.setInterval(kFrameIntervalMs);
  connect(&frameTimer_, &QTimer::timeout, this, &GraphView::DrawLiveFrame);
  graph_.SetDevicePixelRatio(devicePixelRatioF());
  graph_.SetUp(width(), height());
}

void GraphView::SetUp() { graph_.SetUp(width(), height()); }

void GraphView::Show() {
  QRect dirty = graph_.TakeDirty();
  if (!dirty.isEmpty()) update(dirty);
}

void GraphView::RepaintGraph() {
  // The screen may have changed (another monitor, another scale) since
  // the image was made.
  graph_.SetDevicePixelRatio(devicePixelRatioF());
  graph_.Paint();
  Show();
}

void GraphView::TogglePointCrosses(const std::vector<int>& indices) {
  graph_.TogglePointCrosses(indices);
  Show();
}

void GraphView::BeginLiveTrace(std::function<void()> onFrame) {
  onFrame_ = std::move(onFrame);
  graph_.BeginLiveTrace();
  Show();
  sinceRefit_.start();
  frameTimer_.start();
}

void GraphView::DrawLiveFrame() {
  const ViewSettings* view = graph_.sources().view;
  if (view && view->followRun && frameTimer_.isActive() && sinceRefit_.elapsed() >= 1000 &&
      graph_.LivePointsDrawn() < graph_.sources().points->size()) {
    sinceRefit_.restart();
    graph_.FitToData(false);
    graph_.RedrawLiveTrace();
  } else {
    graph_.DrawNewPoints();
  }
  Show();
  if (onFrame_) onFrame_();
}

void GraphView::EndLiveTrace() {
  frameTimer_.stop();
  DrawLiveFrame();
  onFrame_ = {};
  RepaintGraph();
}

void GraphView::FitToData() {
  if (frameTimer_.isActive() || !graph_.FitToData()) return;
  RepaintGraph();
}

void GraphView::ResetView() {
  if (frameTimer_.isActive() || !graph_.ResetView()) return;
  RepaintGraph();
}

void GraphView::paintEvent(QPaintEvent* event) {
  // Moved to a screen of another scale: the graph is drawn anew at its
  // ratio, except during a run, which keeps the frame it started with
  // (its closing repaint takes the new ratio).
  if (devicePixelRatioF() != graph_.devicePixelRatio() && !frameTimer_.isActive()) {
    RepaintGraph();
    update();
    return;
  }
  QPainter p(this);
  const QImage& image = graph_.image();
  // The image's own ratio maps client rectangles onto its device pixels,
  // one to one on the screen it was made for.
  const qreal k = image.devicePixelRatio();
  for (const QRect& r : event->region())
    p.drawImage(QRectF(r), image, QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k));
  // The zoom rectangle stands over the image; the image itself is untouched.
  if (!band_.isEmpty()) {
    p.setPen(ThinPen(Qt::black, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band_.adjusted(0, 0, -1, -1));
  }
}

void GraphView::resizeEvent(QResizeEvent*) {
  if (!frameTimer_.isActive()) graph_.SetDevicePixelRatio(devicePixelRatioF());
  graph_.OnSize(width(), height());
  if (frameTimer_.isActive()) {
    // A run keeps drawing into the frame it started with; the new size
    // takes effect at its closing repaint.
    update();
    return;
  }
  RepaintGraph();
}

void GraphView::mousePressEvent(QMouseEvent* event) {
  // Clicks are refused while a run draws its live trace.
  if (frameTimer_.isActive()) return QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  const Qt::MouseButton button = event->button();
  if (button == Qt::RightButton || button == Qt::MiddleButton ||
      (button == Qt::LeftButton && spaceHeld_)) {
    drag_ = button == Qt::RightButton ? Drag::Zoom : Drag::Pan;
    dragFrom_ = pos;
    band_ = QRect();
    return;
  }
  if (button != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The Ctrl key as it is now, not as the event recorded it.
  const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
  // Client coordinates arrive as unsigned 16-bit values.
  graph_.OnLeftButtonDown(pos.x() & 0xFFFF, pos.y() & 0xFFFF, keys.testFlag(Qt::ControlModifier),
                          keys.testFlag(Qt::ShiftModifier));
  Show();
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == Drag::Pan) {
    if (graph_.Pan(pos.x() - dragFrom_.x(), pos.y() - dragFrom_.y())) RepaintGraph();
    dragFrom_ = pos;
  } else if (drag_ == Drag::Zoom) {
    const QRect old = band_;
    band_ = Spanned(dragFrom_, pos);
    update(old.united(band_).adjusted(-1, -1, 1, 1));
  }
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = std::exchange(drag_, Drag::None);
  if (drag == Drag::Zoom) {
    const QRect band = Spanned(dragFrom_, event->position().toPoint());
    update(band_.adjusted(-1, -1, 1, 1));
    band_ = QRect();
    // A rectangle of a few pixels is a slip of the hand, not a zoom.
    if (band.width() > 3 && band.height() > 3 && graph_.ZoomTo(band)) RepaintGraph();
  }
}

void GraphView::wheelEvent(QWheelEvent* event) {
  if (frameTimer_.isActive()) return;
  // Some platforms turn a Shift-wheel into a horizontal one.
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0) return;
  const long double factor = std::pow(kWheelFactor, delta / 120.0L);  // 120: one notch
  const Qt::KeyboardModifiers m = event->modifiers();
  const bool potential = !m.testFlag(Qt::ShiftModifier);
  const bool current = !m.testFlag(Qt::ControlModifier);
  const QPoint pos = event->position().toPoint();
  if (graph_.ZoomAbout(pos.x(), pos.y(), potential ? factor : 1, current ? factor : 1)) RepaintGraph();
  event->accept();
}

void GraphView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    spaceHeld_ = true;
    return;
  }
  QWidget::keyPressEvent(event);
}

void GraphView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = false;
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || frameTimer_.isActive())
    return QWidget::mouseDoubleClickEvent(event);
  QPoint pos = event->position().toPoint();
  graph_.OnLeftButtonDoubleClick(pos.x() & 0xFFFF, pos.y() & 0xFFFF);
  Show();
}

void GraphView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Activation by a mouse click repaints the graph (and so forgets the
  // cursor); activation from the keyboard or the window manager does not.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
      QGuiApplication::mouseButtons() != Qt::NoButton && !frameTimer_.isActive())
    RepaintGraph();
}

}  // namespace kavro
