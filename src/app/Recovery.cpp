// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Recovery.h"

#include "app/Messages.h"
#include "resources/StatusField.h"
#include "session/MeasurementWork.h"

namespace kavro {

namespace {

// The recovered points become the current measurement; their journal is
// kept, held, until they are saved or let go.
void Recover(Context& c, JournalContents& journal) {
  // Adopted first: if the journal then cannot be held, the error is shown and the points are still
  // the current measurement.
  AdoptRecovered(c, journal);
  std::string error;
  if (!c.journal.Hold(c.wb.folders.data, error)) ShowError(c, QString::fromStdString(error));
}

}  // namespace

// The damage text brings its own trailing space, so without damage the two sentences still stand
// one space apart: "... was interrupted. Recover its 1234 points?"
QString RecoveryQuestion(const JournalContents& journal) {
  const std::string damage = DamageReport(journal);
  return QStringLiteral("A run of %1 was interrupted. %2Recover its %3 points?")
      .arg(QString::fromStdString(RunTimeText(journal.startTime)))
      .arg(damage.empty() ? QString() : QString::fromStdString(damage) + QLatin1Char(' '))
      .arg(journal.points.size());
}

void AdoptRecovered(Context& c, JournalContents& journal) {
  Workbench& wb = c.wb;
  // Unchecked before the adoption, which may replace the electrodes in wb.parameters; afterwards
  // the old item could no longer be told from them and two items might stay checked.
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), false);
  AdoptRecovered(wb, journal);
  c.shell.CheckMenuItem(ElectrodeItem(wb.parameters.electrodes), true);
  c.shell.SetStatus(Id(StatusField::SweepSpeed), QString::fromLatin1(wb.parameters.sweepSpeedText.str()));
  c.shell.SetCaption(QStringLiteral("Kavro"));
  c.shell.RepaintGraph();
}

bool OfferRecovery(Context& c) {
  JournalContents journal;
  std::string error;
  // Only a Found journal that is not stale gets past this switch to the question. The other states
  // return false, with a message except for Absent and Busy, which are ordinary at a start.
  switch (FindJournal(c.wb.folders.data, journal, error)) {
    case JournalState::Absent:
    case JournalState::Busy:  // another window's run, still going
      return false;
    case JournalState::Unreadable:
    case JournalState::Foreign:
      ShowError(c, QString::fromStdString(error));
      return false;
    case JournalState::Found:
      // A stale journal is dropped without a question, and the user sees the text that the
      // dropping returns.
      if (JournalIsStale(journal)) {
        ShowError(c, QString::fromStdString(DropStaleJournal(c.wb.folders.data, journal)));
        return false;
      }
      break;
  }
  const bool yes = c.desk.Message(c.shell.Window(), RecoveryQuestion(journal), QStringLiteral("Kavro"),
                                  Icon::Question, Buttons::YesNo) == Answer::Yes;
  // Only Yes keeps the journal; any other answer leads to its removal. A removal that fails is
  // shown, and the result is still false.
  if (yes)
    Recover(c, journal);
  else if (!RemoveJournal(c.wb.folders.data, error))
    ShowError(c, QString::fromStdString(error));
  return yes;
}

// Unlike OfferRecovery, this removes no journal itself: kDiscard only tells the run that asked
// that it may replace the journal.
RunAnswer AskJournalForRun(Context& c, RunQuestion& q) {
  // With an unreadable journal there are no points to offer, so the choice is only between
  // discarding and cancelling, and q.error opens the question in place of the run's time and point
  // count.
  if (q.kind == RunQuestionKind::kJournalUnreadable) {
    const QString text = QString::fromStdString(q.error) + QStringLiteral(" A new run replaces it: discard it?");
    return c.desk.Message(c.shell.Window(), text, QStringLiteral("Kavro"), Icon::Question, Buttons::YesNo) ==
                   Answer::Yes
               ? RunAnswer::kDiscard
               : RunAnswer::kCancel;
  }
  const std::string damage = DamageReport(q.journal);
  const QString text =
      QStringLiteral("The run journal %1 holds %2 points of a run of %3 that were never saved. %4"
                     "A new run replaces them: recover them, or discard them?")
          .arg(QString::fromStdString(q.journalPath))
          .arg(q.journal.points.size())
          .arg(QString::fromStdString(RunTimeText(q.journal.startTime)))
          .arg(damage.empty() ? QString() : QString::fromStdString(damage) + QLatin1Char(' '));
  // The three buttons come back as Yes for Recover and No for Discard. Whatever else comes back
  // counts as Cancel, so points are given up only on an explicit Discard.
  switch (c.desk.Message(c.shell.Window(), text, QStringLiteral("Kavro"), Icon::Question,
                         Buttons::RecoverDiscardCancel)) {
    case Answer::Yes:
      Recover(c, q.journal);
      return RunAnswer::kRecover;
    case Answer::No:
      return RunAnswer::kDiscard;
    default:
      return RunAnswer::kCancel;
  }
}

}  // namespace kavro
