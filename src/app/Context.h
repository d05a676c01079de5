// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "acquisition/Station.h"
#include "app/Shell.h"
#include "session/Workbench.h"
#include "data/Journal.h"
#include "ui/Desk.h"

namespace kavro {

// What every command handler is given.
struct Context {
  Workbench& wb;
  Desk& desk;
  Station& station;
  Shell& shell;
  // The journal of the points in memory, kept until they are saved or
  // let go (a new run, New, Open, "No" to the save question).
  RunJournal& journal;
};

}  // namespace kavro
