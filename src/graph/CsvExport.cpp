// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/CsvExport.h"

#include "data/QuantityParser.h"
#include "graph/EqcmAnalysis.h"

namespace kavro {

// Builds the whole table in memory, one row per point, after computing the cumulative charge once
// for all points. Without points the result is the header alone, and the early return keeps the
// index n - 1 from becoming -1.
std::string CsvText(const PointCollection& points, long double dt, long double baseFrequency,
                    const CrystalSettings& crystal) {
  std::string out = kCsvHeader;
  if (points.empty()) return out;
  const int n = int(points.size());
  const std::vector<long double> charge = CumulativeCharge(points, 0, n - 1, dt);
  // Reserves about 150 bytes a row to avoid repeated reallocation; longer rows still fit, as the
  // string grows.
  out.reserve(out.size() + std::size_t(n) * 150);
  for (int k = 0; k < n; ++k) {
    const MeasurePoint& p = points[k];
    const double change = double(p.frequency - baseFrequency);
    out += std::to_string(k + 1);
    out += ',';
    out += std::to_string(int(p.cycle));
    for (double v : {double(p.potential), double(p.current), double(p.frequency), change,
                     crystal.MassPerArea(change), double(charge[std::size_t(k)])}) {
      out += ',';
      out += ShortestText(v);
    }
    out += '\n';
  }
  return out;
}

}  // namespace kavro
