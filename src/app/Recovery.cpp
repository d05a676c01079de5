#include "app/Recovery.h"

#include <QDateTime>

#include "app/Messages.h"
#include "data/DerivedQuantities.h"

namespace kavro {

namespace {

constexpr int kElectrodeItem = 399;  // + electrode count: the Electrodes menu items

}  // namespace

QString RunTimeText(int64_t startTime) {
  return QDateTime::fromSecsSinceEpoch(startTime).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString RecoveryQuestion(const JournalContents& journal) {
  return QStringLiteral("A run of %1 was interrupted. Recover its %2 points?")
      .arg(RunTimeText(journal.startTime))
      .arg(journal.points.size());
}

void AdoptRecovered(Context& c, JournalContents& journal) {
  Workbench& wb = c.wb;
  c.shell.CheckMenuItem(kElectrodeItem + wb.parameters.electrodes, false);
  wb.measurement.points.Swap(journal.points);
  wb.parameters = journal.parameters;
  DeriveAll(wb.parameters, wb.derived);
  c.shell.CheckMenuItem(kElectrodeItem + wb.parameters.electrodes, true);
  c.shell.SetStatus(902, QString::fromLatin1(wb.parameters.sweepSpeedText.str()));
  // As a finished run leaves its points: unsaved, and Save asks for a name.
  wb.measurement.dataModified = true;
  wb.measurement.untitled = true;
  wb.measurement.fileName.clear();
  wb.measurement.filePath.clear();
  c.shell.SetCaption(QStringLiteral("Kavro"));
  c.shell.RepaintGraph();
}

bool OfferRecovery(Context& c) {
  JournalContents journal;
  std::string error;
  switch (FindJournal(c.wb.startDirectory, journal, error)) {
    case JournalState::Absent:
    case JournalState::Busy:  // another window's run, still going
      return false;
    case JournalState::Unreadable:
      ShowError(c, QString::fromStdString(error));
      return false;
    case JournalState::Found:
      break;
  }
  const bool yes = c.desk.Message(c.shell.Window(), RecoveryQuestion(journal), QStringLiteral("Kavro"),
                                  Icon::Question, Buttons::YesNo) == Answer::Yes;
  if (yes) AdoptRecovered(c, journal);
  if (!RemoveJournal(c.wb.startDirectory, error)) ShowError(c, QString::fromStdString(error));
  return yes;
}

}  // namespace kavro
