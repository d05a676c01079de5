#pragma once
// Claiming the instrument from a command: the claim shows its own failure
// message ("System not ready." or "System is used by other program.").

#include "app/Context.h"

namespace kavro {

// true: all five modules and a timer channel (wb.run.timerChannel) are ours.
bool ClaimInstrument(Context& c);
void ReleaseInstrument(Context& c);

// Where the run shows how far it is: a field of its own at the right of
// the status strip, beside 908, there only while a run goes.
inline constexpr int kRunProgressX = 870, kRunProgressY = 4, kRunProgressWidth = 200,
                     kRunProgressHeight = 18;
// "Step 120 of 1003, 0:17 left"
QString RunProgressText(uint64_t step, uint64_t planned, long double secondsLeft);

}  // namespace kavro
