// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DataTestSupport.h"
#include "data/Real48.h"
#include "data/TextExport.h"

namespace kavro {
namespace {

using namespace testing_data;

const char* const kDefaultHeader =
    "Kavro\r\n"
    "Date & time: \r\nName: \r\nOperator: \r\n\r\n"
    "Electrodes: 2\r\n"
    "Sweep speed: 10 mV/s\r\n"
    "Number of cycles: 1\r\n"
    "Potential step: 1.0 mV\r\n"
    "\r\n"
    "Cycle\tPotent.\tCurrent\tFreq.\r\n"
    "\t[mV]\t[uA]\t[MHz]\r\n";

struct ExportFixture : ScratchDir {
  void SetUp() override {
    ScratchDir::SetUp();
    parameters = MethodParameters::Defaults();
    parameters.baseFrequencyText.set("5 MHz");
    DeriveAll(parameters, derived);
  }
  std::string Export(FrequencySource source = FrequencySource::Microbalance) { return FormatTextExport({parameters, source, points, derived}); }
  MethodParameters parameters;
  DerivedQuantities derived;
  PointCollection points;
};

TEST_F(ExportFixture, EmptyMeasurementGivesTheHeaderOnly) {
  EXPECT_EQ(Export(), kDefaultHeader);
}

TEST_F(ExportFixture, PointLines) {
  points.Append(MeasurePoint{1, -0.2L, 1.5E-7L, 5000100.0L});
  EXPECT_EQ(Export(FrequencySource::Microbalance), std::string(kDefaultHeader) + " 1\t-200.0\t 0.150\t0.000100\r\n");
  EXPECT_EQ(Export(FrequencySource::Reference), std::string(kDefaultHeader) + " 1\t-200.0\t 0.150\t0.000100\r\n");
  EXPECT_EQ(Export(FrequencySource::Difference), std::string(kDefaultHeader) + " 1\t-200.0\t 0.150\t  0.0001\r\n");

  // Widths are minimums: wider values are written in full.
  points.Clear();
  points.Append(MeasurePoint{123, -12.3456L, -0.0012345L, 4000000.0L});
  points.Append(MeasurePoint{2, 0, 0, 5000000.0L});
  EXPECT_EQ(Export(FrequencySource::Difference), std::string(kDefaultHeader) +
                                                    "123\t-12345.6\t-1234.500\t -1.0000\r\n"
                                                    " 2\t   0.0\t 0.000\t  0.0000\r\n");
}

// Each point line is Integer and Fixed of its fields, whatever the values:
// random points of every sign and size around bases that are and are not
// doubles, frequencies far from the base, huge values wider than a field.
TEST_F(ExportFixture, PointLinesOfRandomPointsAreTheirFieldsTexts) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> u(-1, 1);
  for (long double base : {5e6L, 5e6L + 1.0L / 3, 9.99e6L, 0.0L}) {
    derived.baseFrequency = base;
    points.Clear();
    for (int i = 0; i < 3000; ++i) {
      const int k = i % 10;
      const long double e = k == 9 ? 1e30L * u(rng) : std::ldexp(u(rng), int(rng() % 12) - 10);
      const long double c = k == 8 ? -1e-9L * std::fabs(u(rng)) : std::ldexp(u(rng), -int(rng() % 30));
      const long double f = k == 7 ? 0.0L : k == 6 ? 3e7L * std::fabs(u(rng)) : base + 500 * u(rng);
      points.Append(MeasurePoint{static_cast<uint8_t>(rng()), e, c, f});
    }
    for (FrequencySource source : {FrequencySource::Microbalance, FrequencySource::Difference}) {
      const int fd = derived.frequencyAxis.decimals + (source == FrequencySource::Difference ? 2 : 4);
      std::string expected = kDefaultHeader;
      expected.resize(expected.size() - 2);  // the CR LF comes with each line
      for (const MeasurePoint& p : points) {
        expected += "\r\n";
        expected += (p.cycle < 10 ? " " : "") + FormatInteger(p.cycle, 0) + "\t";
        expected += FormatFixedWidth(p.potential / derived.potentialAxis.divisor, 6, derived.potentialAxis.decimals) + "\t";
        expected += FormatFixedWidth(p.current / derived.currentAxis.divisor, 6, derived.currentAxis.decimals) + "\t";
        expected += FormatFixedWidth((p.frequency - base) / derived.frequencyAxis.divisor, 8, fd);
      }
      expected += "\r\n";
      const std::string got = Export(source);
      ASSERT_EQ(got.size(), expected.size()) << static_cast<double>(base) << " " << Stored(source);
      ASSERT_EQ(got, expected) << static_cast<double>(base) << " " << Stored(source);
    }
  }
}

// Values exactly halfway between two texts round away from zero, and a
// negative value that rounds to zero has no sign, in every column (printf
// alone would give 0.2, -0.062, -0.000).
TEST_F(ExportFixture, ExactHalvesRoundAwayFromZeroAndZeroHasNoSign) {
  derived.potentialAxis.divisor = derived.currentAxis.divisor = derived.frequencyAxis.divisor = 1;
  derived.potentialAxis.decimals = 1;
  derived.currentAxis.decimals = 3;
  derived.frequencyAxis.decimals = 0;  // 4 more in the column
  derived.baseFrequency = 0;
  points.Append(MeasurePoint{1, 0.25L, -0.0625L, 0.03125L});
  points.Append(MeasurePoint{2, -0.04L, -0.0004L, -0.00004L});
  points.Append(MeasurePoint{3, -0.75L, 0.1875L, -0.09375L});
  std::string expected = kDefaultHeader;
  expected.resize(expected.size() - 2);
  expected += "\r\n 1\t   0.3\t-0.063\t  0.0313"
              "\r\n 2\t   0.0\t 0.000\t  0.0000"
              "\r\n 3\t  -0.8\t 0.188\t -0.0938\r\n";
  EXPECT_EQ(Export(), expected);
}

TEST_F(ExportFixture, HeaderFollowsTheParameters) {
  parameters.electrodes = 3;
  parameters.cycles = 12;
  parameters.sweepSpeedText.set("5 V/min");
  parameters.potentialStep = RoundToReal48(0.00012L);
  parameters.description.set("one line");
  parameters.currentMaxText.set("10 nA");
  parameters.potentialUnitText.set("V");
  DeriveAll(parameters, derived);
  EXPECT_EQ(Export(),
            "Kavro\r\none line\r\nElectrodes: 3\r\nSweep speed: 5 V/min\r\nNumber of cycles: 12\r\n"
            "Potential step: 0.1 mV\r\n\r\nCycle\tPotent.\tCurrent\tFreq.\r\n\t[V]\t[nA]\t[MHz]\r\n");
}

TEST_F(ExportFixture, SizeEstimate) {
  EXPECT_EQ(TextExportEstimate(2000), 37000u);
  EXPECT_EQ(TextExportEstimate(16100), 290800u);
  EXPECT_EQ(TextExportEstimate(0), 1000u);
}

TEST_F(ExportFixture, WrittenFileAndFailedWrite) {
  points.Append(MeasurePoint{1, -0.2L, 1.5E-7L, 5000100.0L});
  std::string error;
  ASSERT_TRUE(WriteTextExport(Path("m.txt"), {parameters, FrequencySource::Microbalance, points, derived}, error)) << error;
  std::string text = Export();
  EXPECT_EQ(ReadAll(Path("m.txt")), Bytes(text.begin(), text.end()));
  file_faults::FailAt(1);
  EXPECT_FALSE(WriteTextExport(Path("m.txt"), {parameters, FrequencySource::Difference, points, derived}, error));
  EXPECT_EQ(error, "The file " + Path("m.txt") + " could not be written: Input/output error.");
  EXPECT_EQ(ReadAll(Path("m.txt")), Bytes(text.begin(), text.end()));
}

}  // namespace
}  // namespace kavro
