// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recovery of a run that was interrupted (a crash, a power cut, a kill):
// its journal in the data folder becomes the current, unsaved
// measurement, in the window after a question, on the command line with
// `kavro recover`.

#include <QString>
#include <string>

#include "app/Context.h"
#include "data/Journal.h"
#include "run/RunSession.h"

namespace kavro {

// "A run of 14.05.2024 09:05:03 was interrupted. Recover its 1234 points?",
// with the damaged points named before the question.
QString RecoveryQuestion(const JournalContents& journal);

// The journal's points and parameters as the current measurement (the
// workbench's AdoptRecovered), shown: the electrode item, the sweep speed,
// the caption, the graph.
void AdoptRecovered(Context& c, JournalContents& journal);

// At start: when the data folder holds the journal of an interrupted
// run, asks (Yes/No, title "Kavro"); Yes makes it the current measurement
// and keeps the journal, held as a run's own, until the points are saved
// or let go; No removes it. A journal that cannot be read is reported and
// left in place. true when recovered.
bool OfferRecovery(Context& c);

// Before a run: a run never replaces the journal of an interrupted run.
// The run's question when the data folder holds one: Recover, Discard or
// Cancel (for one that cannot be read: discard it, Yes or No). Recover
// makes it the current measurement as OfferRecovery's Yes does, and the
// run does not start.
RunAnswer AskJournalForRun(Context& c, RunQuestion& question);

}  // namespace kavro
