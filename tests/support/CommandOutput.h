// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A command in a test's failure text is its number, as the menu has it.

#include <ostream>

#include "resources/Command.h"

namespace kavro {

inline std::ostream& operator<<(std::ostream& out, Command command) { return out << Id(command); }

}  // namespace kavro
