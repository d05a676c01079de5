// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestBench.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/Commands.h"
#include "app/MainWindow.h"

namespace kavro::test {

void SetMethod(Workbench& wb, const MethodTexts& m) {
  MethodParameters& p = wb.parameters;
  p.beginPotentialText.set(m.begin);
  p.maxPotentialText.set(m.max);
  p.minPotentialText.set(m.min);
  p.endPotentialText.set(m.end);
  p.potentialUnitText.set(m.unit);
  p.sweepSpeedText.set(m.sweepSpeed);
  p.potentialStep = m.step;
  p.currentMinText.set(m.currentMin);
  p.currentMaxText.set(m.currentMax);
  p.cycles = m.cycles;
  DeriveAll(p, wb.derived);
}

void SetUpShortRun(TestBench& bench) {
  Workbench& wb = bench.wb();
  SetMethod(wb, {.max = "50", .min = "-50", .sweepSpeed = "100 mV/s", .step = 0.002L});
  bench.station.secondsPerConversion = 0.005;
  bench.station.freeChannel = 2;
  wb.measurement.dataModified = false;
}

TestBench::TestBench(StartMode mode)
    : folder_(QDir(dir_.path()).filePath(QStringLiteral("kavro"))),
      previousDir_(QDir::currentPath()),
      previousConfig_(qgetenv("XDG_CONFIG_HOME")),
      previousData_(qgetenv("XDG_DATA_HOME")) {
  if (!dir_.isValid() || !QDir().mkdir(folder_)) ADD_FAILURE() << "no temporary directory";
  qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
  QDir::setCurrent(folder_);
  if (mode == Now) Start();
}

TestBench::~TestBench() {
  Stop();
  QDir::setCurrent(previousDir_);
  qputenv("XDG_CONFIG_HOME", previousConfig_);
  qputenv("XDG_DATA_HOME", previousData_);
}

void TestBench::Start() {
  if (window_) {
    ADD_FAILURE() << "the bench's window is already made";
    return;
  }
  window_ = std::make_unique<MainWindow>(desk, stationInUse ? *stationInUse : station.station());
  window_->show();
  QCoreApplication::processEvents();
}

void TestBench::Stop() {
  window_.reset();
  QCoreApplication::processEvents();
}

MainWindow& TestBench::window() {
  if (!window_) Start();
  return *window_;
}

Context& TestBench::context() { return window().context(); }
Workbench& TestBench::wb() { return window().workbench(); }
Shell& TestBench::shell() { return window(); }
bool TestBench::Dispatch(Command command) { return kavro::Dispatch(context(), command); }

QString TestBench::Path(const QString& name) const { return QDir(folder_).filePath(name); }

void TestBench::WriteFile(const QString& name, const QByteArray& bytes) const {
  QFile f(Path(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    ADD_FAILURE() << "cannot write " << Path(name).toStdString();
}

QByteArray TestBench::ReadFile(const QString& name) const {
  QFile f(Path(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace kavro::test
