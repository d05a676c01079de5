// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The peaks a scan-rate series takes from one run's points: the one place
// where the series meets the peak finder.

#include "analysis/ScanRateSeries.h"
#include "data/PointCollection.h"

namespace kavro {

// The cathodic peak of cycle `cycle` (0: the last cycle of the points) and
// the anodic peak paired with it, each with its current above the
// baseline. A peak that is not found stays empty.
SeriesRun SeriesPeaksOf(const PointCollection& points, int cycle);

}  // namespace kavro
