#pragma once
#include "acquisition/Station.h"
#include "app/Shell.h"
#include "app/Workbench.h"
#include "ui/Desk.h"

namespace kavro {

// What every command handler is given.
struct Context {
  Workbench& wb;
  Desk& desk;
  Station& station;
  Shell& shell;
};

}  // namespace kavro
