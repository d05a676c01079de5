// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must stand outside any namespace.
static void InitKavroQrc() { Q_INIT_RESOURCE(kavro); }

namespace kavro {

void InitResources() {
  static const bool done = (InitKavroQrc(), true);
  (void)done;
}

}  // namespace kavro
