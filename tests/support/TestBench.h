// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window, offscreen, with a ScriptedDesk and a
// ScriptedStation, started in a temporary directory of its own (kavro.ini
// and posta.cal are read from and written to it). That directory is
// <temporary>/kavro with the XDG settings and data folders pointed at
// <temporary>, so the program's files are there whether or not the test
// puts one of them there first.
//
//   TestBench bench;                              // window made at once
//   bench.Dispatch(Command::ConfigWrite);         // as the menu would
//   EXPECT_EQ(bench.shell().Status(902), "10 mV/s");
//
//   TestBench bench(TestBench::Later);            // script first:
//   bench.WriteFile("kavro.ini", bytes);
//   bench.station.electrodeCounts = {3};         // POSTA: 3 electrodes only
//   bench.Start();
//
// The process's current directory is the bench's directory while the
// bench lives and is restored afterwards. One bench at a time.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/Context.h"
#include "resources/Command.h"
#include "support/CommandOutput.h"
#include "support/ScriptedDesk.h"
#include "support/ScriptedStation.h"

namespace kavro {
class MainWindow;
}

namespace kavro::test {

// A run's start as the program's messages name it ("07.05.2024 09:05:03",
// local time), told by Qt's clock rather than the program's own.
inline QString RunStartText(int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

class TestBench {
 public:
  enum StartMode { Now, Later };
  explicit TestBench(StartMode mode = Now);
  ~TestBench();
  TestBench(const TestBench&) = delete;
  TestBench& operator=(const TestBench&) = delete;

  // Constructs the window (and shows it offscreen); once.
  void Start();
  // Destroys the window, as if the program had ended, without the close
  // sequence; Start() may then make a fresh one in the same directory.
  void Stop();

  ScriptedDesk desk;
  ScriptedStation station;
  // When set before Start, the window works on this station (the simulated
  // one, bound through its libraries) instead of `station`.
  Station* stationInUse = nullptr;

  MainWindow& window();
  Context& context();
  Workbench& wb();
  Shell& shell();
  // Dispatch(context(), command): the handler, without the window's lock.
  bool Dispatch(Command command);

  // The start directory, and files in it.
  QString dir() const { return folder_; }
  QString Path(const QString& name) const;
  void WriteFile(const QString& name, const QByteArray& bytes) const;
  QByteArray ReadFile(const QString& name) const;

 private:
  QTemporaryDir dir_;
  QString folder_;
  QString previousDir_;
  QByteArray previousConfig_, previousData_;
  std::unique_ptr<MainWindow> window_;
};

// A short run on the scripted station's virtual clock, nothing unsaved
// before it: 0 -> 0.05 -> -0.05 -> 0 V in 2 mV steps at 0.1 V/s, both ends
// of each segment measured, 26 + 51 + 26 = 103 points.
void SetUpShortRun(TestBench& bench);

// The method's texts as the Measurement dialog leaves them (the run reads
// them), and the numbers the window derives from them: the four
// potentials in `unit`, the sweep speed, the step in volts, the current
// axis and the cycles.
struct MethodTexts {
  const char* begin = "0";
  const char* max = "200";
  const char* min = "-200";
  const char* end = "0";
  const char* unit = "mV";
  const char* sweepSpeed = "10 mV/s";
  long double step = 0.001L;
  const char* currentMin = "-100";
  const char* currentMax = "100 uA";
  uint8_t cycles = 1;
};
void SetMethod(Workbench& wb, const MethodTexts& m);
inline constexpr std::size_t kShortRunPoints = 103;

}  // namespace kavro::test
