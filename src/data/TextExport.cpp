// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/TextExport.h"

#include "data/QuantityParser.h"
#include "data/Readouts.h"
#include "data/SafeFile.h"

namespace kavro {

namespace {

void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

}  // namespace

std::string FormatInteger(long value, std::size_t width) {
  std::string out;
  AppendPadded(out, std::to_string(value), width);
  return out;
}

std::string FormatFixedWidth(long double value, std::size_t width, int decimals) {
  std::string out;
  AppendPadded(out, FormatFixed(value, decimals), width);
  return out;
}

namespace {

// `value` with `decimals` decimals, right-aligned with blanks to `width`.
void AppendFixed(std::string& out, long double value, int decimals, std::size_t width) {
  AppendPadded(out, FormatFixed(value, decimals), width);
}

}  // namespace

std::string FormatTextExport(const ExportSource& s) {
  const MethodParameters& p = s.parameters;
  const DerivedQuantities& d = s.derived;
  const char* eol = "\r\n";
  std::string out;
  out.reserve(TextExportEstimate(s.points.size()));
  out += "Kavro";
  out += eol;
  out += p.description.str();
  out += eol;
  out += "Electrodes: " + FormatInteger(p.electrodes, 0) + eol;
  out += "Sweep speed: " + p.sweepSpeedText.str() + eol;
  out += "Number of cycles: " + FormatInteger(p.cycles, 0) + eol;
  out += "Potential step: " + FormatFixedWidth(p.potentialStep * 1000, 0, 1) + " mV" + eol;
  out += eol;
  out += "Cycle\tPotent.\tCurrent\tFreq.";
  out += eol;
  out += "\t[" + d.potentialAxis.unitText + "]\t[" + d.currentAxis.unitText + "]\t[" +
         d.frequencyAxis.unitText + "]";

  // The frequency column is the change from the base frequency, with two
  // more decimals than the axis for the difference frequency, four else.
  // Every column is the extended-precision quotient's text.
  const int frequencyDecimals = FrequencyReadoutDecimals(d.frequencyAxis, s.frequencySource);
  const long double base = d.baseFrequency;
  for (const MeasurePoint& point : s.points) {
    // CR LF, the cycle in at least two places and a tab.
    out += eol;
    AppendPadded(out, std::to_string(point.cycle), 2);
    out += '\t';
    AppendFixed(out, point.potential / d.potentialAxis.divisor, d.potentialAxis.decimals, 6);
    out += '\t';
    AppendFixed(out, point.current / d.currentAxis.divisor, d.currentAxis.decimals, 6);
    out += '\t';
    AppendFixed(out, (point.frequency - base) / d.frequencyAxis.divisor, frequencyDecimals, 8);
  }
  // The unit line or the last point line ends the file with its CR LF.
  out += eol;
  return out;
}

bool WriteTextExport(const std::string& path, const ExportSource& source, std::string& error) {
  std::string reason;
  if (WriteFileSafely(path, FormatTextExport(source), reason)) return true;
  error = "The file " + path + " could not be written: " + reason + ".";
  return false;
}

}  // namespace kavro
