// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/Context.h"

namespace kavro {

// The message table, codes 1..12, title "Kavro"; other codes show nothing
// and answer Ok.
Answer ShowMessage(Context& c, int code);
// A message of our own in the same style (title "Kavro", exclamation icon).
void ShowError(Context& c, const QString& text);
// false: the user cancelled the operation that asked.
bool QuerySave(Context& c);
// Forgets the current measurement (New, Open).
void ClearMeasurement(Context& c);

}  // namespace kavro
