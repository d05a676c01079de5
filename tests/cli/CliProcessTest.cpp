// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as a user meets it: the built kavro program run as a
// process in a directory of its own, on the simulated station with a state
// file of its own, its files read back with the program's readers.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>

#include <cstring>
#include <signal.h>

#include <QDir>
#include <set>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "data/DerivedQuantities.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "data/Real48.h"
#include "data/SettingsFile.h"
#include "data/TextExport.h"
#include "graph/Graph.h"
#include "cli/CliWorkplace.h"
#include "kavro/Version.h"
#include "support/KavroProcess.h"
#include "support/PdfText.h"

namespace kavro {
namespace {

TEST(CliRun, VirtualClockRunWritesTheMeasurementAndItsTextExport) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  Outcome o = w.Run({"run", "--out", "m.kvr", "--txt", "m.txt", "--png", "m.png", "--pdf", "m.pdf",
                     "--cycles", "2", "--sweep-speed", "100 mV/s", "--step", "2", "--max", "100"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_TRUE(o.out.contains("Wrote m.kvr")) << o.out.toStdString();
  EXPECT_TRUE(o.out.contains("Wrote m.txt")) << o.out.toStdString();

  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("m.kvr"), m, error)) << error;
  // 0 -> 100 mV, 100 -> -200, -200 -> 100, 100 -> -200, -200 -> 0 in 2 mV
  // steps, both ends of every segment measured: 51 + 151 + 151 + 151 + 101.
  ASSERT_EQ(m.points.size(), 605u);
  EXPECT_EQ(m.parameters.sweepSpeedText.str(), "100 mV/s");
  EXPECT_EQ(m.parameters.maxPotentialText.str(), "100");
  EXPECT_EQ(m.parameters.cycles, 2);
  EXPECT_NEAR(double(m.parameters.potentialStep), 0.002, 1e-12);
  EXPECT_EQ(m.parameters.description.str().rfind("Date & time:  ", 0), 0u) << "stamped";
  EXPECT_NEAR(double(m.points[0].potential), 0.0, 1e-9);
  EXPECT_NEAR(double(m.points[50].potential), 0.1, 1e-9);
  EXPECT_NEAR(double(m.points[51].potential), 0.1, 1e-9);
  EXPECT_EQ(m.points[0].cycle, 1);
  EXPECT_EQ(m.points[604].cycle, 2);
  EXPECT_NEAR(double(m.points[604].potential), 0.0, 1e-9);

  // The text file is the export of the measurement file's own contents.
  DerivedQuantities d;
  DeriveAll(m.parameters, d);
  const std::string expected = FormatTextExport({m.parameters, FrequencySource::Microbalance, m.points, d});
  EXPECT_EQ(w.Read("m.txt").toStdString(), expected);
  EXPECT_FALSE(w.Exists("kavro.ini")) << "run never writes kavro.ini";
  EXPECT_EQ(QImage(w.Path("m.png")).size(), QSize(1210, 690));
  EXPECT_TRUE(w.Read("m.pdf").startsWith("%PDF"));
}

// The run's comma-separated values say, in their comment lines, the
// station the points were measured on; the same export of the stored file
// cannot (a measurement file does not record its station) and leaves that
// line out, and is otherwise the same text.
TEST(CliRun, TheRunsCsvCommentLinesNameItsStationAndAStoredFilesDoNot) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  Outcome o = w.Run({"run", "--out", "m.kvr", "--csv", "m.csv", "--csv-comments", "--cycles", "1", "--max", "50"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_TRUE(o.out.contains("Wrote m.csv")) << o.out.toStdString();
  const QString run = QString::fromUtf8(w.Read("m.csv"));
  EXPECT_TRUE(run.startsWith("# measured on the simulated station\n# delta_frequency_Hz")) << run.left(200).toStdString();

  o = w.Run({"export", "m.kvr", "--csv", "--csv-comments", "-o", "f.csv"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QString stored = QString::fromUtf8(w.Read("f.csv"));
  EXPECT_FALSE(stored.contains("measured on")) << stored.left(200).toStdString();
  EXPECT_EQ(stored, run.mid(run.indexOf('\n') + 1));

  o = w.Run({"run", "--out", "n.kvr", "--csv-comments"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.contains("--csv-comments goes with --csv")) << o.err.toStdString();
  EXPECT_FALSE(w.Exists("n.kvr"));
}

// `kavro run` is always a program's first run: its first points hold the
// crystal's frequency, even with 90 % damping.
TEST(CliRun, AFreshRunsPointsHoldTheCrystalsFrequencyFromTheFirst) {
  Workplace w;
  w.Write("kavro-station.json", R"({"clock": "virtual", "qcm": {"noise": 0}})");
  Outcome o = w.Run({"run", "--out", "f.kvr", "--damping", "90"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("f.kvr"), m, error)) << error;
  ASSERT_EQ(m.points.size(), 803u);
  for (std::size_t k = 0; k < m.points.size(); ++k)
    ASSERT_NEAR(double(m.points[k].frequency), 5e6, 20.0) << "point " << k;
}

// A 100 kOhm resistor at +-250 mV on a +-2 uA axis: the 204 points from
// |E| = 200 mV on hold the converter's limit. The run says so on standard
// error, keeps every point and still succeeds.
TEST(CliRun, CurrentOverloadIsReportedWithTheCountOfSaturatedPoints) {
  Workplace w;
  w.Write("kavro-station.json", R"({"clock": "virtual", "rangeErrors": false,
      "cell": {"model": "resistor", "resistance": 1e5}})");
  Outcome o = w.Run({"run", "--out", "r.kvr", "--min", "-250", "--max", "250", "--current-min",
                     "-2", "--current-max", "2 uA", "--sweep-speed", "100 mV/s"});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("Current overload at 204 of 1003 points")) << o.err.toStdString();
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("r.kvr"), m, error)) << error;
  EXPECT_EQ(m.points.size(), 1003u);
}

// kavro.ini with two methods: the Methods menu shows slot 1 as "&0" and
// slot 0 as "&1". The file is read, not written.
TEST(CliRun, MethodNumberSelectsTheMethodTheMenuShowsWithThatNumber) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  SettingsRecord record = SettingsRecord::Defaults();
  record.lastMethodIndex = 1;
  record.methods[1].sweepSpeedText.set("200 mV/s");
  record.methods[1].cycles = 3;
  record.methodNames[1].set("Fast");
  std::string error;
  ASSERT_TRUE(WriteSettingsFile(w.Path("").toStdString(), record, error)) << error;
  const QByteArray before = w.Read("kavro.ini");

