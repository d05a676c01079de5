// SPDX-License-Identifier: GPL-3.0-or-later
// The kavro executable's start: arguments it refuses and a station it
// cannot bind stop the start with a clear message and a failing exit code.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "app/Program.h"
#include "support/KavroProcess.h"

namespace kavro::test {
namespace {

// Checks the start at two levels. Three tests launch kavro through RunKavro with a chosen
// environment and judge the exit code and the error text; the last calls ParseWindowArguments
// directly and needs no process. Exit code 2 goes with a usage error, 1 with a start that fails
// later. Offscreen copies the caller's environment and overrides only the Qt platform, so those
// runs need no display.
QProcessEnvironment Offscreen() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

TEST(Program, RefusesUnknownArgumentsWithTheUsage) {
  const Outcome o = RunKavro({"--bogus"}, Offscreen());
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.contains("--bogus")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains("usage: kavro")) << o.err.toStdString();
}

TEST(Program, AStationDirectoryWithoutDriversStopsTheStartNamingTheLibrary) {
  // The directory exists but holds nothing, so the missing library is what stops the start. It is
  // deleted with this object, which must outlive the run.
  QTemporaryDir empty;
  const Outcome o = RunKavro({"--station", empty.path()}, Offscreen());
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("libSAMPL.so")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(empty.path())) << o.err.toStdString();
}

TEST(Program, WithoutADisplayItSaysSoInsteadOfAborting) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM has to go too: an inherited "offscreen" would let Qt start without a display.
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
  const Outcome o = RunKavro({}, env);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("no display")) << o.err.toStdString();
}

// The window's arguments: the station options and one measurement file,
// made absolute against the start directory.
TEST(Program, WindowArgumentsNameTheStationAndOneFile) {
  WindowArguments a;
  ASSERT_TRUE(ParseWindowArguments({"kavro", "--station", "sim", "runs/a.kvr", "--station-config=x.json"}, a));
  EXPECT_EQ(a.stationDirectory, "sim");
  EXPECT_EQ(a.stationSettings, "x.json");
  EXPECT_EQ(a.measurementFile, QDir::current().absoluteFilePath("runs/a.kvr").toStdString());
  WindowArguments none;
  ASSERT_TRUE(ParseWindowArguments({"kavro"}, none));
  EXPECT_EQ(none.measurementFile, "");
  WindowArguments refused;
  // A marker shared by the five refusals below: a failed parse must not overwrite the caller's
  // station directory.
  refused.stationDirectory = "untouched";
  EXPECT_FALSE(ParseWindowArguments({"kavro", "a.kvr", "b.kvr"}, refused));
  EXPECT_FALSE(ParseWindowArguments({"kavro", "--bogus"}, refused));
  EXPECT_FALSE(ParseWindowArguments({"kavro", "--station="}, refused));
  EXPECT_FALSE(ParseWindowArguments({"kavro", "--station", ""}, refused));
  EXPECT_FALSE(ParseWindowArguments({"kavro", "--station"}, refused));
  EXPECT_EQ(refused.stationDirectory, "untouched");
}

}  // namespace
}  // namespace kavro::test
