// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of main-window construction and window set-up that touch the
// program's state, in the order the window runs them. They work through the
// Context, so tests run them against any Shell.

#include "app/Context.h"

namespace kavro {

// Construction: everything of the program's start (StartWorkbench), its
// notices in message boxes.
void ConstructState(Context& c);

// Window set-up: removes the electrode items POSTA does not support, sets
// the check marks, status field 902, inserts the method items and selects
// the current method.
void SetUpWindow(Context& c);

}  // namespace kavro