  struct Case {
    const char* number;
    const char* speed;
    int cycles;
  };
  for (const Case& c : {Case{"0", "200 mV/s", 3}, Case{"1", "10 mV/s", 1}}) {
    SCOPED_TRACE(c.number);
    const QString out = QString("m%1.kvr").arg(c.number);
    Outcome o = w.Run({"run", "--method", c.number, "--out", out, "--step", "20"});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    Loaded m;
    ASSERT_TRUE(LoadKvr(w.File(out), m, error)) << error;
    EXPECT_EQ(m.parameters.sweepSpeedText.str(), c.speed);
    EXPECT_EQ(m.parameters.cycles, c.cycles);
  }
  Outcome o = w.Run({"run", "--method", "2", "--out", "x.kvr"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.contains("no such method")) << o.err.toStdString();
  EXPECT_FALSE(w.Exists("x.kvr"));
  EXPECT_EQ(w.Read("kavro.ini"), before);
}

// A refused value prints the dialog's message and nothing is claimed or run.
TEST(CliRun, RefusedParameterPrintsTheDialogsMessageAndRunsNothing) {
  struct Case {
    QStringList options;
    const char* message;
  };
  const Case cases[] = {
      {{"--sweep-speed", "0 mV/s"}, "Invalid sweep speed"},
      {{"--cycles", "101"}, "Invalid value of cycles"},
      {{"--step", "0"}, "Invalid value of step potential"},
      {{"--unit", "mv"}, "Invalid value of potential"},
      {{"--electrodes", "5"}, "Invalid number of electrodes"},
      {{"--base-frequency", "fast"}, "Invalid frequency"},
      {{"--damping", "100.4"}, "Invalid value of damping"},
      {{"--current-max", "1 uX"}, "Invalid current range"},
      // Beyond the 6-byte real of the files.
      {{"--sweep-speed", "1e39 V/s"}, "Invalid sweep speed"},
      {{"--base-frequency", "1e4931 Hz"}, "Invalid frequency"},
  };
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Outcome o = w.Run(QStringList{"run", "--out", "m.kvr"} + c.options);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains(QString("kavro: ") + c.message)) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("steps")) << "no run began";
    EXPECT_FALSE(w.Exists("m.kvr"));
  }
  // The dialog's order: sweep speed before cycles, both reported.
  Outcome o = w.Run({"run", "--cycles", "0", "--sweep-speed", "0 mV/s"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_LT(o.err.indexOf("Invalid sweep speed"), o.err.indexOf("Invalid value of cycles"));
  EXPECT_GE(o.err.indexOf("Invalid sweep speed"), 0);
}

// A method stored in kavro.ini is held to the rules of typed values
// before the claim: one no dialog would accept never runs (it ran and
// wrote 0 points), and the message says which of its values.
TEST(CliRun, AStoredMethodTheDialogWouldRefuseDoesNotRun) {
  struct Case {
    const char* what;
    std::function<void(MethodParameters&)> edit;
    const char* says;
  };
  const Case cases[] = {
      {"begin", [](MethodParameters& m) { m.beginPotentialText.set("zz"); }, "its potentials (zz, "},
      {"unit", [](MethodParameters& m) { m.potentialUnitText.set("kV"); }, " kV) is not valid. Invalid value of potential"},
      {"speed", [](MethodParameters& m) { m.sweepSpeedText.set("fast"); }, "its sweep speed \"fast\" is not valid"},
      {"current", [](MethodParameters& m) { m.currentMaxText.set("1 uX"); }, "its current range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workplace w;
    w.Write("kavro-station.json", kVirtualClock);
    SettingsRecord record = SettingsRecord::Defaults();
    c.edit(record.methods[0]);
    std::string error;
    ASSERT_TRUE(WriteSettingsFile(w.Path("").toStdString(), record, error)) << error;
    Outcome o = w.Run({"run", "--out", "m.kvr", "--step", "20"});
    EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString("The method cannot run: ")) && o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("steps")) << "no run began";
    EXPECT_FALSE(w.Exists("m.kvr"));
  }
}

