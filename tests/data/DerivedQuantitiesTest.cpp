// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "data/DerivedQuantities.h"

namespace kavro {
namespace {

bool Near(long double a, long double b) { return std::fabs(a - b) <= 1e-12L * std::max<long double>(1, std::fabs(b)); }

TEST(DerivePotentials, AxisTextsAndPotentials) {
  struct Case {
    PotentialTexts in;
    bool ok;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {{"0", "-200", "200", "0", "mV"}, true, "-200", "200 mV"},
      {{"0", "200", "-200", "0", "mV"}, true, "200", "-200 mV"},     // downwards
      {{"300", "-200", "200", "0", "mV"}, true, "-200", "300 mV"},   // begin above max
      {{"-300", "-200", "200", "0", "mV"}, true, "-300", "200 mV"},  // begin below min
      {{"0", "-200", "200", "400", "mV"}, true, "-200", "400 mV"},   // end above all
      {{"0", "-200", "200", "-400", "mV"}, true, "-400", "200 mV"},  // end below all
      {{"-500", "200", "-200", "0", "V"}, true, "200", "-500 V"},    // downwards, begin lowest
      {{"500", "200", "-200", "0", "V"}, true, "500", "-200 V"},     // downwards, begin highest
      {{"0", "200", "-200", "-400", "V"}, true, "200", "-400 V"},
      {{"0", "200", "-200", "400", "V"}, true, "400", "-200 V"},
      // Ties keep the earlier text.
      {{"200.0", "-200", "200", "0", "mV"}, true, "-200", "200 mV"},
      {{"0", "-200", "200", "200.0", "mV"}, true, "-200", "200 mV"},
      {{"-200.0", "-200", "200", "-2e2", "mV"}, true, "-200", "200 mV"},
      {{"100.0", "100", "100", "300", "mV"}, true, "100", "300 mV"}, // V1 = V2 runs upwards
      // Failures.
      {{"5", "5", "5", "5", "mV"}, false, "", ""},
      {{"0", "-200", "200", "0", "uV"}, false, "", ""},
      {{"0", "-200", "200", "0", "MV"}, false, "", ""},
      {{"0", "-200", "200", "0", "mv"}, false, "", ""},
      {{"0", "-200", "200", "0", ""}, false, "", ""},
      {{"x", "-200", "200", "0", "mV"}, false, "", ""},
      {{"0", "-200", "200", "0 mV", "mV"}, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.begin + "|" + c.in.min + "|" + c.in.max + "|" + c.in.end + "|" + c.in.unit);
    DerivedQuantities d;
    d.beginPotential = 99;
    ASSERT_EQ(DerivePotentials(c.in, d), c.ok);
    if (!c.ok) {
      EXPECT_EQ(d.beginPotential, 99);
      EXPECT_EQ(d.potentialAxisTexts[0].str(), "");
      continue;
    }
    EXPECT_EQ(d.potentialAxisTexts[0].str(), c.first);
    EXPECT_EQ(d.potentialAxisTexts[1].str(), c.second);
  }
}

TEST(DerivePotentials, DefaultsGiveVolts) {
  DerivedQuantities d;
  ASSERT_TRUE(DerivePotentials(PotentialTexts::Of(MethodParameters::Defaults()), d));
  EXPECT_EQ(d.beginPotential, 0);
  EXPECT_TRUE(Near(d.minPotential, -0.2L));
  EXPECT_TRUE(Near(d.maxPotential, 0.2L));
  EXPECT_EQ(d.endPotential, 0);
  EXPECT_EQ(d.potentialAxis.unitText, "mV");
  EXPECT_EQ(d.potentialAxis.decimals, 1);
  EXPECT_TRUE(Near(d.potentialAxis.min, -0.2L));
}

TEST(DerivePotentials, AxisUpdatedEvenWhenTheUnitIsRefused) {
  // "uV" is not a unit of the potential texts, but the axis range itself
  // parses and is taken.
  DerivedQuantities d;
  EXPECT_FALSE(DerivePotentials({"0", "-200", "200", "0", "uV"}, d));
  EXPECT_EQ(d.potentialAxis.unitText, "uV");
  EXPECT_EQ(d.maxPotential, 0);
  // A bad number still lets the axis through when its two texts parse.
  EXPECT_FALSE(DerivePotentials({"x", "-100", "100", "0", "V"}, d));
  EXPECT_EQ(d.potentialAxis.unitText, "V");
  EXPECT_TRUE(Near(d.potentialAxis.max, 100));
}

TEST(DeriveAll, DefaultsAndFailedParsersLeaveTargets) {
  DerivedQuantities d;
  MethodParameters p = MethodParameters::Defaults();
  p.baseFrequencyText.set("5 MHz");
  DeriveAll(p, d);
  EXPECT_TRUE(Near(d.currentAxis.max, 1e-6L));
  EXPECT_EQ(d.currentAxis.decimals, 3);
  EXPECT_EQ(d.frequencyAxis.unitText, "MHz");
  EXPECT_TRUE(Near(d.baseFrequency, 5e6L));
  EXPECT_TRUE(Near(d.sweepSpeed, 0.01L));

  p.sweepSpeedText.set("fast");
  p.baseFrequencyText.set("-1 Hz");
  p.currentMaxText.set("1");
  DeriveAll(p, d);
  EXPECT_TRUE(Near(d.sweepSpeed, 0.01L));
  EXPECT_TRUE(Near(d.baseFrequency, 5e6L));
  EXPECT_EQ(d.currentAxis.unitText, "uA");
}

TEST(PotentialTexts, StoreIntoWritesTheFiveFields) {
  MethodParameters p = MethodParameters::Defaults();
  PotentialTexts{"1", "2", "3", "4", "V"}.StoreInto(p);
  EXPECT_EQ(p.beginPotentialText.str(), "1");
  EXPECT_EQ(p.endPotentialText.str(), "4");
  EXPECT_EQ(p.potentialUnitText.str(), "V");
  EXPECT_EQ(PotentialTexts::Of(p).max, "3");
}

}  // namespace
}  // namespace kavro
