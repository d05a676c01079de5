// SPDX-License-Identifier: GPL-3.0-or-later
// Read-outs and the text export round a value the same way: halves away
// from zero, and no minus sign on a value that rounds to zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/QuantityParser.h"
#include "data/Readouts.h"
#include "data/TextExport.h"

namespace kavro {
namespace {

// Compares read-out texts with expected strings, then exports a few points and compares each
// exported number with both the expected text and the read-out of the same point. The export is
// cut into lines and then into tab-separated fields by Split, which keeps empty pieces so that
// field positions stay fixed. Axis supplies the unit, decimals and divisor that both outputs work
// from.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    // After the last separator end is npos, and the oversized length makes substr stop at the end
    // of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    // The separator must not be empty, or start would never move on.
    start = end + separator.size();
  }
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A text of blanks only has no first character to keep; passing npos on to substr would throw.
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The axis reaches one displayed unit to each side of zero: mV with divisor 1e-3 spans -0.001 to
// 0.001 V.
AxisScale Axis(const char* unit, int decimals, long double divisor) {
  AxisScale a;
  a.min = -divisor;
  a.max = divisor;
  a.extent = divisor;
  a.decimals = static_cast<uint8_t>(decimals);
  a.divisor = divisor;
  a.unitText = unit;
  return a;
}

TEST(Readouts, TextsOfTheStatusFields) {
  struct Case {
    long double value;
    AxisScale axis;
    // Passed separately from the axis decimals, and it decides: the uA row has 2 on its axis but
    // shows 4.
    int decimals;
    const char* text;
  };
  // The value is divided by the divisor before rounding: -4e-5 V is -0.04 mV, which at one decimal
  // becomes 0.0 without a sign.
  const Case cases[] = {
      {-0.25L, Axis("mV", 1, 1e-3L), 1, "-250.0 mV"},
      {1.5e-6L, Axis("uA", 2, 1e-6L), 4, "1.5000 uA"},
      // Exact halves (binary fractions) go away from zero.
      {-0.515625L, Axis("Hz", 1, 1), 5, "-0.51563 Hz"},
      {0.515625L, Axis("Hz", 1, 1), 5, "0.51563 Hz"},
      {-0.125L, Axis("V", 2, 1), 2, "-0.13 V"},
      {2.5L, Axis("Hz", 0, 1), 0, "3 Hz"},
      // What rounds to zero has no sign.
      {-4e-6L, Axis("Hz", 1, 1), 5, "0.00000 Hz"},
      {-4e-5L, Axis("mV", 1, 1e-3L), 1, "0.0 mV"},
      {-1e-12L, Axis("uA", 3, 1e-6L), 3, "0.000 uA"},
      {-0.0L, Axis("MHz", 2, 1e6L), 6, "0.000000 MHz"},
      // At most 20 characters of number.
      {1e30L, Axis("A", 3, 1), 3, "10000000000000000000 A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadoutText(c.value, c.axis, c.decimals), c.text) << static_cast<double>(c.value);
}

// A point's line in the export holds the numbers its read-outs show.
TEST(Readouts, TheExportWritesTheNumbersTheReadoutsShow) {
  DerivedQuantities d;
  d.potentialAxis = Axis("V", 3, 1);
  d.currentAxis = Axis("A", 2, 1);
  d.frequencyAxis = Axis("Hz", 1, 1);
  // Points hold the absolute frequency, while the outputs show the difference from this base: 1100
  // appears as 100.00000.
  d.baseFrequency = 1000;
  struct Case {
    MeasurePoint point;
    const char* potential;
    const char* current;
    const char* frequency;
  };
  // 1000 - 0.515625 is exact in binary, so subtracting the base gives back the exact half that the
  // rounding is tested on.
  const Case cases[] = {
      {{1, -0.0625L, 0.125L, 1000 - 0.515625L}, "-0.063", "0.13", "-0.51563"},
      {{1, 0.0625L, -0.125L, 1000 + 0.515625L}, "0.063", "-0.13", "0.51563"},
      {{2, -0.0001L, -1e-9L, 1000 - 4e-6L}, "0.000", "0.00", "0.00000"},
      {{2, -0.2L, 1.5e-3L, 1100}, "-0.200", "0.00", "100.00000"},
  };
  PointCollection points;
  for (const Case& c : cases) points.Append(c.point);
  const MethodParameters parameters = MethodParameters::Defaults();
  const std::vector<std::string> lines = Split(FormatTextExport({parameters, FrequencySource::Microbalance, points, d}), "\r\n");
  // The column header marks where the points begin, whatever number of lines precedes it.
  const auto header = std::find(lines.begin(), lines.end(), "\t[V]\t[A]\t[Hz]");
  ASSERT_NE(header, lines.end());
  const std::size_t first = std::size_t(header - lines.begin()) + 1;
  // Guards the indexing of lines in the loop below.
  ASSERT_GE(lines.size(), first + std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::vector<std::string> fields = Split(lines[first + k], "\t");
    ASSERT_EQ(fields.size(), 4) << k;
    const MeasurePoint& p = points[k];
    // The frequency takes its decimals from FrequencyReadoutDecimals, five here, not from its
    // axis, which has one.
    const std::string shown[] = {
        ReadoutText(p.potential, d.potentialAxis, d.potentialAxis.decimals),
        ReadoutText(p.current, d.currentAxis, d.currentAxis.decimals),
        ReadoutText(p.frequency - d.baseFrequency, d.frequencyAxis, FrequencyReadoutDecimals(d.frequencyAxis, FrequencySource::Microbalance))};
    const char* expected[] = {c.potential, c.current, c.frequency};
    const char* units[] = {" V", " A", " Hz"};
    for (int f = 0; f < 3; ++f) {
      // Field 0 is skipped, so the three quantities are fields 1 to 3; padding around the number
      // does not count.
      EXPECT_EQ(Trimmed(fields[f + 1]), expected[f]) << k << " field " << f;
      EXPECT_EQ(shown[f], std::string(expected[f]) + units[f]) << k << " field " << f;
    }
  }
}

}  // namespace
}  // namespace kavro
