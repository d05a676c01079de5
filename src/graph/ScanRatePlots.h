// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of a scan-rate series, on any paint device (widget, image,
// SVG, printer, PDF): the peak current against the root of the speed with
// the line through the origin and its R^2, log ip against log v with its
// line and slope, and the peak separation against the speed beside the
// reversible one; and the one-page report of the series.

#include <QRect>
#include <QString>
#include <string>

#include "analysis/ScanRateSeries.h"

class QPainter;

namespace kavro {

enum class SeriesPlot { RootSpeed, LogLog, Separation };

// One plot in `area`, its texts in the painter's font.
void DrawSeriesPlot(QPainter& p, const QRect& area, const SeriesAnalysis& a, SeriesPlot which);
// The three side by side in `area`.
void DrawSeriesPlots(QPainter& p, const QRect& area, const SeriesAnalysis& a);
// The report page in `page`: the title, the table, the results in words,
// the three plots.
void DrawSeriesReport(QPainter& p, const QRect& page, const SeriesAnalysis& a, const QString& title);

// The three plots as a PNG or SVG file, chosen by the name's extension
// (.png, .svg; 1500 x 500 pixels). false, with `reason`, for another
// extension or a file that cannot be written.
bool WriteSeriesPlots(const std::string& path, const SeriesAnalysis& a, std::string& reason);
// The report page as a one-page A4 PDF file.
bool WriteSeriesReportPdf(const std::string& path, const SeriesAnalysis& a, const QString& title,
                          std::string& reason);

}  // namespace kavro
