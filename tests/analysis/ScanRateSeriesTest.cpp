// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanRateSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kavro {
namespace {

TEST(ScanRateSeries, SpeedListsAsTyped) {
  struct Case {
    const char* typed;
    std::vector<std::string> speeds;  // empty: refused
    const char* error;
  };
  const Case cases[] = {
      {"10, 20, 50, 100, 200 mV/s", {"10 mV/s", "20 mV/s", "50 mV/s", "100 mV/s", "200 mV/s"}, ""},
      {"10,20,50,100,200 mV/s", {"10 mV/s", "20 mV/s", "50 mV/s", "100 mV/s", "200 mV/s"}, ""},
      {"10 mV/s, 0.1 V/s", {"10 mV/s", "0.1 V/s"}, ""},
      {"5, 1e-2 V/s", {"5 V/s", "1e-2 V/s"}, ""},
      {"25 mV/s", {"25 mV/s"}, ""},
      {"10, 20, 50", {}, "the last sweep speed needs its unit"},
      {"10, , 50 mV/s", {}, "sweep speed 2 of the list is empty"},
      {"", {}, "no sweep speeds given"},
      {"10, 20 mV/s,", {}, "sweep speed 3 of the list is empty"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> speeds{"kept"};
    std::string error;
    const bool ok = SplitSpeedList(c.typed, speeds, error);
    EXPECT_EQ(ok, !c.speeds.empty()) << c.typed;
    if (ok)
      EXPECT_EQ(speeds, c.speeds) << c.typed;
    else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.typed << ": " << error;
      EXPECT_EQ(speeds, std::vector<std::string>{"kept"}) << c.typed;
    }
  }
}

// Each speed of the list through the sweep-speed rule, in V/s; one speed
// given twice would run twice into one file, whatever units name it.
TEST(ScanRateSeries, SpeedsReadByTheSweepSpeedRule) {
  struct Case {
    const char* typed;
    std::vector<double> speeds;  // empty: refused
    const char* refusal;
  };
  const Case cases[] = {
      {"10, 20, 50 mV/s", {0.010, 0.020, 0.050}, ""},
      {"200 mV/s, 0.1 V/s", {0.2, 0.1}, ""},
      {"10, fast, 50 mV/s", {}, "fast is refused by the sweep-speed rule"},
      {"10, 20, 10 mV/s", {}, "10 mV/s is given twice"},
      {"10 mV/s, 0.01 V/s", {}, "0.01 V/s is given twice"},
      {"10, 20", {}, "the last sweep speed needs its unit, as in \"10, 20, 50 mV/s\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts{"kept"};
    std::vector<double> speeds{-1};
    std::string refusal;
    const bool ok = ReadSeriesSpeeds(c.typed, texts, speeds, refusal);
    EXPECT_EQ(ok, !c.speeds.empty()) << c.typed;
    if (ok) {
      ASSERT_EQ(speeds.size(), c.speeds.size()) << c.typed;
      for (std::size_t k = 0; k < speeds.size(); ++k) EXPECT_NEAR(speeds[k], c.speeds[k], 1e-12) << c.typed;
      EXPECT_EQ(texts.size(), speeds.size()) << c.typed;
    } else {
      EXPECT_EQ(refusal, c.refusal) << c.typed;
      EXPECT_EQ(speeds, std::vector<double>{-1}) << c.typed;
      EXPECT_EQ(texts, std::vector<std::string>{"kept"}) << c.typed;
    }
  }
}

// The couple as typed, in the units of the lab, read into SI units.
TEST(ScanRateSeries, CoupleFromTypedTexts) {
  CouplePhysics c;
  std::string error;
  ASSERT_TRUE(CoupleFromTexts({"", "", "", "", ""}, c, error)) << error;
  EXPECT_EQ(c.electrons, 1);
  EXPECT_DOUBLE_EQ(c.area, 1e-5);  // 0.1 cm2
  EXPECT_EQ(c.diffusion, 0);
  EXPECT_DOUBLE_EQ(c.concentration, 0.07);  // mM = mol/m3
  EXPECT_DOUBLE_EQ(c.temperature, 298.15);
  ASSERT_TRUE(CoupleFromTexts({"2", "", "7.2e-6", "1.5", "37"}, c, error)) << error;
  EXPECT_EQ(c.electrons, 2);
  EXPECT_EQ(c.area, 0);
  EXPECT_DOUBLE_EQ(c.diffusion, 7.2e-10);
  EXPECT_DOUBLE_EQ(c.temperature, 310.15);

  struct Refused {
    CoupleTexts texts;
    const char* says;
  };
  const CouplePhysics before = c;
  for (const Refused& r : {Refused{{"0", "", "", "", ""}, "n 0: a number above 0"},
                           Refused{{"", "0.1", "1e-5", "", ""}, "not both"},
                           Refused{{"", "-1", "", "", ""}, "area (cm2) -1"},
                           Refused{{"", "", "", "x", ""}, "concentration (mM) x"},
                           Refused{{"", "", "", "", "-300"}, "temperature (C) -300"},
                           Refused{{"", "0.1 cm2", "", "", ""}, "area (cm2) 0.1 cm2"}}) {
    EXPECT_FALSE(CoupleFromTexts(r.texts, c, error)) << r.says;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
    EXPECT_EQ(c.electrons, before.electrons);
  }
}

TEST(ScanRateSeries, FileNamesCarryTheSpeedInMillivoltsPerSecond) {
  EXPECT_EQ(SeriesFileName("s", 0.010), "s-010mVs.kvr");
  EXPECT_EQ(SeriesFileName("s", 0.2), "s-200mVs.kvr");
  EXPECT_EQ(SeriesFileName("data/ferro", 1.0), "data/ferro-1000mVs.kvr");
  EXPECT_EQ(SeriesFileName("s", 0.0025), "s-002.5mVs.kvr");
  EXPECT_EQ(SeriesFileName("s", 0.00005), "s-000.05mVs.kvr");
}

// Runs made from the textbook's formulas (not the fits): peak currents
// from 2.69e5 n^1.5 A C D^0.5 v^0.5, separations the table gives at psi 1
// and 0.5 for k0 = 1e-4 m/s, one run without an anodic peak, fed in
// another order than their speeds.
TEST(ScanRateSeries, AnalysisOfRunsTakesDFromTheAreaAndK0FromThePairs) {
  const double d = 1e-9, area = 1e-5, conc = 0.07, k0 = 1e-4;
  const double f = kFaraday / (kGasConstant * 298.15);
  auto speedFor = [&](double psi) { return std::pow(k0 / psi, 2) / (std::numbers::pi * d * f); };
  auto ip = [&](double v) { return 2.69e5 * (area * 1e4) * (conc * 1e-6) * std::sqrt(d * 1e4) * std::sqrt(v); };
  std::vector<SeriesRun> runs;
  auto add = [&](double v, std::optional<double> separation) {
    SeriesRun r;
    r.file = "r" + std::to_string(runs.size());
    r.speed = v;
    r.cathodicPotential = -0.13;
    r.cathodicCurrent = -ip(v);
    if (separation) {
      r.anodicPotential = -0.13 + *separation;
      r.anodicCurrent = 0.8 * ip(v);
    }
    runs.push_back(r);
  };
  add(speedFor(0.5), 0.105);
  add(0.001, 0.058);
  add(speedFor(1), 0.084);
  add(0.0005, std::nullopt);

  const SeriesAnalysis a = AnalyzeSeries(runs, CouplePhysics{1, area, 0, conc, 298.15});
  ASSERT_EQ(a.runs.size(), 4u);
  for (std::size_t k = 1; k < a.runs.size(); ++k) EXPECT_LT(a.runs[k - 1].speed, a.runs[k].speed);
  EXPECT_EQ(a.peak, FittedPeak::Cathodic);
  ASSERT_TRUE(a.randlesSevcik);
  EXPECT_EQ(a.randlesSevcik->fit.points, 4);
  EXPECT_NEAR(a.randlesSevcik->value / d, 1, 0.004);
  ASSERT_TRUE(a.logSlope);
  EXPECT_NEAR(a.logSlope->fit.slope, 0.5, 1e-9);
  EXPECT_EQ(a.rateConstant.status, RateConstantStatus::Estimated);
  // k0 through the fitted D, which is off by the textbook factor's rounding.
  EXPECT_NEAR(a.rateConstant.k0 / k0, 1, 0.003);
  ASSERT_EQ(a.rateConstant.used.size(), 2u);
  EXPECT_EQ(a.runs[std::size_t(a.rateConstant.used[0])].speed, speedFor(1));
  EXPECT_EQ(a.runs[std::size_t(a.rateConstant.used[1])].speed, speedFor(0.5));
  EXPECT_FALSE(a.runs[0].separation());
  EXPECT_NEAR(*a.runs[1].currentRatio(), 0.8, 1e-12);
  EXPECT_NEAR(*a.runs[1].halfWavePotential(), -0.13 + 0.029, 1e-12);

  const std::vector<std::string> summary = SeriesSummaryLines(a);
  // Two pairs wider apart than reversible: D is said to read low.
  EXPECT_TRUE(a.kineticSeparation);
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(summary[2], "Peaks wider apart than reversible: D reads low; give D for k0");
  EXPECT_NE(summary[3].find("diffusion-controlled"), std::string::npos) << summary[3];
  EXPECT_NE(summary[4].find("from "), std::string::npos) << summary[4];
  for (const std::string& line : SeriesTableLines(a)) EXPECT_LE(line.size(), 80u) << line;
  for (const std::string& line : summary) EXPECT_LE(line.size(), 80u) << line;
  const std::string csv = SeriesTableCsv(a);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "file,speed_V_per_s,Epc_V,Epa_V,dEp_V,ipc_A,ipa_A,ipa_over_ipc,E_half_V");
  EXPECT_NE(csv.find("\nr3,0.0005,-0.13,,,"), std::string::npos) << csv;

  // D given instead: the area is fitted, and k0 uses the D given.
  const SeriesAnalysis b = AnalyzeSeries(runs, CouplePhysics{1, 0, d, conc, 298.15});
  ASSERT_TRUE(b.randlesSevcik);
  EXPECT_FALSE(b.randlesSevcik->diffusionFitted);
  EXPECT_NEAR(b.randlesSevcik->value / area, 1, 0.002);
  EXPECT_NEAR(b.rateConstant.k0 / k0, 1, 1e-9);

  // A run without its cathodic peak: the fits take the anodic peaks.
  runs[1].cathodicCurrent.reset();
  EXPECT_EQ(AnalyzeSeries(runs, CouplePhysics{1, area, 0, conc, 298.15}).peak, FittedPeak::Anodic);
}

}  // namespace
}  // namespace kavro
