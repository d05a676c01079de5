// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print dialog's record: one printer set-up kept as long as its owner
// (the main window), so the print dialog starts with the choice made the
// previous time. It starts on the system's default printer.

class QObject;
class QPrinter;

namespace kavro {

// The owner's printer set-up, made on first use. Without an owner one
// set-up owned by the application serves.
QPrinter& PrintRequestOf(QObject* owner);

}  // namespace kavro
