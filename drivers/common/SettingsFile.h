// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a station's settings file: its text, then the station's own
// parser; every message starts with the file's path.

#include <string>

namespace kavro::driver {

// The whole file, read only when it is a regular file (opened without
// waiting, so a FIFO is refused at once: "PATH: cannot be read: it is a
// FIFO, not a file") and only up to 1 MiB: for anything larger, "PATH: too
// large for a station settings file"; else "PATH: cannot be read (why)".
bool ReadSettingsText(const std::string& path, std::string* text, std::string* error);

// Reads the file at `path` with `parse(text, out, error)`, a parser of the
// settings' text; false with `error` naming the path and the fault.
template <typename Settings, typename Parse>
bool LoadSettingsFile(const std::string& path, Parse parse, Settings* out, std::string* error) {
  std::string text, e;
  if (!ReadSettingsText(path, &text, error)) return false;
  if (!parse(text, out, &e)) {
    *error = path + ": " + e;
    return false;
  }
  return true;
}

}  // namespace kavro::driver
