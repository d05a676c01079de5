// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kavro {

// Registers the program's compiled-in resources (icon, help pages). The
// resources live in a static library, whose registration the linker would
// otherwise drop; call once before the first use, further calls are free.
void InitResources();

}  // namespace kavro
