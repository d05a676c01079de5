// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls of our dialogs carry their resource id as object name "id<N>",
// so code and tests find them by the numbers the dialogs are known by.

#include <QString>
#include <QWidget>

namespace kavro {

inline QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

template <typename T = QWidget>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(ControlName(id));
}

}  // namespace kavro
