// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reading shared by the small JSON settings files (the crystal's, the
// view's): one object of keys, none given twice, at most a size.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "data/SafeFile.h"

namespace kavro {

// Far above any settings file of a few keys.
constexpr std::size_t kJsonSettingsLimit = 64 * 1024;

// Parses `text` into the object `doc`. Refused: the text is no JSON (the
// error names the line and column), not one object, or gives a key twice;
// `error` starts with `name` and calls the file "the `what`".
bool ParseSettingsObject(const std::string& text, const std::string& name, const char* what,
                         nlohmann::json& doc, std::string& error);

// Reads at most kJsonSettingsLimit bytes of `path` into `text`. Absent: no
// file; Refused: unreadable or too large, with `error`.
LoadResult ReadSettingsText(const std::string& path, const char* what, std::string& text,
                            std::string& error, Naming naming);

}  // namespace kavro
