// The kavro executable's start: arguments it refuses and a station it
// cannot bind stop the start with a clear message and a failing exit code.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "support/KavroProcess.h"

namespace kavro::test {
namespace {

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
  QTemporaryDir empty;
  const Outcome o = RunKavro({"--station", empty.path()}, Offscreen());
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("libSAMPL.so")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(empty.path())) << o.err.toStdString();
}

TEST(Program, WithoutADisplayItSaysSoInsteadOfAborting) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
  const Outcome o = RunKavro({}, env);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("no display")) << o.err.toStdString();
}

}  // namespace
}  // namespace kavro::test
