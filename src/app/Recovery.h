#pragma once
// Recovery of a run that was interrupted (a crash, a power cut, a kill):
// its journal in the start directory becomes the current, unsaved
// measurement, in the window after a question, on the command line with
// `kavro recover`.

#include <QString>
#include <string>

#include "app/Context.h"
#include "data/Journal.h"

namespace kavro {

// The start of a run as the recovery names it: "14.05.2024 09:05:03", local time.
QString RunTimeText(int64_t startTime);

// "A run of 14.05.2024 09:05:03 was interrupted. Recover its 1234 points?"
QString RecoveryQuestion(const JournalContents& journal);

// The journal's points and parameters as the current measurement: unsaved,
// untitled, the numbers derived from the parameters, as after a run.
void AdoptRecovered(Context& c, JournalContents& journal);

// At start: when the start directory holds the journal of an interrupted
// run, asks (Yes/No, title "Kavro"); Yes makes it the current measurement.
// Either way the journal is then removed: Yes has the points in memory,
// unsaved, as a finished run leaves them; No discards them. A journal that
// cannot be read is reported and left in place. true when recovered.
bool OfferRecovery(Context& c);

}  // namespace kavro
