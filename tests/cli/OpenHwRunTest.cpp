// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro run` on the open-hardware station against the device emulators:
// the whole run (every potential, the current of the resistor, the
// frequency), a redox couple, then the faults a user meets: nothing on
// the port, garbage, the device unplugged mid-run, two programs on one
// port, and Ctrl-C releasing the cell to 0 V.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

#include "data/MeasurementFile.h"
#include "support/DeviceEmulators.h"
#include "support/KavroProcess.h"

namespace kavro {
namespace {

using test::MicrobalanceEmulator;
using test::Outcome;
using test::PotentiostatEmulator;

// A working directory with the station's settings file and lock files of
// its own. The runs step on the host's clock unless `timing` says
// otherwise.
class Bench {
 public:
  Bench(const std::string& potentiostat, const std::string& microbalance = "", const char* timing = "host") {
    EXPECT_TRUE(dir_.isValid());
    QByteArray json = "{\"timing\": \"" + QByteArray(timing) + "\", \"potentiostat\": {\"port\": \"" +
                      QByteArray::fromStdString(potentiostat) + "\"}";
    if (!microbalance.empty())
      json += ", \"microbalance\": {\"port\": \"" + QByteArray::fromStdString(microbalance) + "\"}";
    QFile f(dir_.filePath("kavro-openhw.json"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json + "}");
  }
  std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }

