// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/ApplicationName.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "kavro/Version.h"

namespace kavro {

void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setDesktopFileName(QStringLiteral(KAVRO_APP_ID));
}

}  // namespace kavro