TEST(CliUsage, VersionIsTheProjectsVersion) {
  Workplace w;
  Outcome o = w.Run({"--version"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, QStringLiteral("kavro " KAVRO_VERSION "\n"));
  EXPECT_TRUE(QRegularExpression("^kavro [0-9]+\\.[0-9]+\\.[0-9]+\n$").match(o.out).hasMatch()) << o.out.toStdString();
  EXPECT_EQ(o.err, "");
}

TEST(CliUsage, HelpAndRefusedArguments) {
  Workplace w;
  Outcome help = w.Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* sub : {"kavro run", "kavro export", "kavro info", "kavro render", "kavro print"})
    EXPECT_TRUE(help.out.contains(sub)) << sub;
  // Every subcommand of the synopsis ("  or:  kavro NAME ...") is also in
  // the list of what each does ("  NAME  text"), so help2man's manual
  // names them all.
  const QRegularExpression synopsis(QStringLiteral("^  or:  kavro ([a-z]+)"), QRegularExpression::MultilineOption);
  int listed = 0;
  for (auto m = synopsis.globalMatch(help.out); m.hasNext(); ++listed) {
    const QString name = m.next().captured(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^  %1  +\\S").arg(name), QRegularExpression::MultilineOption)
                    .match(help.out)
                    .hasMatch())
        << name.toStdString();
  }
  EXPECT_GE(listed, 7);
  // Every help fits an 80-column terminal (the last column left free).
  QList<QStringList> helps{{"--help"}, {"run", "--bogus"}, {"--bogus"}, {"frobnicate"}};
  for (const char* sub : {"run", "export", "info", "analyze", "peaks", "render", "print", "recover", "station"})
    helps.append(QStringList{sub, "--help"});
  for (const QStringList& args : helps) {
    const Outcome o = w.Run(args);
    for (const QString& line : (o.out + o.err).split('\n'))
      EXPECT_LE(line.size(), 79) << args.join(' ').toStdString() << ": " << line.toStdString();
  }
  Outcome runHelp = w.Run({"run", "--help"});
  EXPECT_EQ(runHelp.exitCode, 0);
  for (const char* option :
       {"--out", "--txt", "--png", "--pdf", "--method", "--sweep-speed", "--damping", "--station"})
    EXPECT_TRUE(runHelp.out.contains(option)) << option;

  struct Case {
    QStringList args;
    const char* says;
  };
  const Case refused[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"frobnicate"}, "unknown subcommand frobnicate"},
      {{"run", "--speed", "1"}, "unknown option --speed"},
      {{"run", "--cycles"}, "--cycles needs a value"},
      {{"run", "--cycles", "2", "--cycles=3"}, "--cycles given twice"},
      {{"export"}, "no measurement file given"},
      {{"export", "a.kvr", "b.kvr", "-o", "x.txt"}, "-o names one text file"},
      {{"export", "a.kvr", "-o", "x.txt", "--out", "y.txt"}, "-o, --output and --out name one file: give it once"},
      {{"print", "a.kvr", "--output", "x.pdf", "--out", "x.pdf"}, "name one file: give it once"},
      {{"render", "a.kvr", "--size", "10x10"}, "--size is WxH"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Outcome o = w.Run(c.args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("usage: kavro")) << o.err.toStdString();
  }
}

// The station is chosen and set up as for the window: --station DIR or
// NAME (before or after the subcommand) and the simulated station's
// settings file.
TEST(CliRun, StationDirectoryAndStationSettings) {
  Workplace w;
  w.Write("kavro-station.json", R"({"clock": "virtual", "electrodes": [3]})");
  const QString sim = KAVRO_STATION_ROOT "/station-sim";
  Outcome three =
      w.Run({"--station", sim, "run", "--electrodes", "3", "--step", "20", "--out", "e3.kvr"});
  EXPECT_EQ(three.exitCode, 0) << three.err.toStdString();
  Outcome two = w.Run({"run", "--station", sim, "--electrodes", "2", "--out", "e2.kvr"});
  EXPECT_EQ(two.exitCode, 2);
  EXPECT_TRUE(two.err.contains("Invalid number of electrodes")) << two.err.toStdString();
  EXPECT_FALSE(w.Exists("e2.kvr"));

  for (const QStringList& args : {QStringList{"run"}, QStringList{"info", "e3.kvr"}}) {
    SCOPED_TRACE(args.front().toStdString());
    Outcome none = w.Run(args + QStringList{"--station", w.Path("nowhere")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("libSAMPL.so")) << none.err.toStdString();
  }

  // The installed station by its name binds the same station; an unknown
  // name says which stations there are.
  Outcome named = w.Run({"run", "--station", "sim", "--electrodes", "3", "--step", "20", "--out", "n.kvr"});
  EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
  EXPECT_TRUE(w.Exists("n.kvr"));
  Outcome unknown = w.Run({"--station", "nosuch", "run", "--out", "u.kvr"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_TRUE(unknown.err.contains("No station named nosuch")) << unknown.err.toStdString();
  EXPECT_TRUE(unknown.err.contains("installed: openhw, sim")) << unknown.err.toStdString();
  EXPECT_FALSE(w.Exists("u.kvr"));
}

// Two points and a parameter block written by the program's own writer.
void WriteSmallMeasurement(const Workplace& w, const QString& name,
                           const MethodParameters& parameters = MethodParameters::Defaults()) {
  PointCollection points;
  points.Append(MeasurePoint{1, -0.2L, 1.5e-7L, 5000100.0L});
  points.Append(MeasurePoint{1, 0.1L, -2e-7L, 5000050.0L});
  points.Append(MeasurePoint{2, 0.05L, 0, 5000000.0L});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(w.File(name), points, parameters, error)) << error;
}

TEST(CliFiles, ExportOfManyFilesNamesEachOneThatCannotBeRead) {
  Workplace w;
  WriteSmallMeasurement(w, "good.kvr");
  w.Write("garbage.kvr", "this is not a measurement");
  w.Write("empty.kvr", "");
  w.Write("cut.kvr", w.Read("good.kvr").left(40));
  Outcome o = w.Run({"export", "garbage.kvr", "good.kvr", "empty.kvr", "cut.kvr"});
  EXPECT_EQ(o.exitCode, 2);
  for (const char* bad : {"garbage.kvr", "empty.kvr", "cut.kvr"}) {
    EXPECT_TRUE(o.err.contains(bad)) << bad << ": " << o.err.toStdString();
    EXPECT_FALSE(w.Exists(QString(bad).replace(".kvr", ".txt"))) << bad;
  }
  EXPECT_FALSE(o.err.contains("good.kvr")) << o.err.toStdString();
  // The readable file among them is still exported, under source 406 here.
  Outcome again = w.Run({"export", "good.kvr", "-o", "out.txt", "--source", "406"});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  ASSERT_TRUE(w.Exists("good.txt"));
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("good.kvr"), m, error));
  DerivedQuantities d;
  DeriveAll(m.parameters, d);
  EXPECT_EQ(w.Read("good.txt").toStdString(), FormatTextExport({m.parameters, FrequencySource::Microbalance, m.points, d}));
  EXPECT_EQ(w.Read("out.txt").toStdString(), FormatTextExport({m.parameters, FrequencySource::Difference, m.points, d}));
}

