// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers of the run and of the frequency smoothing.
//
// Threading rule: while a run goes only the sweep thread touches these; the
// GUI reads them after it has joined that thread (live read-outs come from
// SweepMonitor instead).

#include <cstdint>

namespace kavro {

struct RunRegisters {
  long double timePerPoint = 0;      // seconds per potential step
  long double nominalDuration = 0;   // seconds
  long double measuredDuration = 0;  // seconds
  uint64_t stepCounter = 0;          // wide: a long run never wraps the schedule
  uint8_t cycleNumber = 0;
  long double lastCurrent = 0;       // amperes
  long double dampingWeight = 0;     // damping / 100
  long double freshWeight = 1;       // 1 - dampingWeight
  long double latestFrequency = 0;   // smoothed, hertz
  long double rawFrequency = 0;      // latest meter reading, hertz
  bool frequencyMeasured = false;    // a reading has been taken since the program started
  uint8_t timerChannel = 0;          // CLOKK channel of the last claim
  // Seconds the next run holds the begin potential before its first step
  // (set by a series between its runs; the run takes it and leaves 0).
  long double restBeforeSweep = 0;
};

// dampingWeight := damping / 100, freshWeight := 1 - dampingWeight.
void ComputeDampingWeights(RunRegisters& run, int16_t dampingPercent);

}  // namespace kavro
