// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's tests: a working directory of its own for each, with
// its own station state file, the kavro program started there as a
// process, its files read back with the program's readers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "data/MeasurementFile.h"
#include "support/KavroProcess.h"

namespace kavro {
namespace {

const char* const kVirtualClock = R"({"clock": "virtual"})";

using test::Outcome;

// A measurement file as the program's reader takes it.
struct Loaded {
  PointCollection points;
  MethodParameters parameters;
};

inline bool LoadKvr(const std::string& path, Loaded& out, std::string& error) {
  return LoadMeasurementFile(path, out.points, out.parameters, error);
}

// One working directory with its own station state file; processes start
// there with the environment cleared of station settings. The directory is
// <temporary>/kavro with the XDG settings and data folders pointed at
// <temporary>: the program's files are there whether or not the test puts
// one of them there first.
class Workplace {
 public:
  Workplace() : folder_(dir_.filePath("kavro")) { EXPECT_TRUE(dir_.isValid() && QDir().mkdir(folder_)); }

  QString Path(const QString& name) const { return QDir(folder_).filePath(name); }
  std::string File(const QString& name) const { return Path(name).toStdString(); }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray Read(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  bool Exists(const QString& name) const { return QFile::exists(Path(name)); }
  QString StatePath() const { return Path("station.state"); }

  void Start(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_STATION_STATE", StatePath());
    env.remove("KAVRO_STATION_CONFIG");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.remove("COLUMNS");  // help and messages as on an 80-column terminal
    env.insert("XDG_CONFIG_HOME", dir_.path());
    env.insert("XDG_DATA_HOME", dir_.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder_);
    p.start(test::KavroBinary(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }

  Outcome Run(const QStringList& args) const {
    QProcess p;
    Start(p, args);
    return Finish(p);
  }

  static Outcome Finish(QProcess& p, int timeoutMs = 60000) { return test::FinishKavro(p, timeoutMs); }

 private:
  QTemporaryDir dir_;
  QString folder_;
};

}  // namespace
}  // namespace kavro