// --source by the name of the frequency source or by its stored number.
TEST(CliFiles, ExportSourceIsNamedOrNumbered) {
  Workplace w;
  WriteSmallMeasurement(w, "m.kvr");
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("m.kvr"), m, error));
  DerivedQuantities d;
  DeriveAll(m.parameters, d);
  const std::pair<const char*, FrequencySource> named[] = {
      {"microbalance", FrequencySource::Microbalance}, {"reference", FrequencySource::Reference}, {"difference", FrequencySource::Difference}, {"405", FrequencySource::Reference}};
  for (const auto& [given, source] : named) {
    SCOPED_TRACE(given);
    const QString out = QString(given) + ".txt";
    const Outcome o = w.Run({"export", "m.kvr", "-o", out, "--source", given});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(w.Read(out).toStdString(), FormatTextExport({m.parameters, source, m.points, d}));
  }
  for (const char* refused : {"Reference", "heat", "403", "407", "405 ", ""}) {
    SCOPED_TRACE(refused);
    const Outcome o = w.Run({"export", "m.kvr", "-o", "x.txt", "--source", refused});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains("--source is microbalance, reference or difference")) << o.err.toStdString();
    EXPECT_FALSE(w.Exists("x.txt"));
  }
}

// A file whose frequency axis text does not parse is exported with the
// axis of the start, whatever file came before it.
TEST(CliFiles, EachFileOfManyIsReadAsIfOpenedAlone) {
  Workplace w;
  MethodParameters narrow = MethodParameters::Defaults();
  narrow.frequencyMaxText.set("200 Hz");
  MethodParameters broken = MethodParameters::Defaults();
  broken.frequencyMaxText.set("lots");
  WriteSmallMeasurement(w, "narrow.kvr", narrow);
  WriteSmallMeasurement(w, "broken.kvr", broken);
  ASSERT_EQ(w.Run({"export", "narrow.kvr", "broken.kvr"}).exitCode, 0);
  ASSERT_EQ(w.Run({"export", "broken.kvr", "-o", "alone.txt"}).exitCode, 0);
  EXPECT_TRUE(w.Read("narrow.txt").contains("[Hz]"));
  EXPECT_TRUE(w.Read("alone.txt").contains("[MHz]"));
  EXPECT_EQ(w.Read("broken.txt"), w.Read("alone.txt"));
}

