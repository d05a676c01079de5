// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/CliWorkplace.h"
#include "data/MeasurementFile.h"
#include "support/KavroProcess.h"
#include "support/PdfText.h"

namespace kavro {
namespace {

using Json = nlohmann::json;

// The method of a series on the simulated couple (E0 -100 mV): from 200 mV
// down to -400 mV and back, the current axis wide enough for 200 mV/s.
const QStringList kSeriesMethod{"--begin", "200",          "--max",         "200", "--min", "-400", "--end",
                                "200",     "--current-max", "10 uA",        "--current-min", "-10"};

Json ParsedJson(const Outcome& o) {
  const Json j = Json::parse(o.out.toStdString(), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << o.out.toStdString() << o.err.toStdString();
  return j;
}

// Every speed is an ordinary run into its own file, read back with the
// speed it was run at; --analyze on those files (the speeds read from
// them, not told) gives the numbers the series gave; the JSON carries the
// keys scripts read, in SI units, and nothing else on standard output.
TEST(CliSeries, EachSpeedIsARunAndAnalyzeReadsTheFilesBack) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  QStringList args{"series", "--speeds", "20 mV/s, 50 mV/s, 0.1 V/s", "--stem", "s", "--rest", "1", "--json"};
  args += kSeriesMethod;
  const Outcome o = w.Run(args);
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const Json j = ParsedJson(o);
  ASSERT_EQ(j["runs"].size(), 3u);
  const char* files[] = {"s-020mVs.kvr", "s-050mVs.kvr", "s-100mVs.kvr"};
  const double speeds[] = {0.02, 0.05, 0.1};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(files[k]);
    EXPECT_EQ(j["runs"][k]["file"], files[k]);
    EXPECT_DOUBLE_EQ(j["runs"][k]["speed"].get<double>(), speeds[k]);
    for (const char* key : {"Epc", "Epa", "dEp", "ipc", "ipa"}) EXPECT_TRUE(j["runs"][k].contains(key)) << key;
    Loaded m;
    std::string error;
    ASSERT_TRUE(LoadKvr(w.File(files[k]), m, error)) << error;
    EXPECT_EQ(m.points.size(), 1202u);
    EXPECT_TRUE(o.err.contains(QString("Wrote %1 (1202 points)").arg(files[k]))) << o.err.toStdString();
  }
  for (const char* key : {"slope", "D", "stderr", "r2"}) EXPECT_TRUE(j["randlesSevcik"].contains(key)) << key;
  for (const char* key : {"value", "stderr"}) EXPECT_TRUE(j["logSlope"].contains(key)) << key;
  EXPECT_TRUE(j.contains("k0"));

