// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON reader of the stations' settings files.

#include <nlohmann/json.hpp>
#include <string>

namespace kavro::driver {

// Members keep the order of the file, so a message names the first fault.
using Json = nlohmann::ordered_json;

// Parses the whole of `text` (RFC 8259; numbers must fit a double) into
// `doc`. A key given twice in one object or nesting deeper than 32 levels
// is refused too. The library's exceptions end here: on failure `error`
// says "line L, column C: what" and `doc` is untouched.
bool ParseJsonDocument(const std::string& text, Json& doc, std::string& error);

}  // namespace kavro::driver
