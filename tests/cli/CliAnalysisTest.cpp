// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro analyze`, `kavro peaks` and `kavro export --csv` on measurements
// the program made on the simulated station: the numbers an EQCM user
// takes from a voltammogram, against what the simulated cell is made of.

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "data/MeasurementFile.h"
#include "data/Real48.h"
#include "support/KavroProcess.h"

namespace kavro {
namespace {

using test::Outcome;

// A directory with a simulated station of its own (virtual clock) and the
// measurements of one run in it.
class Bench {
 public:
  explicit Bench(const QByteArray& station) {
    EXPECT_TRUE(dir_.isValid());
    Write("kavro-station.json", station);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  Outcome Kavro(const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_STATION_STATE", Path("station.state"));
    env.remove("KAVRO_STATION_CONFIG");
    env.remove("DISPLAY");
    return test::RunKavro(args, env, dir_.path(), 120000);
  }

 private:
  QTemporaryDir dir_;
};

// Copper (n = 2) deposited from -200 mV on to -500 mV and stripped on the
// way back: no drift, no noise, so the microbalance sees only the film.
class Deposition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bench_ = new Bench(R"({"clock": "virtual", "cell": {"model": "deposition",
                         "couple": {"n": 2}}, "qcm": {"drift": 0}})");
    const Outcome run = bench_->Kavro({"run", "--begin", "200", "--max", "200", "--min", "-500",
                                       "--end", "200", "--unit", "mV", "--current-min", "-20 uA",
                                       "--current-max", "20 uA", "--out", "d.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete bench_;
    bench_ = nullptr;
  }
  static Bench* bench_;
};
Bench* Deposition::bench_ = nullptr;

double JsonValue(const Outcome& o) {
  return QJsonDocument::fromJson(o.out.toUtf8()).object().value("value").toDouble(NAN);
}

TEST_F(Deposition, MassPerElectronOfCopperIsHalfItsMolarMass) {
  // The stripping wave: the film leaves the crystal on the way back up.
  const Outcome o = bench_->Kavro({"analyze", "d.kvr", "--from", "-500 mV", "--to", "-150 mV",
                                   "--branch", "forward", "--mass-per-electron", "--json"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QJsonObject j = QJsonDocument::fromJson(o.out.toUtf8()).object();
  EXPECT_EQ(j.value("analysis").toString(), "mass-per-electron");
  EXPECT_EQ(j.value("unit").toString(), "g/mol");
  EXPECT_NEAR(j.value("value").toDouble(), 63.546 / 2, 0.01 * 63.546 / 2);
  EXPECT_LT(j.value("from").toInt(), j.value("to").toInt());
  // A crystal twice as sensitive sees each nanogram as twice the hertz.
  bench_->Write("twice.json", QByteArray(R"({"sensitivity": )") +
                                  QByteArray::number(2 * 5.66009e6) + "}");
  const Outcome twice =
      bench_->Kavro({"analyze", "d.kvr", "--crystal-config", "twice.json", "--from", "-500 mV",
                     "--to", "-150 mV", "--branch", "anodic", "--mass-per-electron", "--json"});
  ASSERT_EQ(twice.exitCode, 0) << twice.err.toStdString();
  EXPECT_NEAR(JsonValue(twice), j.value("value").toDouble() / 2, 0.02);
}

TEST_F(Deposition, AnalysesPrintTheWindowsReadOut) {
  struct Case {
    QStringList args;
    const char* starts;
  };
  const Case cases[] = {
      {{"--from", "1", "--to", "700", "--charge"}, "Total charge: -"},
      {{"--from", "700", "--to", "1", "--peak-charge"}, "Peak charge: "},
      {{"--from", "1", "--to", "100", "--resistance"}, "Resistance: "},
      {{"--from", "-500 mV", "--to", "-150 mV", "--branch", "anodic", "--mass-per-electron"},
       "Mass per electron: 3"},
  };
  for (const Case& c : cases) {
    const Outcome o = bench_->Kavro(QStringList{"analyze", "d.kvr"} + c.args);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.startsWith(c.starts)) << o.out.toStdString();
  }
  // The charge in coulombs, the same whichever end comes first.
  const double q = JsonValue(bench_->Kavro({"analyze", "d.kvr", "--from", "1", "--to", "700",
                                            "--charge", "--json"}));
  EXPECT_EQ(q, JsonValue(bench_->Kavro({"analyze", "d.kvr", "--from", "700", "--to", "1",
                                        "--charge", "--json"})));
  EXPECT_LT(q, -1e-6);
}

TEST_F(Deposition, RefusalsAreUsageErrors) {
  const QStringList refused[] = {
      {"analyze", "d.kvr", "--from", "1", "--to", "9"},
      {"analyze", "d.kvr", "--from", "1", "--to", "9", "--charge", "--resistance"},
      {"analyze", "d.kvr", "--from", "0", "--to", "9", "--charge"},
      {"analyze", "d.kvr", "--from", "1", "--to", "99999", "--charge"},
      {"analyze", "d.kvr", "--from", "-0.2", "--to", "9", "--charge"},
      {"analyze", "d.kvr", "--from", "-200 mV", "--to", "9", "--cycle", "2", "--charge"},
      {"analyze", "d.kvr", "--from", "1", "--to", "9", "--branch", "up", "--charge"},
  };
  for (const QStringList& args : refused) {
    const Outcome o = bench_->Kavro(args);
    EXPECT_EQ(o.exitCode, 2) << args.join(' ').toStdString() << ": " << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("usage: kavro analyze")) << o.err.toStdString();
  }
}

TEST_F(Deposition, PotentialsTakeTheFirstBranchThatHoldsBothOrSayWhatIsMissing) {
  // Both potentials lie on the first, cathodic branch (200 -> -500 mV):
  // its points, named with the branch, not one point of another branch.
  const Outcome o = bench_->Kavro({"analyze", "d.kvr", "--from", "-150 mV", "--to", "-50 mV", "--charge", "--json"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QJsonObject j = QJsonDocument::fromJson(o.out.toUtf8()).object();
  EXPECT_EQ(j.value("branch").toString(), "cathodic");
  EXPECT_EQ(j.value("cycle").toInt(), 1);
  EXPECT_EQ(j.value("from").toInt(), 251);  // 200 mV is point 1, 1 mV a point
  EXPECT_EQ(j.value("to").toInt(), 351);
  EXPECT_LT(j.value("value").toDouble(), 0);
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case cases[] = {
      {{"--from", "-150 mV", "--to", "600 mV"}, "no branch comes within 1.0 mV of 600.0 mV"},
      {{"--from", "-150 mV", "--to", "-50 mV", "--cycle", "2"},
       "no branch in cycle 2 comes within 1.0 mV of -150.0 mV or of -50.0 mV"},
      {{"--from", "-150 mV", "--to", "9"}, "--from and --to are both point numbers or both potentials"},
      {{"--from", "1", "--to", "9", "--background-from", "1"}, "--background-from and --background-to go together"},
      {{"--from", "1", "--to", "9", "--background-from", "150 mV", "--background-to", "900 mV"},
       "--background-from 150 mV, --background-to 900 mV: no branch comes within 1.0 mV of 900.0 mV"},
  };
  for (const Case& c : cases) {
    const Outcome refused = bench_->Kavro(QStringList{"analyze", "d.kvr", "--charge"} + c.args);
    EXPECT_EQ(refused.exitCode, 2) << c.says;
    EXPECT_TRUE(refused.err.contains(c.says)) << refused.err.toStdString();
  }
}

// Copper (n = 2) and silver (n = 1) deposited and stripped on a crystal
// that drifts by the station's default -0.05 Hz/s, with the default
// double layer; the background stretch before the wave (150 to 20 mV)
// takes both off. A couple that deposits nothing is refused.
TEST(MassPerElectron, CopperAndSilverWithABackgroundStretch) {
  struct Metal {
    const char* name;
    QByteArray couple;
    double perElectron;  // g/mol
  };
  const Metal metals[] = {
      {"copper", R"({"model": "deposition", "couple": {"n": 2}})", 63.546 / 2},
      {"silver", R"({"model": "deposition", "couple": {"n": 1, "molarMass": 0.10787}})", 107.87},
  };
  const QStringList background = {"--background-from", "150 mV", "--background-to", "20 mV"};
  for (const Metal& m : metals) {
    Bench bench(R"({"clock": "virtual", "cell": )" + m.couple + "}");
    const Outcome run = bench.Kavro({"run", "--begin", "200", "--max", "200", "--min", "-500", "--end", "200",
                                     "--unit", "mV", "--current-min", "-20 uA", "--current-max", "20 uA",
                                     "--out", "m.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    struct Stretch {
      const char* name;
      QStringList args;
      const char* branch;
    };
    const Stretch stretches[] = {
        {"deposition", {"--from", "0 mV", "--to", "-500 mV", "--branch", "cathodic"}, "cathodic"},
        {"stripping", {"--from", "-500 mV", "--to", "200 mV", "--branch", "anodic"}, "anodic"},
    };
    for (const Stretch& st : stretches) {
      const Outcome o = bench.Kavro(QStringList{"analyze", "m.kvr", "--mass-per-electron", "--json"} + st.args +
                                    background);
      ASSERT_EQ(o.exitCode, 0) << m.name << " " << st.name << ": " << o.err.toStdString();
      const QJsonObject j = QJsonDocument::fromJson(o.out.toUtf8()).object();
      EXPECT_NEAR(j.value("value").toDouble() / m.perElectron, 1, 0.02) << m.name << " " << st.name;
      EXPECT_LT(j.value("standardError").toDouble(), 0.01 * m.perElectron) << m.name << " " << st.name;
      EXPECT_GT(j.value("rSquared").toDouble(), 0.99) << m.name << " " << st.name;
      EXPECT_TRUE(j.value("flags").toArray().isEmpty()) << m.name << " " << st.name;
      EXPECT_EQ(j.value("branch").toString(), st.branch);
      // The background on a branch of the same direction: its double
      // layer has the sign of the stretch's.
      const QJsonObject bg = j.value("background").toObject();
      EXPECT_EQ(bg.value("branch").toString(), st.branch);
      EXPECT_NEAR(bg.value("drift").toDouble(), -0.05, 0.002) << m.name << " " << st.name;
      EXPECT_EQ(j.value("frequencyReference").toObject().value("source").toString(), "first point");
      // Without the background the drift and the double layer bend it by more than 2 %.
      const Outcome plain = bench.Kavro(QStringList{"analyze", "m.kvr", "--mass-per-electron", "--json"} + st.args);
      ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
      EXPECT_GT(std::fabs(JsonValue(plain) / m.perElectron - 1), 0.02) << m.name << " " << st.name;
    }
  }
  Bench redox(R"({"clock": "virtual"})");
  ASSERT_EQ(redox.Kavro({"run", "--begin", "200", "--max", "200", "--min", "-500", "--end", "200", "--unit", "mV",
                         "--out", "r.kvr"}).exitCode, 0);
  const Outcome o = redox.Kavro(QStringList{"analyze", "r.kvr", "--mass-per-electron", "--from", "0 mV", "--to",
                                            "-500 mV", "--branch", "cathodic"} + background);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("Mass per electron: no mass change above the frequency noise")) << o.err.toStdString();
  EXPECT_TRUE(o.out.isEmpty());
}

// A measurement whose stored time base is not positive and finite is not
// analysed: the charge would have the wrong sign or an absurd size.
TEST_F(Deposition, ATimeBaseThatIsNotPositiveAndFiniteIsRefused) {
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(bench_->Path("d.kvr").toStdString(), points, parameters, error)) << error;
  struct Case {
    const char* name;
    std::function<void(MethodParameters&)> edit;
    const char* says;
  };
  const Case cases[] = {
      {"negative.kvr", [](MethodParameters& p) { p.potentialStep = -0.001L; },
       "its stored potential step (-1 mV) is not positive and finite"},
      {"huge.kvr", [](MethodParameters& p) { p.potentialStep = kReal48Max; },
       "its stored potential step (1.70141e+41 mV) is not positive and finite"},
      {"still.kvr", [](MethodParameters& p) { p.sweepSpeedText.set("0 mV/s"); },
       "its stored sweep speed (0 mV/s) is not positive and finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodParameters edited = parameters;
    c.edit(edited);
    ASSERT_TRUE(SaveMeasurementFile(bench_->Path(c.name).toStdString(), points, edited, error)) << error;
    for (const char* analysis : {"--charge", "--peak-charge", "--mass-per-electron"}) {
      const Outcome o = bench_->Kavro({"analyze", c.name, "--from", "1", "--to", "9", analysis});
      EXPECT_EQ(o.exitCode, 1) << analysis << ": " << o.err.toStdString();
      EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
      EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
    }
  }
}

TEST_F(Deposition, CsvReadByPythonGivesTheStoredValuesExactly) {
  const Outcome o = bench_->Kavro({"export", "d.kvr", "--csv"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  ASSERT_TRUE(QFile::exists(bench_->Path("d.csv")));
  const QString script = QStringLiteral(
      "import csv, sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "from kvr_reader import read_kvr\n"
      "points, _ = read_kvr(sys.argv[2])\n"
      "rows = list(csv.DictReader(open(sys.argv[3], newline='', encoding='utf-8')))\n"
      "assert len(rows) == len(points), (len(rows), len(points))\n"
      "for k, (r, p) in enumerate(zip(rows, points)):\n"
      "    got = (int(r['cycle']), float(r['potential_V']), float(r['current_A']),\n"
      "           float(r['frequency_Hz']))\n"
      "    assert int(r['point']) == k + 1 and got == tuple(p), (k, got, p)\n"
      "print(len(rows))\n");
  QProcess py;
  py.start("python3", {"-c", script, QStringLiteral(KAVRO_SOURCE_DIR "/tools"),
                       bench_->Path("d.kvr"), bench_->Path("d.csv")});
  ASSERT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLatin1(py.readAllStandardOutput()).trimmed(), "1402");
}

TEST_F(Deposition, ABadCrystalFileStopsTheStartNamingItsKey) {
  bench_->Write("bad.json", R"({"f0": 5e6, "area": -1})");
  const Outcome o = bench_->Kavro({"info", "d.kvr", "--crystal-config", "bad.json"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("bad.json: \"area\" must be a number")) << o.err.toStdString();
  EXPECT_TRUE(o.out.isEmpty());
}

// The simulated redox couple: E0 = -100 mV, one electron, fast kinetics,
// two cycles. Without the output ranges' errors, the potential applied is
// the one stored.
class Peaks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bench_ = new Bench(R"({"clock": "virtual", "rangeErrors": false, "cell": {"Cdl": 0}})");
    const Outcome run = bench_->Kavro({"run", "--begin", "-100", "--max", "400", "--min", "-600",
                                       "--end", "-100", "--unit", "mV", "--current-min", "-10 uA",
                                       "--current-max", "10 uA", "--cycles", "2", "--out", "r.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete bench_;
    bench_ = nullptr;
  }
  static QJsonArray Rows(const Outcome& o) { return QJsonDocument::fromJson(o.out.toUtf8()).array(); }
  static Bench* bench_;
};
Bench* Peaks::bench_ = nullptr;

TEST_F(Peaks, AReversibleCoupleAroundItsE0) {
  Bench& bench = *bench_;
  const Outcome o = bench.Kavro({"peaks", "r.kvr", "--json"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(o.out.toUtf8()).array();
  // A start at E0 half reduces the surface at once: the first branch
  // reoxidises it, a small peak without a region before its foot. Then
  // the couple's waves; the cathodic one pairs with the anodic one after
  // it, which the cycle count files under cycle 2.
  ASSERT_EQ(rows.size(), 4) << o.out.toStdString();
  const QJsonObject start = rows[0].toObject(), cathodic = rows[1].toObject(),
                    anodic = rows[2].toObject();
  EXPECT_EQ(start.value("flags").toArray().first().toString(), "no baseline region");
  EXPECT_EQ(cathodic.value("cycle").toInt(), 1);
  EXPECT_EQ(cathodic.value("branch").toString(), "cathodic");
  EXPECT_EQ(anodic.value("cycle").toInt(), 2);
  EXPECT_EQ(anodic.value("branch").toString(), "anodic");
  EXPECT_EQ(anodic.value("baseline").toString(), "t^-1/2 tail");
  EXPECT_GT(anodic.value("netCurrent").toDouble(), 0);
  EXPECT_LT(cathodic.value("netCurrent").toDouble(), 0);
  // The return wave stands on the first wave's cathodic tail.
  EXPECT_LT(anodic.value("baselineCurrent").toDouble(), 0);
  for (const QJsonObject& p : {cathodic, anodic})
    EXPECT_NEAR(p.value("current").toDouble(),
                p.value("baselineCurrent").toDouble() + p.value("netCurrent").toDouble(), 1e-15);
  EXPECT_NEAR(anodic.value("halfWavePotential").toDouble(), -0.100, 0.002);
  // 2.22 RT/nF = 57 mV for a reversible couple at 25 C.
  EXPECT_NEAR(anodic.value("separation").toDouble(), 0.057, 0.004);
  EXPECT_TRUE(rows[3].toObject().value("separation").isNull());
  const Outcome text = bench.Kavro({"peaks", "r.kvr"});
  EXPECT_TRUE(text.out.contains("  E1/2 = -100.0 mV  separation = 57.")) << text.out.toStdString();
}

bool Flagged(const QJsonObject& peak, const QString& flag) {
  return peak.value("flags").toArray().contains(flag);
}

// A file keeps no converter limit: the user names it. The same
// measurement with the currents beyond -0.575 uA cut there, as a converter
// at its end code reads them: the first cathodic top (-0.594 uA) is cut;
// the second stands on the anodic wave's tail and stays above the cut.
TEST_F(Peaks, TheConverterLimitNamedForAFileFlagsThePeaksThatHoldIt) {
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(bench_->Path("r.kvr").toStdString(), points, parameters, error)) << error;
  const long double limit = 0.575e-6L;
  PointCollection clipped;
  int held = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    MeasurePoint p = points[k];
    if (p.current < -limit) {
      p.current = RoundToReal48(-limit);
      ++held;
    }
    clipped.Append(p);
  }
  ASSERT_GT(held, 4) << "the cathodic tops reach beyond the limit";
  ASSERT_TRUE(SaveMeasurementFile(bench_->Path("c.kvr").toStdString(), clipped, parameters, error)) << error;

  struct Case {
    const char* limit;  // none: the option left out
    bool cutFlagged;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"0.575 uA", true}, Case{"575 nA", true},
                        Case{"0.6 uA", false}}) {
    SCOPED_TRACE(c.limit ? c.limit : "no limit");
    QStringList args{"peaks", "c.kvr", "--json"};
    if (c.limit) args << "--current-limit" << c.limit;
    const Outcome o = bench_->Kavro(args);
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QJsonArray rows = Rows(o);
    ASSERT_EQ(rows.size(), 4) << o.out.toStdString();
    for (const QJsonValue& row : rows) {
      const QJsonObject peak = row.toObject();
      const bool cut = peak.value("branch").toString() == "cathodic" && peak.value("cycle").toInt() == 1;
      EXPECT_EQ(Flagged(peak, "at the converter's limit"), cut && c.cutFlagged)
          << QJsonDocument(peak).toJson().toStdString();
    }
  }
  for (const char* bad : {"0", "-1 uA", "2", "two uA"}) {
    const Outcome o = bench_->Kavro({"peaks", "c.kvr", "--current-limit", bad});
    EXPECT_EQ(o.exitCode, 2) << bad;
    EXPECT_TRUE(o.err.contains("--current-limit is a positive current with its unit (\"2 uA\")"))
        << bad << ": " << o.err.toStdString();
  }
}

}  // namespace
}  // namespace kavro