  void Start(QProcess& p, QStringList args, bool openhw = true) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_LOCK_DIR", dir_.path());
    env.remove("KAVRO_STATION_CONFIG");
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir_.path());
    // The station by its name, as a user gives it.
    if (openhw) args = QStringList{args.front(), "--station", "openhw"} + args.mid(1);
    p.start(test::KavroBinary(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  Outcome Run(const QStringList& args, bool openhw = true) const {
    QProcess p;
    Start(p, args, openhw);
    return test::FinishKavro(p, 90000);
  }
 private:
  QTemporaryDir dir_;
};

struct Loaded {
  PointCollection points;
  MethodParameters parameters;
  std::string error;
};

Loaded Load(const std::string& path) {
  Loaded l;
  LoadMeasurementFile(path, l.points, l.parameters, l.error);
  return l;
}

// 0 -> 100 -> -100 -> 0 mV in 5 mV steps at 40 mV/s: 21 + 41 + 21
// points, 125 ms a step. A step shorter than two round trips is refused
// at the claim, and a loaded test machine's round trip was measured at
// 45 ms: the runs here are not about the link's speed.
const QString kRunSpeed = "40 mV/s";
const QStringList kRun{"run", "--out", "m.kvr", "--begin", "0", "--max", "100", "--min", "-100",
                       "--end", "0", "--unit", "mV", "--step", "5", "--sweep-speed", kRunSpeed,
                       "--current-min", "-40", "--current-max", "40 uA", "--damping", "0"};
constexpr int kRunPoints = 83;

// The potentials of the plan above, in order.
std::vector<double> PlannedPotentials() {
  std::vector<double> e;
  for (int i = 0; i <= 20; ++i) e.push_back(0.005 * i);
  for (int i = 0; i <= 40; ++i) e.push_back(0.1 - 0.005 * i);
  for (int i = 0; i <= 20; ++i) e.push_back(-0.1 + 0.005 * i);
  return e;
}

// What the potentiostat's 12-bit DAC applies for `v` on +-1 V: the code
// floor(4095 (1 + v) / 2) of 0..4095, back in volts.
double Applied(double v) { return std::floor(4095.0 * (1.0 + v) / 2.0) / 4095.0 * 2.0 - 1.0; }

TEST(OpenHwRun, EveryPotentialTheResistorsCurrentAndTheFrequency) {
  PotentiostatEmulator device({.ohms = 10e3});
  MicrobalanceEmulator qcm(4987654.0, 20);
  Bench b(device.port(), qcm.port());
  Outcome o = b.Run(kRun);
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  Loaded m = Load(b.File("m.kvr"));
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_EQ(m.points.size(), std::size_t(kRunPoints));
  const std::vector<double> planned = PlannedPotentials();
  // The ranges chosen: +-1 V covers 1.1 x 100 mV; half of 40 uA takes 100 uA.
  const double fullScale = 100e-6;
  bool sawReading = false;
  // Each point has the potential the DAC applied, and the board's 12-bit
  // reading of its current.
  for (std::size_t i = 0; i < m.points.size(); ++i) {
    const MeasurePoint& p = m.points[i];
    EXPECT_NEAR(double(p.potential), Applied(planned[i]), 1e-6) << i;
    EXPECT_NEAR(double(p.current), Applied(planned[i]) / 10e3, fullScale / 2048 + fullScale / 32768) << i;
    if (double(p.frequency) == 4987654.0) sawReading = true;
    if (sawReading) {
      EXPECT_EQ(double(p.frequency), 4987654.0) << i;
    }
  }
  EXPECT_TRUE(sawReading) << "no microbalance reading reached the points";
  // Each step set the potential once, in the run's order; the claim and
  // the release set 0 V around them.
  std::vector<double> set = device.potentials();
  ASSERT_GE(set.size(), planned.size() + 2);
  EXPECT_EQ(set.back(), 0.0);
  auto first = std::search(set.begin(), set.end(), planned.begin() + 1, planned.end(),
                           [](double a, double b) { return std::fabs(a - b) < 5e-6; });
  EXPECT_NE(first, set.end()) << "the steps' potentials in order, each set once";
  EXPECT_EQ(device.voltRange(), "1V");
  EXPECT_EQ(device.currRange(), "100uA");
  EXPECT_GE(device.readings(), uint64_t(kRunPoints));
}

// The open-hardware station's settings are its own file: the simulated
// station in the same folder neither reads nor refuses it, and names
// itself in the run's closing line as the open-hardware one does.
TEST(OpenHwRun, EachStationReadsItsOwnSettingsFileAndNamesItself) {
  PotentiostatEmulator device({.ohms = 10e3});
  Bench b(device.port());
  // The simulated station's own file beside it, on its virtual clock.
  {
    QFile f(QString::fromStdString(b.File("kavro-station.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"clock": "virtual"})");
  }
  QStringList simulated = kRun;
  simulated[simulated.indexOf("m.kvr")] = "sim.kvr";
  Outcome sim = b.Run(simulated, false);
  ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
  EXPECT_TRUE(sim.out.contains("simulated station")) << sim.out.toStdString();
  EXPECT_EQ(device.requests(), 0u) << "the simulated station left the device alone";
  Outcome real = b.Run(kRun);
  ASSERT_EQ(real.exitCode, 0) << real.err.toStdString();
  EXPECT_TRUE(real.out.contains("USB potentiostat 10V_microAmpV0.2")) << real.out.toStdString();
}

TEST(OpenHwRun, ARedoxCoupleThroughTheSimulatedCellDrawsItsTwoPeaks) {
  // The simulated cell's default couple (E0 -0.1 V) at 200 mV/s in 4 mV
  // steps: peaks of a few microamperes, on the 10 uA range. The cell
  // lasts each step 20 ms on its own clock whenever the host sends the
  // next, so the couple's peaks do not move with a loaded host's pace; the
  // host takes 100 ms a step, room for its round trips.
  PotentiostatEmulator device({.cell = PotentiostatEmulator::CellKind::kRedox, .cellStepSeconds = 0.02});
  Bench b(device.port());
  Outcome o = b.Run({"run", "--out", "m.kvr", "--begin", "100", "--max", "100", "--min", "-300",
                     "--end", "100", "--unit", "mV", "--step", "4", "--sweep-speed", "40 mV/s",
                     "--current-min", "-10", "--current-max", "10 uA"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  Loaded m = Load(b.File("m.kvr"));
  ASSERT_EQ(m.points.size(), 202u) << m.error;
  // The median of five neighbours: the wave's peak, not one step's
  // reading.
  auto smoothed = [&](std::size_t i) {
    std::vector<double> around;
    for (std::size_t k = i - 2; k <= i + 2; ++k) around.push_back(double(m.points[k].current));
    std::nth_element(around.begin(), around.begin() + 2, around.end());
    return around[2];
  };
  auto peak = [&](std::size_t from, std::size_t to, bool cathodic) {
    std::size_t at = from;
    for (std::size_t i = from; i < to; ++i)
      if (cathodic ? smoothed(i) < smoothed(at) : smoothed(i) > smoothed(at)) at = i;
    return at;
  };
  // The first steps of each sweep charge the double layer anew: left out.
  const std::size_t down = peak(5, 99, true), up = peak(106, 200, false);
  const double epc = double(m.points[down].potential), epa = double(m.points[up].potential);
  EXPECT_LT(smoothed(down), -1e-6);
  EXPECT_GT(smoothed(up), 0.5e-6);
  // A reversible one-electron couple: the peaks straddle E0 some 57 mV
  // apart (2.22 RT/F at 25 C), a little less where each step's current
  // is read at its end.
  EXPECT_NEAR((epc + epa) / 2, -0.1, 0.005);
  EXPECT_GT(epa - epc, 0.045);
  EXPECT_LT(epa - epc, 0.07);
}

TEST(OpenHwRun, APortThatCannotServeRefusesTheRunNamingThePortAndTheReason) {
  PotentiostatEmulator silent({.behaviour = PotentiostatEmulator::Behaviour::kSilent});
  PotentiostatEmulator garbage({.behaviour = PotentiostatEmulator::Behaviour::kGarbage});
  struct Case {
    std::string port, reason;
  } cases[] = {
      {"/dev/serial/by-id/usb-none-if00", "no device"},
      {silent.port(), "no reply within 2 s"},
      {garbage.port(), "no valid reply within 2 s"},
  };
  for (const Case& c : cases) {
    Bench b(c.port);
    Outcome o = b.Run(kRun);
    EXPECT_EQ(o.exitCode, 1) << c.port;
    const std::string err = o.err.toStdString();
    EXPECT_NE(err.find("System not ready."), std::string::npos) << err;
    EXPECT_NE(err.find("potentiostat on " + c.port + ": " + c.reason), std::string::npos) << err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(b.File("m.kvr"))));
  }
}

TEST(OpenHwRun, ADeviceUnpluggedMidRunEndsItKeepingThePointsAndNamingTheDevice) {
  // Unplugged after the claim's 0 V and 29 steps, whatever the host's
  // pace.
  PotentiostatEmulator device({.ohms = 10e3, .unplugAfterSteps = 30});
  Bench b(device.port());
  Outcome o = b.Run(kRun);
  EXPECT_EQ(o.exitCode, 1);
  const std::string err = o.err.toStdString();
  EXPECT_NE(err.find("The run ended early, the points measured so far are kept: potentiostat on " +
                     device.port() + " lost"),
            std::string::npos)
      << err;
  Loaded m = Load(b.File("m.kvr"));
  ASSERT_TRUE(m.error.empty()) << m.error;
  ASSERT_GT(m.points.size(), 0u);
  ASSERT_LT(m.points.size(), std::size_t(kRunPoints));
  const std::vector<double> planned = PlannedPotentials();
  for (std::size_t i = 0; i < m.points.size(); ++i)
    EXPECT_NEAR(double(m.points[i].potential), Applied(planned[i]), 1e-6) << i;
}

// A device that refuses a command ends the run with its message, the
// points before kept, and the cell left at 0 V.
TEST(OpenHwRun, ARefusalEndsTheRunWithTheDevicesMessageKeepingThePoints) {
  PotentiostatEmulator device({.ohms = 10e3, .refuseVoltsFrom = 0.05});
  Bench b(device.port());
  Outcome o = b.Run(kRun);
  EXPECT_EQ(o.exitCode, 1);
  const std::string err = o.err.toStdString();
  EXPECT_NE(err.find("potentiostat on " + device.port() +
                     ": setVolt refused: voltage out of range; it was left at 0 V with the electrodes disconnected"),
            std::string::npos)
      << err;
  Loaded m = Load(b.File("m.kvr"));
  ASSERT_TRUE(m.error.empty()) << m.error;
  // 0 .. 45 mV, the steps below 50 mV.
  ASSERT_EQ(m.points.size(), 10u);
  EXPECT_NEAR(double(m.points[m.points.size() - 1].potential), Applied(0.045), 1e-6);
  EXPECT_FALSE(device.connected());
  EXPECT_NEAR(device.appliedPotential(), Applied(0.0), 1e-6);
}

// The link's round trip is measured when the device is found: a step
// shorter than its two exchanges is refused before the claim, with the
// fastest sweep speed the link holds.
TEST(OpenHwRun, ASweepFasterThanTheLinkHoldsIsRefusedBeforeTheClaim) {
  PotentiostatEmulator device({.ohms = 10e3, .latencyMs = 5});
  Bench b(device.port());
  QStringList fast = kRun;  // 5 mV steps at 1 V/s: 5 ms, two exchanges need 10 ms
  fast[fast.indexOf(kRunSpeed)] = "1 V/s";
  Outcome o = b.Run(fast);
  EXPECT_EQ(o.exitCode, 1);
  const std::string err = o.err.toStdString();
  const std::string said = "the fastest sweep speed it holds is ";
  const std::size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  const double fastest = std::stod(err.substr(at + said.size()));  // mV/s
  // 5 mV over two exchanges of 5 ms and what the host adds (a loaded
  // machine adds much).
  EXPECT_GT(fastest, 50.0);
  EXPECT_LT(fastest, 500.0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(b.File("m.kvr"))));
  EXPECT_EQ(device.readings(), 0u) << "nothing measured";
  // Well below the speed it names, the run is taken.
  QStringList slow = kRun;
  slow[slow.indexOf(kRunSpeed)] = QString::number(std::floor(fastest * 0.4)) + " mV/s";
  Outcome ok = b.Run(slow);
  EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
}

// A long run holds the port; a second program is refused, and Ctrl-C
// ends the first with the cell at 0 V and its points saved.
TEST(OpenHwRun, TwoProgramsOnOnePortAndCtrlCReleasingToZeroVolts) {
  PotentiostatEmulator device({.ohms = 10e3});
  Bench b(device.port());
  QProcess first;
  QStringList slow = kRun;
  slow[slow.indexOf(kRunSpeed)] = "10 mV/s";  // 40 s
  b.Start(first, slow);
  QString progress;
  ASSERT_TRUE(test::WaitForMeasuring(first, progress)) << progress.toStdString();

  QStringList other = kRun;
  other[other.indexOf("m.kvr")] = "second.kvr";
  Outcome second = b.Run(other);
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.toStdString().find("System is used by other program."), std::string::npos)
      << second.err.toStdString();
  EXPECT_NE(device.lastPotential(), 0.0) << "the first run still drives the cell";

  test::SignalKavro(first, SIGINT);
  Outcome o = test::FinishKavro(first, 30000);
  EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
  EXPECT_EQ(device.lastPotential(), 0.0);
  Loaded m = Load(b.File("m.kvr"));
  EXPECT_TRUE(m.error.empty()) << m.error;
  EXPECT_GT(m.points.size(), 0u);
  EXPECT_LT(m.points.size(), std::size_t(kRunPoints));
}

// kavro station --detect as a lab meets it: the boards listed a line each,
// the ports written into the station's settings file over a stale one, the
// same again for a script, and of two potentiostats the one named kept.
TEST(OpenHwRun, DetectionListsTheBoardsAndWritesTheirPortsIntoTheSettings) {
  Bench bench("/dev/ttyACM9");
  PotentiostatEmulator potentiostat;
  MicrobalanceEmulator qcm(5e6);
  // Made before the first program starts: the thread sanitizer takes a
  // thread started after it for one of a forked child.
  PotentiostatEmulator second({.variant = "AD8251_nanoAmpV0.1", .deviceId = 7});
  const std::string list = potentiostat.port() + "=239a:802b;" + qcm.port() + "=2341:8037";
  setenv("KAVRO_SERIAL_PORTS", list.c_str(), 1);
  Outcome o = bench.Run({"station", "--detect"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString() << o.out.toStdString();
  const QString p = QString::fromStdString(potentiostat.port()), q = QString::fromStdString(qcm.port());
  const QString settings = QString::fromStdString(bench.File("kavro-openhw.json"));
  EXPECT_EQ(o.out, p + " 239a:802b potentiostat 10V_microAmpV0.2, hardware V0.2, firmware FW0.0.9, id 4294967295\n" +
                       q + " 2341:8037 microbalance firmware 1.x, serial number 20240117\n" + "Wrote " + settings +
                       ": potentiostat " + p + ", microbalance " + q + ".\n");
  QFile f(settings);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(written["potentiostat"].toObject()["port"].toString(), p);
  EXPECT_EQ(written["microbalance"].toObject()["port"].toString(), q);
  EXPECT_FALSE(potentiostat.connected());
  EXPECT_EQ(potentiostat.lastPotential(), 0.0);

  // A second potentiostat: the one the settings name stays, and standard
  // output holds the objects alone.
  const std::string both = list + ";" + second.port() + "=16c0:0483";
  setenv("KAVRO_SERIAL_PORTS", both.c_str(), 1);
  o = bench.Run({"station", "--detect", "--json"});
  unsetenv("KAVRO_SERIAL_PORTS");
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QStringList lines = o.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << o.out.toStdString();
  const QJsonObject third = QJsonDocument::fromJson(lines[2].toUtf8()).object();
  EXPECT_EQ(third["port"].toString().toStdString(), second.port());
  EXPECT_EQ(third["variant"].toString(), "AD8251_nanoAmpV0.1");
  EXPECT_EQ(third["hardware"].toString(), "V0.1");
  EXPECT_EQ(third["deviceId"].toString(), "7");
  EXPECT_TRUE(third["serialNumber"].isNull());
  EXPECT_TRUE(o.err.contains("2 potentiostats found: the one " + settings + " names is kept.")) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(settings + " names these ports already")) << o.err.toStdString();

  // The simulated station has nothing to find.
  o = bench.Run({"station", "--detect"}, false);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("The simulated station has no devices to detect; --station openhw names the "
                             "open-hardware station.")) << o.err.toStdString();
}

// ---- runs timed by the board's own tests ----------------------------------

// The method's potential `t` seconds after its first point, walked leg by
// leg: begin -> max -> min (-> max -> min) -> end at `speed` V/s.
double PathAt(double t, double begin, double max, double min, double end, int cycles, double speed) {
  std::vector<std::pair<double, double>> legs{{begin, max}, {max, min}};
  for (int c = 2; c <= cycles; ++c) legs.insert(legs.end(), {{min, max}, {max, min}});
  legs.push_back({min, end});
  double left = t * speed, at = begin;
  for (auto [from, to] : legs) {
    const double length = std::fabs(to - from);
    if (left <= length) return from + (to > from ? left : -left);
    left -= length;
    at = to;
  }
  return at;
}

// A method the board's cyclic test makes runs on its clock, also where the
// link could not keep a host's steps (5 ms replies, 1 ms steps): the
// points are the streamed samples, a sample period apart along the
// method's path, with the resistor's current and the microbalance's
// frequency; the first line says so.
TEST(OpenHwRun, AMethodTheBoardsTestMakesRunsOnTheBoardsClock) {
  struct Case {
    int latencyMs;
    QStringList method;  // mV; the begin and the end potential alike
    double step, speed;  // V, V/s
    double begin, max, min;
    int cycles;
    const char* says;
  } cases[] = {
      {0, {"--begin", "0", "--max", "100", "--min", "-100", "--end", "0", "--step", "5", "--sweep-speed", "250 mV/s"},
       0.005, 0.25, 0, 0.1, -0.1, 1, "Device timing: the potentiostat's cyclic test, a sample every 20 ms."},
      {5, {"--begin", "-50", "--max", "50", "--min", "-50", "--end", "-50", "--step", "1", "--sweep-speed", "1 V/s",
           "--cycles", "3"},
       0.001, 1.0, -0.05, 0.05, -0.05, 3, "Device timing: the potentiostat's cyclic test, a sample every 1 ms."},
  };
  // All made before the first program starts: the thread sanitizer takes
  // a thread started after it for one of a forked child.
  std::vector<std::unique_ptr<PotentiostatEmulator>> devices;
  std::vector<std::unique_ptr<MicrobalanceEmulator>> meters;
  for (const Case& c : cases) {
    devices.push_back(std::make_unique<PotentiostatEmulator>(
        PotentiostatEmulator::Options{.ohms = 10e3, .latencyMs = c.latencyMs}));
    meters.push_back(std::make_unique<MicrobalanceEmulator>(4987654.0, 20));
  }
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.says);
    PotentiostatEmulator& device = *devices[k];
    Bench b(device.port(), meters[k]->port(), "auto");
    Outcome o = b.Run(QStringList{"run", "--out", "m.kvr", "--unit", "mV", "--current-min", "-40", "--current-max",
                                  "40 uA", "--damping", "0"} + c.method);
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.err.startsWith("kavro: " + QString::fromUtf8(c.says))) << o.err.toStdString();
    EXPECT_EQ(device.lastTest(), "cyclic");
    EXPECT_EQ(device.readings(), 0u) << "no current read one step at a time";
    Loaded m = Load(b.File("m.kvr"));
    ASSERT_TRUE(m.error.empty()) << m.error;
    const double period = c.step / c.speed;
    const double length = 2 * (c.max - c.min) * c.cycles;
    ASSERT_EQ(m.points.size(), std::size_t(std::lround(length / c.speed / period)) + 1);
    bool sawReading = false;
    for (std::size_t i = 0; i < m.points.size(); ++i) {
      const MeasurePoint& p = m.points[i];
      const double e = PathAt(i * period, c.begin, c.max, c.min, c.begin, c.cycles, c.speed);
      ASSERT_NEAR(double(p.potential), e, 2e-6) << i;
      // The filter lags the ramp by about a millisecond; the board's
      // 12-bit reading of 100 uA full scale is 0.05 uA a code.
      ASSERT_NEAR(double(p.current), double(p.potential) / 10e3, 0.2e-6) << i;
      sawReading |= double(p.frequency) == 4987654.0;
    }
    EXPECT_EQ(m.points[m.points.size() - 1].cycle, c.cycles);
    EXPECT_TRUE(sawReading) << "no microbalance reading reached the points";
    EXPECT_NEAR(device.appliedPotential(), 0.0, 1e-3);
    EXPECT_FALSE(device.connected());
  }
}

