// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text export (*.txt): a short header and one tab-separated line per
// point, lines ended by CR LF, 8-bit text.

#include <cstdint>
#include <string>

#include "data/DerivedQuantities.h"
#include "data/DisplayModes.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"

namespace kavro {

struct ExportSource {
  const MethodParameters& parameters;
  FrequencySource frequencySource;  // the difference frequency has fewer decimals
  const PointCollection& points;
  const DerivedQuantities& derived;  // the three axes and baseFrequency
};

// Free space the export asks for: 18 bytes a point and 1000 for the header.
constexpr uint64_t TextExportEstimate(std::size_t points) { return 18 * uint64_t{points} + 1000; }

// Integer(v, w) and Fixed(x, w, d): right-aligned to at least w characters.
std::string FormatInteger(long value, std::size_t width);
std::string FormatFixedWidth(long double value, std::size_t width, int decimals);

std::string FormatTextExport(const ExportSource& source);

// false: `error` names the file and the reason; an earlier file is intact.
bool WriteTextExport(const std::string& path, const ExportSource& source, std::string& error);

}  // namespace kavro
