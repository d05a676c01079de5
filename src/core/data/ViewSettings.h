// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the graph is looked at, beyond what kavro.ini's graph settings hold:
// kept in kavro-view.json beside kavro.ini (written by "&Config write"),
// every key optional:
//
//   {"numbersAtGridLines": true, "legend": true, "cycleColours": true,
//    "followRun": false}
//
// numbersAtGridLines: a number at every grid line of each axis and the
// unit once per axis (off: the method's end labels alone, as always);
// legend: the cycles' (or files') colours named over the plot;
// cycleColours: a measurement of more than one cycle draws each cycle in
// its own colour; followRun: a run refits the current and frequency axes
// as its points come.
//
// The zoom and pan of the graph are not kept: they belong to one look at
// one measurement.

#include <string>

#include "data/SafeFile.h"

namespace kavro {

constexpr const char* kViewSettingsName = "kavro-view.json";

struct ViewSettings {
  bool numbersAtGridLines = true;
  bool legend = true;
  bool cycleColours = true;
  bool followRun = false;
  bool operator==(const ViewSettings&) const = default;
};

// Reads `path`. Absent: `out` keeps the defaults. Refused: the text does
// not parse, a key is unknown or given twice, or a value is not true or
// false; `error` names the file and the key, and `out` is left as it was.
LoadResult LoadViewSettings(const std::string& path, ViewSettings& out, std::string& error,
                            Naming naming = Naming::User);
bool ParseViewSettings(const std::string& text, const std::string& name, ViewSettings& out,
                       std::string& error);
// Every key, in a fixed order.
std::string ViewSettingsText(const ViewSettings& settings);

}  // namespace kavro
