// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Messages.h"

#include <QWidget>

#include "app/Commands.h"
#include "resources/StatusField.h"
#include "session/MeasurementWork.h"

namespace kavro {

QString MessageText(MessageCode code) { return QString::fromStdString(MessageTableText(code)); }

Answer ShowMessage(Context& c, MessageCode code) {
  if (MessageTableText(code).empty()) return Answer::Ok;
  return c.desk.Message(c.shell.Window(), MessageText(code),
                        QStringLiteral("Kavro"), Icon::Exclamation,
                        code == MessageCode::DataNotSaved ? Buttons::YesNoCancel : Buttons::Ok);
}

void ShowError(Context& c, const QString& text) {
  c.desk.Message(c.shell.Window(), text, QStringLiteral("Kavro"), Icon::Exclamation, Buttons::Ok);
}

bool QuerySave(Context& c, LetGo letGo) {
  if (!Unsaved(c.wb.measurement, c.wb.parameters)) return true;
  switch (ShowMessage(c, MessageCode::DataNotSaved)) {
    case Answer::Yes:
      // A cancelled Save as keeps the points: the operation that asked does
      // not happen. Discard, after a save that failed, is the answer No.
      switch (SaveCurrentOrDiscard(c)) {
        case SaveResult::Written: return true;
        case SaveResult::NotWritten: return false;
        case SaveResult::Discarded: break;
      }
      [[fallthrough]];
    case Answer::No:
      // The user lets the points go, and with them their journal.
      if (letGo == LetGo::Now) c.journal.Finish();
      return true;
    default:
      return false;
  }
}

void ClearMeasurement(Context& c) {
  ForgetMeasurement(c.wb, c.journal);
  for (int field = Id(StatusField::Potential); field <= Id(StatusField::Analysis); ++field) c.shell.SetStatus(field, QString());
  c.shell.SetCaption(QStringLiteral("Kavro"));
}

}  // namespace kavro
