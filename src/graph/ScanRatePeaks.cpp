// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/ScanRatePeaks.h"

#include "graph/EqcmAnalysis.h"

namespace kavro {

SeriesRun SeriesPeaksOf(const PointCollection& points, int cycle) {
  SeriesRun run;
  if (points.empty()) return run;
  const int wanted = cycle > 0 ? cycle : points[points.size() - 1].cycle;
  for (const CyclePeaks& c : FindPeaks(points)) {
    if (c.cycle != wanted) continue;
    if (c.cathodic) {
      run.cathodicPotential = double(c.cathodic->potential);
      run.cathodicCurrent = double(c.cathodic->aboveBaseline);
    }
    if (c.anodic) {
      run.anodicPotential = double(c.anodic->potential);
      run.anodicCurrent = double(c.anodic->aboveBaseline);
    }
  }
  return run;
}

}  // namespace kavro
