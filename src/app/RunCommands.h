// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's Run: the run session shown with the window's message
// boxes, status strip and live trace. Claiming the instrument from a
// command: the claim shows its own failure message ("System not ready."
// or "System is used by other program.").

#include "acquisition/SweepPlan.h"
#include "app/Context.h"
#include "run/RunSession.h"

namespace kavro {

// true: all five modules and a timer channel (wb.run.timerChannel) are ours.
// For a `run`, a station whose link cannot keep its steps' time is
// refused first, naming the fastest sweep speed it holds.
bool ClaimInstrument(Context& c, const SweepSettings* run = nullptr);
void ReleaseInstrument(Context& c);

// The window's method run (Run, 201, is this): asked of the run session,
// its questions and messages in message boxes, its progress in the status
// strip and the live trace. The measurement is the run's when the outcome
// says it swept.
RunOutcome RunMethod(Context& c);

// Where the run shows how far it is: a field of its own at the right of
// the status strip, beside 908, there only while a run goes.
inline constexpr int kRunProgressX = 870, kRunProgressY = 4, kRunProgressWidth = 200,
                     kRunProgressHeight = 18;

}  // namespace kavro