// A method none of the board's tests makes is stepped by the host, and
// the first line says why; with "timing": "device" it is refused before
// anything is claimed.
TEST(OpenHwRun, AMethodTheTestsCannotMakeIsSteppedByTheHostOrRefused) {
  QStringList method = kRun;
  method[method.indexOf("--end") + 1] = "50";  // ends elsewhere than it begins
  PotentiostatEmulator device({.ohms = 10e3});
  {
    Bench b(device.port(), "", "auto");
    Outcome o = b.Run(method);
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.err.startsWith("kavro: Host timing: the method does not fit the potentiostat's tests (it ends elsewhere "
                                 "than it begins"))
        << o.err.toStdString();
    EXPECT_EQ(device.lastTest(), "");
    EXPECT_EQ(Load(b.File("m.kvr")).points.size(), 21u + 41u + 31u);
  }
  Bench b(device.port(), "", "device");
  Outcome o = b.Run(method);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("The station's settings ask for device timing (\"timing\": \"device\"), and the "
                             "method does not fit the potentiostat's tests: it ends elsewhere"))
      << o.err.toStdString();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(b.File("m.kvr"))));
}

// Ctrl-C in a device-timed run stops the board's test and keeps the
// points that came; a board unplugged mid-test ends the run as a host-
// timed one ends, naming it, its points kept.
TEST(OpenHwRun, ADeviceTimedRunStoppedOrLostKeepsItsPoints) {
  const QStringList slow{"run", "--out", "m.kvr", "--begin", "0", "--max", "100", "--min", "-100", "--end", "0",
                         "--unit", "mV", "--step", "1", "--sweep-speed", "20 mV/s",  // 20 s, a sample every 50 ms
                         "--current-min", "-40", "--current-max", "40 uA"};
  // Both made before the first program starts (the thread sanitizer).
  PotentiostatEmulator stopped({.ohms = 10e3});
  PotentiostatEmulator device({.ohms = 10e3, .unplugAfterSamples = 30});
  {
    Bench b(stopped.port(), "", "auto");
    QProcess run;
    b.Start(run, slow);
    QString progress;
    ASSERT_TRUE(test::WaitForMeasuring(run, progress)) << progress.toStdString();
    while (stopped.samplesStreamed() < 20) QThread::msleep(10);
    test::SignalKavro(run, SIGINT);
    Outcome o = test::FinishKavro(run, 30000);
    EXPECT_EQ(o.exitCode, 130) << o.err.toStdString();
    EXPECT_FALSE(stopped.testRunning());
    EXPECT_NEAR(stopped.appliedPotential(), 0.0, 1e-3);
    Loaded m = Load(b.File("m.kvr"));
    EXPECT_TRUE(m.error.empty()) << m.error;
    EXPECT_GE(m.points.size(), 10u);
    EXPECT_LT(m.points.size(), 401u);
  }
  Bench b(device.port(), "", "auto");
  Outcome o = b.Run(slow);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains(QString::fromStdString("The run ended early, the points measured so far are kept: "
                                                    "potentiostat on " + device.port() + " lost")))
      << o.err.toStdString();
  Loaded m = Load(b.File("m.kvr"));
  ASSERT_TRUE(m.error.empty()) << m.error;
  EXPECT_GT(m.points.size(), 0u);
  EXPECT_LE(m.points.size(), 30u);
}

}  // namespace
}  // namespace kavro
