// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/CsvExport.h"

#include "data/QuantityParser.h"
#include "analysis/EqcmAnalysis.h"

namespace kavro {

// Builds the whole CSV text in memory: optional comment lines, the header, then a row per point.
// The reference frequency is fixed once for all rows and the charge is summed once over the full
// run, so the row loop only subtracts the background from them.
std::string CsvText(const PointCollection& points, long double dt, long double baseFrequency,
                    const CrystalSettings& crystal, const CsvOptions& options) {
  const FrequencyReference reference = ReferenceFrequency(points, baseFrequency);
  const Background* bg = options.background;
  std::string out;
  if (options.comments) {
    if (!options.station.empty()) out += "# measured on the " + options.station + "\n";
    out += "# delta_frequency_Hz and delta_mass_kg_per_m2 from the " + reference.Text() + "\n";
    if (bg)
      out += "# background: points " + std::to_string(bg->lo + 1) + " to " + std::to_string(bg->hi + 1) +
             ", drift " + ShortestText(double(bg->drift)) + " Hz/s taken off the frequency change, mean current " +
             ShortestText(double(bg->meanCurrent)) + " A off the charge\n";
  }
  out += kCsvHeader;
  // Without points the header stands alone; the charge sum below would otherwise get -1 as its
  // last index.
  if (points.empty()) return out;
  const int n = int(points.size());
  const std::vector<long double> charge = CumulativeCharge(points, 0, n - 1, dt);
  out.reserve(std::size_t(CsvTextEstimate(std::size_t(n))));
  for (int k = 0; k < n; ++k) {
    const MeasurePoint& p = points[k];
    long double f = p.frequency, q = charge[std::size_t(k)];
    if (bg) {
      // With dt 0.5 s, point index 3 is read at 1.5 s, so a drift of 2 Hz/s takes off 3 Hz, while
      // its time_s column says 2.
      f -= bg->drift * (k * dt);  // the time of the reading, as the background's fit takes it
      q -= bg->meanCurrent * dt * k;
    }
    const double change = double(f - reference.frequency);
    out += std::to_string(k + 1);
    out += ',';
    out += std::to_string(int(p.cycle));
    // The frequency column stays as measured; only the change, mass and charge carry the
    // background correction.
    for (double v : {double(p.potential), double(p.current), double(p.frequency), change,
                     crystal.MassPerArea(change), double(q), double((k + 1) * dt)}) {
      out += ',';
      out += ShortestText(v);
    }
    out += '\n';
  }
  return out;
}

}  // namespace kavro