TEST(CliFiles, InfoPrintsPointsCyclesRangeAndParametersOfEachFile) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");
  WriteSmallMeasurement(w, "b.kvr");
  Outcome o = w.Run({"info", "a.kvr", "b.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(o.out.count("Points: 3"), 2);
  EXPECT_TRUE(o.out.contains("Cycles: 1 (measured: 2)"));
  EXPECT_TRUE(o.out.contains("Potential range: -200.0 mV .. 100.0 mV")) << o.out.toStdString();
  EXPECT_TRUE(o.out.contains("Sweep speed: 10 mV/s"));
  EXPECT_TRUE(o.out.contains("Potential step: 1.0 mV"));
  EXPECT_TRUE(o.out.startsWith("a.kvr\n"));
  EXPECT_TRUE(o.out.contains("\nb.kvr\n"));
  Outcome missing = w.Run({"info", "none.kvr"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(missing.err.contains("none.kvr"));
}

// An archive copy padded after its method record opens like the file
// itself; info says how much was left unread.
TEST(CliFiles, InfoCountsTheBytesAfterTheMethodRecord) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");
  w.Write("padded.kvr", w.Read("a.kvr") + QByteArray(300, '\x1a'));
  Outcome o = w.Run({"info", "a.kvr", "padded.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const qsizetype second = o.out.indexOf("\npadded.kvr\n");
  ASSERT_GT(second, 0) << o.out.toStdString();
  EXPECT_FALSE(o.out.left(second).contains("Ignored")) << o.out.toStdString();
  EXPECT_TRUE(o.out.mid(second).contains("Points: 3\n  Ignored: 300 bytes after the method record\n"))
      << o.out.toStdString();
  Outcome text = w.Run({"export", "a.kvr", "padded.kvr"});
  ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
  EXPECT_EQ(w.Read("padded.txt"), w.Read("a.txt"));
  // --out names the output as for kavro run.
  Outcome named = w.Run({"export", "a.kvr", "--out", "named.txt"});
  ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
  EXPECT_EQ(w.Read("named.txt"), w.Read("a.txt"));
}

// --json: one object a file, the numbers read from that file's own texts
// in SI units (null for a text that does not read, not the start's value),
// the bytes after the method record counted, the 8-bit texts in UTF-8.
TEST(CliFiles, InfoJsonGivesEachFilesNumbersInSiUnits) {
  Workplace w;
  MethodParameters p = MethodParameters::Defaults();
  p.sweepSpeedText.set("3 V/min");
  p.baseFrequencyText.set("4.99 MHz");
  p.currentMinText.set("-50 nA");
  p.currentMaxText.set("2 uA");
  p.description.set("Film 2 \xb5m\r\nName: \r\n");
  WriteSmallMeasurement(w, "a.kvr", p);
  MethodParameters broken = MethodParameters::Defaults();
  broken.frequencyMaxText.set("lots");
  broken.sweepSpeedText.set("fast");
  WriteSmallMeasurement(w, "broken.kvr", broken);
  w.Write("padded.kvr", w.Read("a.kvr") + QByteArray(300, '\x1a'));
  Outcome o = w.Run({"info", "--json", "a.kvr", "broken.kvr", "padded.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QList<QByteArray> lines = o.out.toUtf8().trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << o.out.toStdString();
  std::vector<QJsonObject> files;
  for (const QByteArray& line : lines) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    ASSERT_TRUE(doc.isObject()) << error.errorString().toStdString() << ": " << line.toStdString();
    files.push_back(doc.object());
  }
  const QJsonObject a = files[0], parameters = a["parameters"].toObject();
  EXPECT_EQ(a["file"].toString(), "a.kvr");
  EXPECT_EQ(a["points"].toInt(), 3);
  EXPECT_EQ(a["cycles"].toInt(), 1);
  EXPECT_EQ(a["measuredCycles"].toInt(), 2);
  // The potentials as the file stores them, 6-byte reals.
  EXPECT_EQ(a["potentialRange"].toObject()["min"].toDouble(), RoundToReal48Double(-0.2L));
  EXPECT_EQ(a["potentialRange"].toObject()["max"].toDouble(), RoundToReal48Double(0.1L));
  EXPECT_EQ(a["ignoredBytes"].toInt(), 0);
  // The defaults' -200..200 mV from 0 back to 0, and the texts set above.
  const std::pair<const char*, double> numbers[] = {
      {"beginPotential", 0.0}, {"maxPotential", 0.2}, {"minPotential", -0.2}, {"endPotential", 0.0},
      {"sweepSpeed", 3 * 1.66667e-2}, {"potentialStep", 0.001}, {"baseFrequency", 4.99e6}};
  for (const auto& [key, value] : numbers)
    EXPECT_NEAR(parameters[key].toDouble(), value, std::fabs(value) * 1e-12) << key;
  EXPECT_DOUBLE_EQ(parameters["currentAxis"].toObject()["min"].toDouble(), -50e-9);
  EXPECT_DOUBLE_EQ(parameters["currentAxis"].toObject()["max"].toDouble(), 2e-6);
  EXPECT_DOUBLE_EQ(parameters["frequencyAxis"].toObject()["max"].toDouble(), 10e6);
  EXPECT_EQ(parameters["description"].toString(), QString::fromUtf8("Film 2 \u00b5m\r\nName: \r\n"));
  EXPECT_EQ(a["texts"].toObject()["sweepSpeed"].toString(), "3 V/min");

  const QJsonObject b = files[1]["parameters"].toObject();
  EXPECT_TRUE(b["frequencyAxis"].isNull()) << lines[1].toStdString();
  EXPECT_TRUE(b["sweepSpeed"].isNull()) << lines[1].toStdString();
  EXPECT_EQ(files[1]["texts"].toObject()["frequencyMax"].toString(), "lots");
  EXPECT_DOUBLE_EQ(b["currentAxis"].toObject()["max"].toDouble(), 1e-6);

  EXPECT_EQ(files[2]["ignoredBytes"].toInt(), 300);
  EXPECT_EQ(files[2]["parameters"], files[0]["parameters"]);
}

// The image is the window's graph of that measurement at that size, with
// the view settings a start without kavro-view.json has, and the plot
// alone: the window's toolbar row (outlined in black from (480, 22) to
// the right edge, rows 22..46) is not in it.
TEST(CliFiles, RenderDrawsTheGraphAsTheWindowDoes) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");
  Outcome o = w.Run({"render", "a.kvr", "-o", "a.png", "--size", "640x480"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  QImage image(w.Path("a.png"));
  ASSERT_EQ(image.size(), QSize(640, 480));

  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("a.kvr"), m, error));
  DerivedQuantities d;
  DeriveAll(m.parameters, d);
  DisplaySettings display = DisplaySettings::Defaults();
  long double latest = 0, tpp = 0;
  struct NoHost : GraphHost {
    void SetStatus(int, const QString&) override {}
    void PerformCommand(Command) override {}
  } host;
  const ViewSettings view;
  Graph graph(GraphSources{&m.points, &d, &m.parameters, &display, &latest, &tpp, nullptr, &view},
              host);
  graph.SetToolbarStrip(false);
  graph.SetUp(640, 480);
  graph.OnSize(640, 480);
  graph.Paint();
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
            graph.image().convertToFormat(QImage::Format_RGB32));

  const QRgb window = QGuiApplication::palette().color(QPalette::Base).rgb();
  for (int y = 22; y <= 46; ++y)
    for (int x = 480; x < 640; ++x)
      ASSERT_EQ(image.pixel(x, y), window) << "toolbar row at " << x << ", " << y;
}

// --overlay: the files after the first in their own colours beside it;
// --fit fits the axes to all of them.
TEST(CliFiles, RenderOverlaysFilesAndFitsTheAxes) {
  Workplace w;
  // One cycle each: the measurement alone keeps its red and blue lines.
  PointCollection points;
  for (int k = 0; k <= 20; ++k) points.Append(MeasurePoint{1, -0.1L + 0.01L * k, 3e-7L, 5000000.0L - k});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(w.File("b.kvr"), points, MethodParameters::Defaults(), error)) << error;
  PointCollection mine;
  for (int k = 0; k <= 20; ++k) mine.Append(MeasurePoint{1, -0.1L + 0.01L * k, -3e-7L, 5000000.0L + k});
  ASSERT_TRUE(SaveMeasurementFile(w.File("a.kvr"), mine, MethodParameters::Defaults(), error)) << error;
  auto colours = [&](const QString& name) {
    std::set<QRgb> out;
    const QImage image = QImage(w.Path(name)).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) out.insert(image.pixel(x, y));
    return out;
  };
  Outcome plain = w.Run({"render", "a.kvr", "-o", "plain.png"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  Outcome o = w.Run({"render", "a.kvr", "--overlay", "b.kvr", "--fit", "-o", "cmp.png"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_FALSE(colours("plain.png").count(FileColour(1)));
  EXPECT_TRUE(colours("cmp.png").count(FileColour(1)));

  struct Refused {
    QStringList args;
    const char* says;
  };
  const Refused refused[] = {
      {{"render", "a.kvr", "--overlay"}, "--overlay needs the files to overlay"},
      {{"render", "a.kvr", "b.kvr"}, "one measurement file at a time"},
      {{"render", "a.kvr", "--overlay", "b.kvr", "b.kvr", "b.kvr", "b.kvr", "b.kvr", "b.kvr", "b.kvr",
        "b.kvr", "b.kvr"},
       "at most 8 files are overlaid"},
      {{"render", "a.kvr", "--overlay", "b.kvr", "-o", "b.kvr"}, "b.kvr: the file holds a measurement"},
  };
  for (const Refused& r : refused) {
    Outcome bad = w.Run(r.args);
    EXPECT_EQ(bad.exitCode, 2) << r.says;
    EXPECT_TRUE(bad.err.contains(r.says)) << bad.err.toStdString();
  }
  EXPECT_EQ(w.Run({"render", "a.kvr", "--overlay", "missing.kvr"}).exitCode, 2);
}

// --svg writes the drawing; --view takes the view settings of a file.
TEST(CliFiles, RenderWritesSvgWithTheViewSettingsOfAFile) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");  // two cycles: a legend of cycles
  Outcome o = w.Run({"render", "a.kvr", "--svg"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QByteArray svg = w.Read("a.svg");
  EXPECT_TRUE(svg.contains("<polyline"));
  EXPECT_TRUE(svg.contains("Cycle 2"));
  EXPECT_TRUE(svg.contains("E / mV"));

  w.Write("plain.json", R"({"legend": false, "numbersAtGridLines": false})");
  o = w.Run({"render", "a.kvr", "--view", "plain.json", "-o", "plain.svg"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QByteArray plain = w.Read("plain.svg");
  EXPECT_TRUE(plain.contains("<polyline"));
  EXPECT_FALSE(plain.contains("Cycle 2"));
  EXPECT_FALSE(plain.contains("E / mV"));

  w.Write("bad.json", R"({"legend": 0})");
  Outcome bad = w.Run({"render", "a.kvr", "--view", "bad.json"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.err.contains("bad.json: \"legend\" must be true or false")) << bad.err.toStdString();
  EXPECT_EQ(w.Run({"render", "a.kvr", "--view", "missing.json"}).exitCode, 2);
  EXPECT_FALSE(w.Exists("a.png"));
}

// The report's page as pdftoppm draws it: the frequency in blue (the
// current in the page setup's line colour, black by default), the axes
// numbered.
TEST(CliFiles, PrintedReportShowsItsCurvesInColourAndItsAxisNumbers) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");
  Outcome o = w.Run({"print", "a.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  QProcess render;
  render.start("pdftoppm", {"-r", "75", "-png", "-singlefile", w.Path("a.pdf"), w.Path("page")});
  ASSERT_TRUE(render.waitForFinished(30000));
  ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
  const QImage page = QImage(w.Path("page.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  int bluish = 0;
  for (int y = page.height() / 2; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c(page.pixel(x, y));
      if (c.blue() > 150 && c.red() < 110 && c.green() < 110) ++bluish;
    }
  EXPECT_GT(bluish, 0);
  const QString text = test::PdfText(w.Path("a.pdf"));
  EXPECT_TRUE(text.contains("E / mV")) << text.toStdString();
  // The default method has no base frequency: its curve is the frequency.
  EXPECT_TRUE(text.contains(QString::fromUtf8("f / MHz"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("\u0394f"))) << text.toStdString();
}

TEST(CliFiles, PrintWritesTheReportPageAsPdf) {
  Workplace w;
  WriteSmallMeasurement(w, "a.kvr");
  Outcome o = w.Run({"print", "a.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_TRUE(w.Read("a.pdf").startsWith("%PDF"));
  EXPECT_FALSE(w.Exists("a.pdf.part"));
  const QString page = test::PdfText(w.Path("a.pdf"));
  EXPECT_TRUE(page.contains("a.kvr")) << page.toStdString();
  EXPECT_TRUE(page.contains("10 mV/s")) << page.toStdString();
}

// Ctrl-C during a run on the real clock (the default method takes 80 s):
// the run ends, the points so far are written, the station is free again.
// A second Ctrl-C right after the first loses nothing; SIGTERM and a
// hang-up (the ssh session gone) end the run the same way.
class CliInterrupt : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(CliInterrupt, LeavesTheMeasuredPointsAndAReleasedStation) {
  Workplace w;
  QProcess p;
  w.Start(p, {"run", "--out", "cut.kvr", "--txt", "cut.txt"});
  QString progress;
  ASSERT_TRUE(test::WaitForMeasuring(p, progress)) << progress.toStdString();
  EXPECT_TRUE(w.Read("station.state").contains("Kavro")) << "held while measuring";
  for (int sig : GetParam()) test::SignalKavro(p, sig);
  Outcome o = Workplace::Finish(p, 20000);
  EXPECT_EQ(o.exitCode, 130) << (progress + o.err).toStdString();

  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("cut.kvr"), m, error)) << error;
  EXPECT_GT(m.points.size(), 0u);
  EXPECT_LT(m.points.size(), 803u);
  EXPECT_TRUE(o.out.contains(QString("Wrote cut.kvr (%1 points)").arg(m.points.size())))
      << o.out.toStdString();
  EXPECT_TRUE(w.Exists("cut.txt"));
  EXPECT_FALSE(w.Read("station.state").contains("Kavro")) << w.Read("station.state").toStdString();

  // Free for the next run.
  w.Write("kavro-station.json", kVirtualClock);
  Outcome next = w.Run({"run", "--out", "next.kvr", "--step", "20"});
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(std::vector<int>{SIGINT, SIGINT},
                                           std::vector<int>{SIGTERM}, std::vector<int>{SIGHUP}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& i) {
                           std::string name;  // "SIGINTSIGINT", "SIGTERM"
                           for (int s : i.param) name += "SIG" + std::string(sigabbrev_np(s));
                           return name;
                         });

// Ctrl-C as soon as the station is held, while the cell is switched on
// at the begin potential (100 ms, and the frequency meter's first reading):
// nothing was measured, so no file is written and the name stays free.
// A loaded machine may let a step or two be measured first: then they are
// written, but never an empty measurement.
TEST(CliRun, ACtrlCBeforeTheFirstStepWritesNoEmptyFile) {
  Workplace w;
  QProcess p;
  w.Start(p, {"run", "--out", "none.kvr"});
  QElapsedTimer t;
  t.start();
  while (!w.Read("station.state").contains("Kavro") && t.elapsed() < 20000) QThread::msleep(1);
  ASSERT_TRUE(w.Read("station.state").contains("Kavro")) << "never claimed";
  test::SignalKavro(p, SIGINT);
  Outcome o = Workplace::Finish(p, 20000);
  EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
  EXPECT_FALSE(w.Read("station.state").contains("Kavro"));
  // The signal may also come while the claim is still under way ("before
  // it began"): no file either.
  if (o.err.contains("Run interrupted before its first step: nothing was measured, no file was written.") ||
      o.err.contains("Run interrupted before it began: nothing was measured")) {
    EXPECT_FALSE(w.Exists("none.kvr"));
    EXPECT_FALSE(o.out.contains("Wrote")) << o.out.toStdString();
  } else {
    Loaded m;
    std::string error;
    ASSERT_TRUE(LoadKvr(w.File("none.kvr"), m, error)) << error << o.err.toStdString();
    EXPECT_GT(m.points.size(), 0u) << o.err.toStdString();
  }
}

// Potentials the output cannot reach and a configuration the potentiostat
// refuses: a usage error before the claim, the station's words on
// standard error, no file.
TEST(CliRun, AMethodTheStationCannotCarryOutIsRefusedBeforeTheClaim) {
  Workplace w;
  w.Write("kavro-station.json", R"({"clock": "virtual", "electrodes": [3]})");
  struct Case {
    QStringList options;
    const char* message;
  };
  const Case cases[] = {
      {{"--electrodes", "3", "--min", "-1", "--max", "11.5", "--unit", "V"},
       "The potential 11.5 V cannot be applied: the analog output reaches at most 10 V."},
      // The default method's two electrodes.
      {{}, "Invalid number of electrodes"},
      // Signed, in either direction.
      {{"--electrodes", "3", "--min", "-11", "--max", "1", "--unit", "V"},
       "The potential -11 V cannot be applied: the analog output reaches at most 10 V."},
      // Potentials that make no sweep, in the method's unit.
      {{"--electrodes", "3", "--min", "5000"},
       "The min potential 5000 mV is above the max potential 200 mV: a run sweeps up to max and "
       "back down to min."},
      {{"--electrodes", "3", "--end", "-300"}, "The end potential -300 mV lies outside min -200 mV .. max 200 mV."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Outcome o = w.Run(QStringList{"run", "--out", "m.kvr"} + c.options);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains(c.message)) << o.err.toStdString();
    EXPECT_FALSE(w.Exists("m.kvr"));
    EXPECT_FALSE(w.Read("station.state").contains("Kavro"));
  }
  Outcome o = w.Run({"run", "--out", "m.kvr", "--electrodes", "3", "--step", "20"});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
}

// A step or a run longer than a day is refused before the station is
// claimed (the default method: 803 steps of 1 mV).
TEST(CliRun, ARunTheScheduleCannotHoldIsRefusedBeforeTheClaim) {
  struct Case {
    const char* speed;
    const char* message;
  };
  const Case cases[] = {
      {"1e-30 mV/h", "A step of the run would last 3.6e+33 s; a step may last at most 86400 s"},
      {"0.001 mV/s", "The run would last 803000 s; a run may last at most 86400 s"},
  };
  Workplace w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Outcome o = w.Run({"run", "--out", "m.kvr", "--sweep-speed", c.speed});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(c.message)) << o.err.toStdString();
    EXPECT_FALSE(w.Exists("m.kvr"));
    EXPECT_FALSE(w.Read("station.state").contains("Kavro"));
  }
}

// 20-second steps on the real clock: Ctrl-C a second into the first step
// ends the run at once, not at the step's end; the step's point is kept
// and the station is free. The bound is loose: the run must end far
// sooner than the 19 seconds the step still had, nothing finer.
TEST(CliRun, CtrlCInsideALongStepEndsTheRunAtOnce) {
  Workplace w;
  QProcess p;
  w.Start(p, {"run", "--out", "slow.kvr", "--sweep-speed", "0.05 mV/s"});
  QElapsedTimer held;
  held.start();
  while (!w.Read("station.state").contains("Kavro") && held.elapsed() < 20000)
    QThread::msleep(10);
  ASSERT_TRUE(w.Read("station.state").contains("Kavro"));
  QThread::msleep(1000);  // into the first step's averaging
  QElapsedTimer stopping;
  stopping.start();
  ::kill(pid_t(p.processId()), SIGINT);
  Outcome o = Workplace::Finish(p, 20000);
  const qint64 ms = stopping.elapsed();
  EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
  EXPECT_LT(ms, 5000);
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File("slow.kvr"), m, error)) << error;
  EXPECT_EQ(m.points.size(), 1u);
  EXPECT_FALSE(w.Read("station.state").contains("Kavro")) << w.Read("station.state").toStdString();
}

// The directory of --out vanishes while the run goes: the points are saved
// under a fresh name in the current directory, and the run still fails.
TEST(CliRun, PointsOfARunWhoseFileCannotBeWrittenAreSavedElsewhere) {
  Workplace w;
  ASSERT_TRUE(QDir(w.Path("")).mkdir("sub"));
  QProcess p;
  w.Start(p, {"run", "--out", "sub/m.kvr", "--txt", "cut.txt"});
  QString progress;
  ASSERT_TRUE(test::WaitForMeasuring(p, progress)) << progress.toStdString();
  ASSERT_TRUE(QDir(w.Path("")).rmdir("sub"));
  test::SignalKavro(p, SIGINT);
  Outcome o = Workplace::Finish(p, 20000);
  EXPECT_EQ(o.exitCode, 1);
  // The folder gone is named as such, not taken for a full disk.
  EXPECT_TRUE(o.err.contains("Cannot write sub/m.kvr: the folder sub does not exist."))
      << o.err.toStdString();
  EXPECT_FALSE(o.err.contains("Full disk")) << o.err.toStdString();
  const QStringList rescued = QDir(w.Path("")).entryList({"kavro-*.kvr"});
  ASSERT_EQ(rescued.size(), 1) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("The points were saved as " + rescued.front() + " instead."));
  Loaded m;
  std::string error;
  ASSERT_TRUE(LoadKvr(w.File(rescued.front()), m, error)) << error;
  EXPECT_GT(m.points.size(), 0u);
  EXPECT_TRUE(w.Exists("cut.txt"));

  // A directory named as the file is refused before anything runs.
  ASSERT_TRUE(QDir(w.Path("")).mkdir("dir.kvr"));
  Outcome refused = w.Run({"run", "--out", "dir.kvr"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("dir.kvr: it is a directory")) << refused.err.toStdString();
  EXPECT_FALSE(refused.err.contains("steps"));
}

// A disk that fills during a run loses none of its points: the journal
// stops, the save and the rescue names on that disk fail, the points go
// to $XDG_RUNTIME_DIR; with nowhere to go the run says so and tries again
// every 10 s until there is room.
TEST(CliRun, ADiskThatFillsDuringARunLosesNoPoint) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  // kavro/ under the XDG folders: the journal goes there.
  const QString small = base.filePath("kavro"), runtime = base.filePath("runtime");
  ASSERT_TRUE(QDir().mkdir(small));
  ASSERT_TRUE(QDir().mkdir(runtime));
  if (::mount("tmpfs", small.toStdString().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small.toStdString()};
  const auto fill = [&small] {
    QFile f(small + "/filler");
    if (!f.open(QIODevice::WriteOnly)) return;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
  };
  const auto journalPoints = [&small] {
    return (QFileInfo(small + "/kavro.journal").size() - qint64(kJournalHeaderSize)) / qint64(kJournalRecordSize);
  };
  for (bool anywhere : {true, false}) {
    SCOPED_TRACE(anywhere ? "room in XDG_RUNTIME_DIR" : "no room anywhere");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_STATION_STATE", base.filePath("station.state"));
    for (const char* name : {"KAVRO_STATION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("TMPDIR", small);
    env.insert("XDG_CONFIG_HOME", base.path());
    env.insert("XDG_DATA_HOME", base.path());
    if (anywhere)
      env.insert("XDG_RUNTIME_DIR", runtime);
    else
      env.remove("XDG_RUNTIME_DIR");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(small);
    p.start(test::KavroBinary(), {"run", "--out", "m.kvr", "--sweep-speed", "100 mV/s"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QString progress;
    ASSERT_TRUE(test::WaitForMeasuring(p, progress)) << progress.toStdString();
    fill();
    QThread::msleep(1500);  // the journal's writes fail meanwhile
    const qint64 journaled = journalPoints();
    test::SignalKavro(p, SIGINT);
    QString err;
    if (!anywhere) {
      QElapsedTimer t;
      t.start();
      while (!err.contains("trying again in 10 s") && t.elapsed() < 20000) {
        p.waitForReadyRead(200);
        err += QString::fromLocal8Bit(p.readAllStandardError());
      }
      EXPECT_TRUE(err.contains("cannot be written anywhere; trying again in 10 s")) << err.toStdString();
      ASSERT_TRUE(QFile::remove(small + "/filler"));
    }
    Outcome o = test::FinishKavro(p, 30000);
    err += o.err;
    EXPECT_EQ(o.exitCode, 1) << err.toStdString();
    const QString folder = anywhere ? runtime : small;
    const QStringList rescued = QDir(folder).entryList({"kavro-*.kvr"});
    ASSERT_EQ(rescued.size(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("The points were saved as ")) << err.toStdString();
    Loaded m;
    std::string error;
    ASSERT_TRUE(LoadKvr((folder + "/" + rescued.front()).toStdString(), m, error)) << error;
    // More than the journal held when the disk was full: nothing was lost
    // with it.
    EXPECT_GT(qint64(m.points.size()), journaled) << err.toStdString();
    QFile::remove(folder + "/" + rescued.front());
    QFile::remove(small + "/filler");
    QFile::remove(small + "/kavro.journal");
  }
}

TEST(CliRun, SecondRunOnAStationInUseIsRefused) {
  Workplace w;
  QProcess first;
  w.Start(first, {"run", "--out", "first.kvr"});
  QString progress;
  ASSERT_TRUE(test::WaitForMeasuring(first, progress)) << progress.toStdString();

  Outcome second = w.Run({"run", "--out", "second.kvr"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(second.err.contains("System is used by other program.")) << second.err.toStdString();
  EXPECT_FALSE(w.Exists("second.kvr"));

  test::SignalKavro(first, SIGINT);
  Outcome o = Workplace::Finish(first, 20000);
  EXPECT_EQ(o.exitCode, 130);
  EXPECT_TRUE(w.Exists("first.kvr"));
}

}  // namespace
}  // namespace kavro
