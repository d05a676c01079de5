// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-page report: a frame placed by the page setup, a title band, the
// text block in the upper half and the current and frequency curves in the
// lower half, drawn in the device units of whatever the painter paints on
// (printer, PDF file, image). Drawing only: the printer and its job are the
// window's (print/PrintReport.h).

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/AxisScale.h"
#include "data/CrystalSettings.h"
#include "data/DerivedQuantities.h"
#include "data/DisplaySettings.h"
#include "data/MethodParameters.h"
#include "data/PointCollection.h"

class QPainter;

namespace kavro {

// v rounded to the nearest integer, halves to the even neighbour. Results
// beyond +-2^30 are held there, far outside any page, so that no
// conversion overflows.
int Nearest(long double v);

// Everything the report reads, at the moment of printing.
struct ReportInput {
  const PageSetup& pageSetup;
  const MethodParameters& parameters;
  const DerivedQuantities& derived;  // the three axes, their texts, F0
  const std::string& fileName;
  bool untitled;
  const PointCollection& points;
  // The header line: the program's display name with the station in use
  // (UTF-8), "Kavro" when empty.
  std::string title = {};
  // The crystal: with showMass the frequency curve's numbers and legend
  // are mass per area, and with massUpward a gain is drawn upward; none:
  // frequency change as always.
  const CrystalSettings* crystal = nullptr;
};

// Device coordinates of the page, y growing downwards. Integer divisions
// cut towards zero.
struct ReportGeometry {
  int left = 0, top = 0, right = 0, bottom = 0;
  int w = 0, h = 0, ymid = 0;
  int titleBottom = 0;                  // top + h div 12
  int textLeft = 0, textTop = 0, textRight = 0;  // the text block ends at ymid
  int tx = 0, ty = 0;                   // tick lengths
  long double sx = 0, sy = 0;           // tick spacing
  std::optional<int> y0;                // zero-current line
  std::optional<int> x0;                // zero-potential line
  int ax = 0, ay = 0;                   // tick anchors
  std::array<int, 10> potentialTicks{}; // x of the potential ticks
  std::array<int, 10> currentTicks{};   // y of the current ticks
};

ReportGeometry ComputeReportGeometry(const PageSetup& page, int dpiX, int dpiY,
                                     const AxisScale& potential, const AxisScale& current);

// A number of the lower half: on the potential axis along the bottom, the
// current's at the left edge or the right-hand axis's (frequency or mass)
// at the right, at its tick (the column of a potential tick, the row of a
// current tick), as written.
struct ReportNumber {
  enum class Axis { Potential, Current, RightHand };
  Axis axis;
  int position;
  std::string text;
};
// The numbers drawn with the report font `fontHeight` device units high:
// each is the value at its tick. A mass is that of the change from the
// frequency reference (the base frequency, else the first point).
std::vector<ReportNumber> ReportAxisNumbers(const ReportGeometry& g, const ReportInput& in, int fontHeight);

// The report font's height in device units: the record's screen height
// scaled by dpiY / 100.
int ReportFontHeight(const LogFont& font, int dpiY);

// The text block, 8-bit text, every line ended by CR LF.
std::string ReportText(const ReportInput& in);

// Widths of the report's pens in units of a 300-dpi printer (0.085 mm).
constexpr int kAxisPenUnits = 1, kFrequencyPenUnits = 1, kCurrentPenUnits = 2;

// The curves' inks by where the page goes. A colour printer (and a PDF,
// read on a screen) draws the current in the page setup's line colour and
// the frequency in the graph's blue; a monochrome printer both in black,
// the frequency dashed; any other device (an image) the current in the
// line colour and the frequency in black, the pens the report always had.
enum class ReportInk { Plain, Colour, Monochrome };

// Draws the whole page on an active painter, in its device's resolution;
// the pens are as wide as on a 300-dpi printer whatever the resolution.
void DrawReport(QPainter& painter, const ReportInput& in, ReportInk ink = ReportInk::Plain);

// The page as a PDF file in the file `path`, the page Qt's PDF printer
// makes of it: A4 upright, 10-point margins, 1200 dots per inch, in
// colour, titled "Kavro". false, with `reason`, when the file cannot be
// opened, the page cannot be drawn or the file not written whole.
bool WriteReportPdf(const std::string& path, const ReportInput& in, std::string& reason);

}  // namespace kavro