  const Outcome again = w.Run({"series", "--analyze", "s-020mVs.kvr", "s-100mVs.kvr", "s-050mVs.kvr", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  const Json a = ParsedJson(again);
  EXPECT_EQ(a["runs"], j["runs"]);
  EXPECT_EQ(a["randlesSevcik"], j["randlesSevcik"]);
  EXPECT_EQ(a["logSlope"], j["logSlope"]);

  // The table in words fits the terminal; the CSV holds every run, the
  // images the three plots, the report page the table and the results.
  const Outcome text = w.Run({"series", "--analyze", "s-020mVs.kvr", "s-050mVs.kvr", "--csv", "t.csv", "--png",
                              "p.png", "--svg", "p.svg", "--pdf", "r.pdf"});
  ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
  for (const QString& line : text.out.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
  EXPECT_TRUE(text.out.contains("Randles-Sevcik")) << text.out.toStdString();
  EXPECT_EQ(w.Read("t.csv").count('\n'), 3) << w.Read("t.csv").toStdString();
  const QImage png(w.Path("p.png"));
  ASSERT_EQ(png.size(), QSize(1500, 500));
  for (int third = 0; third < 3; ++third) {
    int dark = 0;
    for (int y = 0; y < png.height(); y += 2)
      for (int x = third * 500; x < third * 500 + 500; x += 2) dark += qGray(png.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200) << "plot " << third;
  }
  const QString svg = QString::fromUtf8(w.Read("p.svg"));
  for (const QString& says : {QStringLiteral("R\u00B2 = "), QStringLiteral("slope "), QStringLiteral("reversible 57.0 mV")})
    EXPECT_TRUE(svg.contains(says)) << says.toStdString();
  const QString page = test::PdfText(w.Path("r.pdf"));
  EXPECT_TRUE(page.contains("Scan-rate series")) << page.toStdString();
  EXPECT_TRUE(page.contains("Randles-Sevcik (2 cathodic peaks)")) << page.toStdString();
  // The first row of the table, spaced as pdftotext sets it.
  EXPECT_TRUE(page.simplified().contains(text.out.split('\n')[2].simplified())) << page.toStdString();

  // An output must be named for what it gets, and never over an input.
  const Outcome misnamed = w.Run({"series", "--analyze", "s-020mVs.kvr", "--svg", "p.png"});
  EXPECT_EQ(misnamed.exitCode, 2);
  EXPECT_TRUE(misnamed.err.contains("--svg p.png: give it a name ending in .svg")) << misnamed.err.toStdString();
  const Outcome over = w.Run({"series", "--analyze", "s-020mVs.kvr", "--csv", "s-020mVs.kvr"});
  EXPECT_EQ(over.exitCode, 2);
}

// The simulated cell's default couple (n 1, 0.1 cm2, 0.07 mM, D 1e-9
// m2/s, 25 C) at five speeds from 200 to -400 mV: D within 3 % of the
// cell's own, the log slope 0.50 +- 0.02, and at the cell's k0 of 0.01 m/s
// no kinetics to see. The same couple with k0 = 1e-5 m/s and the cell's D
// given: k0 within 20 %, from the speeds whose psi = k0 / sqrt(pi D F v /
// RT) lies in Nicholson's table (psi >= 0.1: 10, 20 and 50 mV/s give 0.29,
// 0.20 and 0.13; 100 mV/s 0.09).
TEST(CliSeries, TheSimulatedCoupleGivesItsOwnDAndK0) {
  const double cellD = 1e-9, f = 96485.33212 / (8.314462618 * 298.15);
  QStringList args{"series", "--speeds", "10, 20, 50, 100, 200 mV/s", "--stem", "s", "--json"};
  args += kSeriesMethod;
  {
    Workplace w;
    w.Write("kavro-station.json", kVirtualClock);
    const Outcome o = w.Run(args + QStringList{"--area", "0.1"});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const Json j = ParsedJson(o);
    EXPECT_NEAR(j["randlesSevcik"]["D"].get<double>() / cellD, 1, 0.03) << j.dump();
    EXPECT_GT(j["randlesSevcik"]["r2"].get<double>(), 0.999);
    EXPECT_TRUE(j["randlesSevcik"]["flags"].empty()) << j.dump();
    EXPECT_NEAR(j["logSlope"]["value"].get<double>(), 0.5, 0.02) << j.dump();
    EXPECT_EQ(j["logSlope"]["kind"], "diffusion-controlled");
    EXPECT_TRUE(j["k0"].is_null());
    EXPECT_EQ(j["k0Status"], "reversible in this range");
    for (const Json& run : j["runs"]) {
      // A reversible couple: the peaks some 57 mV apart about E0 -100 mV.
      EXPECT_NEAR(run["dEp"].get<double>(), 0.058, 0.003) << run.dump();
      EXPECT_NEAR(run["halfWavePotential"].get<double>(), -0.1, 0.005) << run.dump();
    }
  }
  {
    Workplace w;
    w.Write("kavro-station.json", R"({"clock": "virtual", "cell": {"couple": {"k0": 1e-5}}})");
    const Outcome o = w.Run(args + QStringList{"--diffusion", "1e-5"});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const Json j = ParsedJson(o);
    EXPECT_NEAR(j["k0"].get<double>() / 1e-5, 1, 0.2) << j.dump();
    std::vector<double> expected;
    for (double v : {0.01, 0.02, 0.05, 0.1, 0.2})
      if (1e-5 / std::sqrt(M_PI * cellD * f * v) >= 0.1) expected.push_back(v);
    EXPECT_EQ(j["k0Speeds"].get<std::vector<double>>(), expected);
    EXPECT_EQ(j["k0Status"], "estimated");
    // D given: the area is fitted, and said to read low from such peaks.
    EXPECT_TRUE(j["randlesSevcik"].contains("area"));
    EXPECT_EQ(j["randlesSevcik"]["flags"][0], "Peaks wider apart than reversible: the area reads low");
  }
}

// Refused before the first run, with nothing written: a speed the rule
// refuses, one the plan cannot hold, a list without its unit, a speed
// given twice, conflicting fit parameters.
TEST(CliSeries, RefusalsComeBeforeAnyRun) {
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case cases[] = {
      {{"--speeds", "10, fast, 50 mV/s"}, "fast is refused by the sweep-speed rule"},
      {{"--speeds", "10, 1e-9 mV/s"}, "at 1e-9 mV/s"},
      {{"--speeds", "10, 20"}, "needs its unit"},
      {{"--speeds", "10, 20, 10 mV/s"}, "10 mV/s is given twice"},
      {{"--speeds", "10 mV/s", "--area", "0.1", "--diffusion", "1e-5"}, "not both"},
      {{"--speeds", "10 mV/s", "--sweep-speed", "5 mV/s"}, "not --sweep-speed"},
      {{"--speeds", "10 mV/s", "--n", "0"}, "n 0: a number above 0 up to 10 is needed"},
      {{"--analyze"}, "--analyze needs the measurement files"},
      {{"--stem", "s"}, "--speeds is needed"},
      {{"--speeds", "10, 20 mV/s", "--stem", "taken"}, "taken-020mVs.kvr"},
      {{"--analyze", "a.kvr", "--speeds", "10 mV/s"}, "--speeds is for a series to run"},
  };
  for (const Case& c : cases) {
    Workplace w;
    w.Write("kavro-station.json", kVirtualClock);
    if (c.args.contains("taken")) w.Write("taken-020mVs.kvr", "a file of before");
    const Outcome o = w.Run(QStringList{"series"} + c.args);
    EXPECT_EQ(o.exitCode, 2) << c.says << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.says)) << c.says << ": " << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("Wrote")) << o.err.toStdString();
    EXPECT_EQ(QDir(w.Path("")).entryList({"*.kvr"}).size(), c.args.contains("taken") ? 1 : 0) << c.says;
  }
}

// Ctrl-C in the middle of a series, on the real clock: during the second
// speed's run (its points so far saved, as kavro run saves them), and
// during the rest before it (nothing measured, no file of it). The series ends there, the finished file is
// whole and named, the station is free.
TEST(CliSeries, StopInTheMiddleKeepsTheFinishedFiles) {
  for (const bool inRest : {false, true}) {
    SCOPED_TRACE(inRest ? "in the rest" : "in a run");
    Workplace w;
    QProcess p;
    // 80 mV of sweep: 0.08 s at 1000 mV/s, 40 s at 2 mV/s.
    w.Start(p, {"series", "--speeds", "1000, 2 mV/s", "--stem", "cut", "--rest", inRest ? "60" : "0", "--begin",
                "0", "--max", "20", "--min", "-20", "--end", "0"});
    QString seen;
    QElapsedTimer t;
    t.start();
    // The first run has returned: the rest is announced, or the second run
    // begun.
    const QString next = inRest ? "Rest of 60.0 s at the begin potential" : "Speed 2 of 2: 2 mV/s";
    while (!seen.contains(next) && t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
      p.waitForReadyRead(100);
      seen += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    ASSERT_TRUE(seen.contains(next)) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Wrote cut-1000mVs.kvr (83 points)")) << seen.toStdString();
    // The second run holds the station, in its rest or its sweep.
    while (!w.Read("station.state").contains("Kavro") && t.elapsed() < 30000) QThread::msleep(10);
    QThread::msleep(500);
    QElapsedTimer stopping;
    stopping.start();
    test::SignalKavro(p, SIGINT);
    const Outcome o = Workplace::Finish(p, 20000);
    EXPECT_LT(stopping.elapsed(), 10000) << "the 60 s rest or the 40 s sweep cut short";
    EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("the finished files are kept: cut-1000mVs.kvr.")) << o.err.toStdString();
    Loaded first;
    std::string error;
    ASSERT_TRUE(LoadKvr(w.File("cut-1000mVs.kvr"), first, error)) << error;
    EXPECT_EQ(first.points.size(), 83u);
    if (inRest) {
      // Stopped in its rest, the run measured nothing yet: no file of it.
      EXPECT_TRUE(o.err.contains("Series stopped at 2 mV/s before its first step")) << o.err.toStdString();
      EXPECT_FALSE(w.Exists("cut-002mVs.kvr"));
    } else {
      EXPECT_TRUE(o.err.contains("Series stopped at 2 mV/s (what it measured is in cut-002mVs.kvr")) << o.err.toStdString();
      Loaded cut;
      ASSERT_TRUE(LoadKvr(w.File("cut-002mVs.kvr"), cut, error)) << error;
      EXPECT_GT(cut.points.size(), 0u);
      EXPECT_LT(cut.points.size(), 83u);
    }
    EXPECT_FALSE(o.out.contains("Randles")) << "no analysis of a stopped series";
    EXPECT_FALSE(w.Read("station.state").contains("Kavro")) << w.Read("station.state").toStdString();
  }
}

}  // namespace
}  // namespace kavro
