// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program's steps have to tell the user beside their results (a
// settings file refused at the start, a journal that cannot be held): the
// window shows each in a message box titled "Kavro", the command line
// writes it as a line on standard error.

#include <string>

namespace kavro {

class Notices {
 public:
  virtual ~Notices() = default;
  virtual void Tell(const std::string& text) = 0;
};

}  // namespace kavro
