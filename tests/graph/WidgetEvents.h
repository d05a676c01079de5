// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mouse and wheel events as the platform delivers them to a widget,
// buttons held included.

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kavro::test {

inline void Mouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                  QPoint at) {
  QMouseEvent e(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &e);
}

inline void Drag(QWidget& widget, Qt::MouseButton button, QPoint from, QPoint to) {
  Mouse(widget, QEvent::MouseButtonPress, button, button, from);
  Mouse(widget, QEvent::MouseMove, Qt::NoButton, button, (from + to) / 2);
  Mouse(widget, QEvent::MouseMove, Qt::NoButton, button, to);
  Mouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
}

// Notches of the wheel (positive: turned away from the user).
inline void Wheel(QWidget& widget, QPoint at, int notches, Qt::KeyboardModifiers modifiers = {}) {
  QWheelEvent e(QPointF(at), widget.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches),
                Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &e);
}

}  // namespace kavro::test
