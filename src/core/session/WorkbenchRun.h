// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run of the program's current method into its measurement: what the
// window's Run and `kavro run` both ask of the run session.

#include <atomic>
#include <cstdint>

#include "acquisition/Station.h"
#include "data/Journal.h"
#include "run/RunSession.h"
#include "session/Workbench.h"

namespace kavro {

// The run of the workbench's method and its measurement: the method's
// texts, the display settings and the calibration, its rest (taken: the
// next run has none unless asked), the data folder, the crystal, whether the points in memory are saved, and
// the presses of Escape and Stop where there are such keys (else null).
RunRequest WorkbenchRunRequest(Workbench& wb, const std::atomic<uint64_t>* escapePresses = nullptr,
                               const std::atomic<bool>* stopPressed = nullptr);

// `request` run on `station` into the workbench's measurement and
// `journal`: when the sweep starts the measurement is the run's (new,
// unsaved, its method and station), and a run that swept leaves it its
// converter's current limit. A run stopped before its first step leaves
// nothing to save, ask about or recover.
RunOutcome RunWorkbench(Workbench& wb, Station& station, RunJournal& journal, const RunRequest& request,
                        RunProgress& progress, RunQuestions& questions, RunMessages& messages);

}  // namespace kavro
