// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanRatePeaks.h"

#include "analysis/CvPeaks.h"

namespace kavro {

SeriesRun SeriesPeaksOf(const PointCollection& points, int cycle) {
  SeriesRun run;
  if (points.empty()) return run;
  const int wanted = cycle > 0 ? cycle : points[points.size() - 1].cycle;
  const std::vector<CvPeak> peaks = AllPeaks(FindCvPeaks(points, PeakMethod{}));
  // The cycle's first cathodic peak, and the anodic peak it pairs with
  // (the first after it, whatever cycle the count files it under).
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const CvPeak& c = peaks[k];
    if (c.branch != SweepDirection::Cathodic || c.cycle != wanted) continue;
    run.cathodicPotential = double(c.potential);
    run.cathodicCurrent = double(c.netCurrent);
    if (c.separation)
      for (std::size_t a = k + 1; a < peaks.size(); ++a)
        if (peaks[a].branch == SweepDirection::Anodic && peaks[a].separation) {
          run.anodicPotential = double(peaks[a].potential);
          run.anodicCurrent = double(peaks[a].netCurrent);
          break;
        }
    break;
  }
  return run;
}

}  // namespace kavro
