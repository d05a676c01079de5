// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <fstream>
#include <sstream>

namespace kavro::driver {

bool ReadSettingsText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream read;
  read << in.rdbuf();
  // A settings file is a few hundred bytes; anything huge is not one.
  if (read.str().size() > (1u << 20)) {
    *error = path + ": too large for a station settings file";
    return false;
  }
  *text = read.str();
  return true;
}

}  // namespace kavro::driver
