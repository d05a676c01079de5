// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's name as its application object carries it, the same for
// the window and the command line.

namespace kavro {

// The application object's name (KAVRO), version, and, where there is a
// GUI application, its desktop entry's name, by which a desktop links the
// window to the menu entry and its icon.
void NameApplication();

}  // namespace kavro
