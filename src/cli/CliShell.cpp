// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliShell.h"

#include <QDialog>

namespace kavro {

Answer CliDesk::Message(QWidget*, const QString& text, const QString&, Icon, Buttons buttons) {
  terminal_.Message(text.toStdString());
  return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

int CliDesk::Exec(QDialog&) { return QDialog::Rejected; }

}  // namespace kavro
