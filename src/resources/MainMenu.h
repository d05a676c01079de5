// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menu MENU_1 and the accelerator table MAIN_ACCEL as data: the window
// builds its menu bar and shortcuts from these tables.

#include <cstddef>
#include <span>

#include "resources/Command.h"

namespace kavro {

// One row of MENU_1: a popup title (kPopup, text the title), a command
// item, or a separator (kSeparator). The two marks are no command's number.
struct MenuEntry {
  Command command;
  const char* text;
};
constexpr Command kPopup = Command{0};
constexpr Command kSeparator = Command{-1};

std::span<const MenuEntry> MainMenu();

// One accelerator: a key with its modifiers (a Qt::Key value, or'ed with
// Qt::KeyboardModifier values) and the command it sends.
struct Accelerator {
  int key;
  Command command;
};
std::span<const Accelerator> MainAccelerators();

// The toolbar push buttons: command (child id), caption, x (y 22, 81 x 25).
// Stop is there only while a run goes on.
struct ToolbarButton {
  Command command;
  const char* caption;
  int x;
};
std::span<const ToolbarButton> Toolbar();

// The status strip: eight black frames and, over them, the status fields
// 901..908; client pixels x, y, width, height.
struct StripRect {
  int x, y, w, h;
};
std::span<const StripRect> StatusFrames();
std::span<const StripRect> StatusFields();  // 901 first

}  // namespace kavro
