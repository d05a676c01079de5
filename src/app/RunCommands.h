// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Claiming the instrument from a command: the claim shows its own failure
// message ("System not ready." or "System is used by other program.").

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/SweepPlan.h"
#include "app/Context.h"

namespace kavro {

// false, with the message shown, when the station cannot carry out the
// method as written: an electrode configuration the potentiostat refuses
// ("Invalid number of electrodes"), or potentials the output or the
// potentiostat cannot reach. Asked before the claim.
bool StationCanRun(Context& c, const SweepSettings& settings);
// false, with the message shown, when the potentials make no sweep: min
// above max, begin or end outside min..max. Asked before the claim.
bool MethodCanRun(Context& c, const SweepSettings& settings);
// "Sweep speed to fast: the run took 10.2 s for 8.0 s of steps."; a run
// of steps shorter than a second with more decimals ("0.094 s for 0.040 s").
QString LagText(long double measuredSeconds, long double scheduledSeconds);

// true: all five modules and a timer channel (wb.run.timerChannel) are ours.
// For a `run`, a station whose link cannot keep its steps' time is
// refused first, naming the fastest sweep speed it holds.
bool ClaimInstrument(Context& c, const SweepSettings* run = nullptr);
void ReleaseInstrument(Context& c);

// A file a run will write: its directory ("" the current one) and size.
struct RunFile {
  std::string directory;
  uint64_t bytes = 0;
};
// Before the claim: the FullDisk message ("Cannot write. Full disk.") unless every
// file system has room for all the run's files on it, added up (the
// journal, the measurement file, the export), or when its free space
// cannot be determined.
bool EnoughRoomForRun(Context& c, const std::vector<RunFile>& files);

// Where the run shows how far it is: a field of its own at the right of
// the status strip, beside 908, there only while a run goes.
inline constexpr int kRunProgressX = 870, kRunProgressY = 4, kRunProgressWidth = 200,
                     kRunProgressHeight = 18;
// "Step 120 of 1003, 0:17 left"
QString RunProgressText(uint64_t step, uint64_t planned, long double secondsLeft);
// In the progress field while the latest steps saturate the analog input.
inline constexpr const char* kCurrentOverload = "Current overload";
// After a run with saturated steps: how many of its points hold the
// converter's limit instead of the cell's current.
QString OverloadText(uint64_t saturated, uint64_t points);

}  // namespace kavro
