// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ViewSettings.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "data/JsonSettings.h"

namespace kavro {

namespace {

// Reads and writes the view settings as a JSON object of booleans. One table pairs each key with
// its member, and both the parser and the writer go through it, so a new setting needs one entry
// there to be read and written. Loading fetches the text first and parses it only when that
// succeeded.
constexpr const char* kWhat = "view settings";

// The keys in the order the file is written, each with its member.
using Flag = bool ViewSettings::*;
constexpr std::array<std::pair<const char*, Flag>, 4> kKeys{{
    {"numbersAtGridLines", &ViewSettings::numbersAtGridLines},
    {"legend", &ViewSettings::legend},
    {"cycleColours", &ViewSettings::cycleColours},
    {"followRun", &ViewSettings::followRun},
}};

}  // namespace

bool ParseViewSettings(const std::string& text, const std::string& name, ViewSettings& out,
                       std::string& error) {
  nlohmann::json doc;
  if (!ParseSettingsObject(text, name, kWhat, doc, error)) return false;
  // Starts from the member defaults, not from what `out` holds, so a key left out of the text gets
  // its default.
  ViewSettings s;
  for (const auto& [key, value] : doc.items()) {
    const auto* known = std::find_if(kKeys.begin(), kKeys.end(),
                                     [&wanted = key](const auto& k) { return wanted == k.first; });
    if (known == kKeys.end()) {
      error = name + ": unknown key \"" + key + "\"";
      return false;
    }
    if (!value.is_boolean()) {
      error = name + ": \"" + key + "\" must be true or false";
      return false;
    }
    s.*(known->second) = value.get<bool>();
  }
  // Reached only when every key has passed; a refusal halfway leaves `out` untouched.
  out = s;
  return true;
}

LoadResult LoadViewSettings(const std::string& path, ViewSettings& out, std::string& error,
                            Naming naming) {
  std::string text;
  // Any result but Loaded goes back unchanged, before `out` is touched.
  if (const LoadResult read = ReadSettingsText(path, kWhat, text, error, naming);
      read != LoadResult::Loaded)
    return read;
  return ParseViewSettings(text, path, out, error) ? LoadResult::Loaded : LoadResult::Refused;
}

std::string ViewSettingsText(const ViewSettings& s) {
  std::string text = "{";
  // The comma goes before each entry but the first, so none trails the last.
  for (std::size_t k = 0; k < kKeys.size(); ++k)
    text += std::string(k ? ",\n  \"" : "\n  \"") + kKeys[k].first + "\": " +
            (s.*(kKeys[k].second) ? "true" : "false");
  return text + "\n}\n";
}

}  // namespace kavro
