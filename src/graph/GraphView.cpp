// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/GraphView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kavro {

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
  frameTimer_.start();
}

void GraphView::DrawLiveFrame() {
  graph_.DrawNewPoints();
  Show();
  if (onFrame_) onFrame_();
}

void GraphView::EndLiveTrace() {
  frameTimer_.stop();
  DrawLiveFrame();
  onFrame_ = {};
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
  if (event->button() != Qt::LeftButton || frameTimer_.isActive())
    return QWidget::mousePressEvent(event);
  QPoint pos = event->position().toPoint();
  // The Ctrl key as it is now, not as the event recorded it.
  bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
  // Client coordinates arrive as unsigned 16-bit values.
  graph_.OnLeftButtonDown(pos.x() & 0xFFFF, pos.y() & 0xFFFF, ctrl);
  Show();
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
