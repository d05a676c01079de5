// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/TextExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// printf's fixed-point text of `value` is FormatFixed's: the value is not
// exactly halfway between two results (printf rounds those to even) and
// is not a negative one that rounds to zero (printf keeps its sign). Not
// a number and infinities are left to FormatFixed as well.
bool PrintfAgrees(long double value, int decimals) {
  if (!std::isfinite(value)) return false;
  if (value < 0 && value > -0.5L) {
    // Rounds to zero at these decimals when |value| * 10^d <= 1/2; a
    // value this small is rare enough to be left to the plain path.
    // A margin over the half covers the round-off of the scaling.
    constexpr long double kHalf = 0.5L + 1e-12L;
    long double scaled = -value;
    for (int k = 0; k < decimals && scaled <= kHalf; ++k) scaled *= 10;
    if (scaled <= kHalf) return false;
  }
  return !IsHalfway(value, decimals);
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
  const int potentialDecimals = d.potentialAxis.decimals;
  const int currentDecimals = d.currentAxis.decimals;
  const int freqDecimals = std::max(frequencyDecimals, 0);
  for (const MeasurePoint& point : s.points) {
    const long double e = point.potential / d.potentialAxis.divisor;
    const long double i = point.current / d.currentAxis.divisor;
    const long double f = (point.frequency - base) / d.frequencyAxis.divisor;
    // CR LF, the cycle in at least two places and a tab, then the three
    // columns right-aligned, in one formatting call. printf rounds a value
    // exactly halfway to even and keeps the sign of a negative value that
    // rounds to zero; a line with such a value is made field by field by
    // FormatFixed instead, whose rule is the program's.
    if (!PrintfAgrees(e, potentialDecimals) || !PrintfAgrees(i, currentDecimals) ||
        !PrintfAgrees(f, freqDecimals)) {
      out += eol;
      AppendPadded(out, std::to_string(point.cycle), 2);
      out += '\t';
      AppendFixed(out, e, potentialDecimals, 6);
      out += '\t';
      AppendFixed(out, i, currentDecimals, 6);
      out += '\t';
      AppendFixed(out, f, freqDecimals, 8);
      continue;
    }
    const std::size_t at = out.size();
    std::size_t room = 96;
    for (;;) {
      out.resize(at + room);
      const int n = std::snprintf(out.data() + at, room + 1, "\r\n%2u\t%6.*Lf\t%6.*Lf\t%8.*Lf",
                                  unsigned(point.cycle), potentialDecimals, e, currentDecimals, i,
                                  freqDecimals, f);
      if (n < 0) {  // cannot happen with these conversions
        out.resize(at);
        break;
      }
      if (std::size_t(n) <= room) {
        out.resize(at + std::size_t(n));
        break;
      }
      room = std::size_t(n);  // a huge value: once more with room for it
    }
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
