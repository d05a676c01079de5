// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A working directory of its own for `kavro` processes of the recovery
// tests, with a private station state file and no display.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/KavroProcess.h"

namespace kavro::test {

class KavroProcess : public ::testing::Test {
 protected:
  // The processes start in <temporary>/kavro with the XDG settings and data
  // folders pointed at <temporary>: the program's files are there whether
  // or not the test puts one of them there first.
  void SetUp() override { ASSERT_TRUE(dir_.isValid() && QDir().mkpath(folder_)); }
  std::string Dir() const { return folder_.toStdString(); }
  QString Path(const QString& name) const { return QDir(folder_).filePath(name); }
  void Start(QProcess& p, const QStringList& args, const QString& stateFile = "station.state") const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_STATION_STATE", Path(stateFile));
    env.remove("KAVRO_STATION_CONFIG");
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir_.path());
    env.insert("XDG_DATA_HOME", dir_.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder_);
    p.start(KavroBinary(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  // Exit status (-1 for a crash), with what it printed.
  int Run(const QStringList& args, QString* out = nullptr, QString* err = nullptr) const {
    QProcess p;
    Start(p, args);
    const Outcome o = FinishKavro(p);
    if (out) *out = o.out;
    if (err) *err = o.err;
    return o.exitCode;
  }
  // Waits until a started run measures: its journal is there.
  bool WaitForJournal() const {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(Path("kavro.journal")) && waited.elapsed() < 20000) QThread::msleep(5);
    return QFile::exists(Path("kavro.journal"));
  }

 private:
  QTemporaryDir dir_;
  QString folder_ = dir_.filePath("kavro");
};

}  // namespace kavro::test
