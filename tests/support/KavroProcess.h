// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the built kavro executable as a process for the tests that check
// what a user sees at the command line: exit status and what it printed.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavro::test {

struct Outcome {
  int exitCode = -1;  // -1 when the process crashed or did not end
  QString out, err;
};

inline QString KavroBinary() { return QStringLiteral(KAVRO_BINARY_DIR "/bin/kavro"); }

// Sends `signal` to the started process `p`. A process that has ended has no
// id (0), and kill(0, ...) would signal the test's whole process group (the
// test runner with it): that fails the test instead. false then.
inline bool SignalKavro(QProcess& p, int signal) {
  const qint64 pid = p.processId();
  if (pid <= 0) {
    ADD_FAILURE() << "kavro had already ended when signal " << signal << " was to be sent";
    return false;
  }
  return ::kill(pid_t(pid), signal) == 0;
}

// Waits for a started kavro; a process that does not end in time is killed
// and fails the test.
inline Outcome FinishKavro(QProcess& p, int timeoutMs = 60000) {
  Outcome o;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "kavro did not end";
    return o;
  }
  o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  o.err = QString::fromLocal8Bit(p.readAllStandardError());
  return o;
}

// Runs kavro with `args` in `directory` (the test's own when empty).
inline Outcome RunKavro(const QStringList& args, const QProcessEnvironment& env,
                        const QString& directory = QString(), int timeoutMs = 60000) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!directory.isEmpty()) p.setWorkingDirectory(directory);
  p.start(KavroBinary(), args);
  return FinishKavro(p, timeoutMs);
}

// Waits until a run's progress on standard error shows a measured step
// (" E " and a potential); what was read is kept in `seen`.
inline bool WaitForMeasuring(QProcess& p, QString& seen, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    p.waitForReadyRead(100);
    seen += QString::fromLocal8Bit(p.readAllStandardError());
    if (seen.contains(" E ")) return true;
    if (p.state() == QProcess::NotRunning) return false;
  }
  return false;
}

}  // namespace kavro::test
