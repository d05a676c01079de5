// SPDX-License-Identifier: GPL-3.0-or-later
// Calibration on the simulated station, end to end: its ranges are off by
// a few millivolts and a few tenths of a percent, the two dialogs are
// worked as a user would (reading the simulated voltmeter, using the
// resistor cell as reference), and a run afterwards applies the nominal
// potentials and measures 1 V / R.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "acquisition/CalibrationTestSupport.h"
#include "acquisition/DriverStation.h"
#include "acquisition/InstrumentClaim.h"
#include "acquisition/SweepEngine.h"
#include "dialogs/CurrentCalibrationDialog.h"
#include "dialogs/PotentialCalibrationDialog.h"
#include "support/ScriptedDesk.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

constexpr double kResistor = 1000.0;  // ohms, the reference for the 1 mA range
constexpr uint8_t kMilliampRange = 6;  // the simulated station's "1 mA"
constexpr double kStep = 0.01;         // volts, the run's potential step

// VOUT of the bound station, noting the simulated voltmeter's reading after
// every output while `recording`.
class WatchedVout : public Vout {
 public:
  WatchedVout(Vout& v, StationServices& services) : v_(v), services_(services) {}
  bool IsReady() override { return v_.IsReady(); }
  std::string Identify() override { return v_.Identify(); }
  void SetUser(const std::string& name) override { v_.SetUser(name); }
  std::string GetUser() override { return v_.GetUser(); }
  void SelectRangeFor(double volts) override { v_.SelectRangeFor(volts); }
  void SelectRange(uint8_t range) override { v_.SelectRange(range); }
  uint8_t CurrentRange() override { return v_.CurrentRange(); }
  void SetOutput(double volts) override {
    v_.SetOutput(volts);
    double cell = 0;
    if (recording && services_.CellPotential(cell)) applied.push_back(cell);
  }
  uint8_t FirstRange() override { return v_.FirstRange(); }
  uint8_t LastRange() override { return v_.LastRange(); }
  std::string RangeName(uint8_t range) override { return v_.RangeName(range); }
  double RangeFullScale(uint8_t range) override { return v_.RangeFullScale(range); }

  bool recording = false;
  std::vector<double> applied;  // volts at the cell

 private:
  Vout& v_;
  StationServices& services_;
};

// What the user does with a voltmeter: reads it, types the reading into
// "Real potential" and presses Execute.
DialogAction TypeVoltmeterReading() {
  return Inspect([](QDialog& d) {
    using enum PotentialCalibrationControl;
    const QString shown = Control<QLabel>(d, Note)->text();  // "Voltmeter: 796.412 mV"
    ASSERT_TRUE(shown.startsWith("Voltmeter: ")) << shown.toStdString();
    const QString millivolts = shown.mid(11).chopped(3);
    Control<QLineEdit>(d, RealPotential)->setText(millivolts);
    Control<QAbstractButton>(d, Execute)->click();
  });
}

class SimStationCalibration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A holder file of this test program's own, so that no other program
    // holding the station on this machine gets in the way.
    static QTemporaryDir state;
    setenv("KAVRO_STATION_STATE", QDir(state.path()).filePath("station.state").toLocal8Bit().constData(), 1);
  }

  void SetUp() override {
    std::string error;
    bound_ = DriverStation::Bind(KAVRO_STATION_ROOT "/station-sim", &error);
    ASSERT_TRUE(bound_) << error;
    const std::string settings = QDir(files_.path()).filePath("kavro-station.json").toStdString();
    std::ofstream(settings) << R"({"clock": "virtual", "seed": 7,
                                   "cell": {"model": "resistor", "resistance": 1000}})";
    ASSERT_TRUE(bound_->Configure(settings, &error)) << error;
    Station& s = bound_->station();
    vout_ = std::make_unique<WatchedVout>(s.vout, s.services);
    station_ = std::make_unique<Station>(Station{s.sampl, *vout_, s.posta, s.clokk, s.herza, s.services});
  }

  // Both calibrations through their dialogs, answering No to the save.
  void Calibrate(CalibrationTables& tables) {
    std::vector<DialogAction> potential;
    const int ranges = vout_->LastRange() - vout_->FirstRange() + 1;
    for (int r = 0; r < ranges; ++r) {
      potential.push_back(SelectItem(PotentialCalibrationControl::PotentialRange, r));
      for (int round = 0; round < 2; ++round) {
        potential.push_back(Check(PotentialCalibrationControl::ZeroMode));
        potential.push_back(TypeVoltmeterReading());
        potential.push_back(Check(PotentialCalibrationControl::RangeMode));
        potential.push_back(TypeVoltmeterReading());
      }
    }
    potential.push_back(Click(DialogButton::Ok));
    desk_.ScriptDialog(potential);
    // Each range's 80 % is let go on the leads once, then No to the save.
    for (int r = 0; r < ranges; ++r) desk_.Answer(Answer::Ok);
    desk_.Answer(Answer::No);
    {
      PotentialCalibrationDialog dialog(desk_, *station_, tables, files_.path().toStdString());
      EXPECT_EQ(desk_.Exec(dialog), QDialog::Accepted);
    }

    QString suggested;
    {
      using enum CurrentCalibrationControl;
      desk_.ScriptDialog({SelectItem(CurrentRange, kMilliampRange), Check(FullCalibration),
                          Inspect([&](QDialog& d) {
                            suggested = Control<QLineEdit>(d, ReferenceResistor)->text();
                          }),
                          Click(Execute), Click(DialogButton::Ok)});
    }
    desk_.Answer(Answer::Ok);  // 1 V across the resistor
    desk_.Answer(Answer::No);
    station_->sampl.PrepareInput();
    station_->sampl.SelectInput(2, 2.0);
    SteppingClock clock;
    CurrentCalibrationDialog dialog(desk_, *station_, tables, files_.path().toStdString(), nullptr, clock);
    EXPECT_EQ(desk_.Exec(dialog), QDialog::Accepted);
    EXPECT_EQ(suggested, "1.00 k");
    // The simulated station's four ranges below its 12 V limit: 80 % of 1,
    // 2, 5 and 10 V, each asked once; the full current calibration's 1 V.
    auto question = [](const char* volts) {
      return QStringLiteral("Disconnect the cell (and the crystal) from the potentiostat: the calibration applies up to %1 V.")
          .arg(QLatin1String(volts));
    };
    EXPECT_EQ(desk_.messageTexts(),
              QStringList({question("0.8"), question("1.6"), question("4"), question("8"),
                           "Save the calibration file POSTA.CAL?", question("1"),
                           "Save the calibration file POSTA.CAL?"}));
  }

  struct RunErrors {
    double potential = 0;  // volts, largest distance of a cell potential from its nominal one
    double current = 0;    // largest relative error of a current against 1 V / R, |E| >= 0.1 V
  };

  // A sweep 0 -> 0.5 -> -0.5 -> 0 V in 10 mV steps on the resistor cell.
  RunErrors Run(const CalibrationTables& tables) {
    uint8_t channel = 0;
    EXPECT_EQ(ClaimInstrument(*station_, channel), ClaimResult::kClaimed);
    HeldInstrument held(*station_, channel);
    SweepSettings s;
    s.cycles = 1;
    s.potentialStep = kStep;
    s.sweepSpeed = 1.0;
    s.maxPotential = 0.5;
    s.minPotential = -0.5;
    s.potentialExtent = 0.5;
    s.currentExtent = 2e-3;  // the 1 mA range
    s.currentInput = 2;
    s.calibration = tables;
    s.timerChannel = channel;
    RunRegisters run;
    PointCollection points;
    SweepEngine engine(*station_, s, run, points);
    engine.ProgramModules();
    vout_->applied.clear();
    vout_->recording = true;
    engine.Sweep();
    vout_->recording = false;

    RunErrors errors;
    EXPECT_GT(vout_->applied.size(), 150u);
    for (double e : vout_->applied)  // nominal potentials lie on the 10 mV grid
      errors.potential = std::max(errors.potential, std::fabs(e - std::round(e / kStep) * kStep));
    EXPECT_EQ(points.size(), 203u);  // 51 + 101 + 51 steps
    for (const MeasurePoint& p : points) {
      if (std::fabs(double(p.potential)) < 0.1) continue;
      const double expected = double(p.potential) / kResistor;
      errors.current = std::max(errors.current, std::fabs(double(p.current) / expected - 1));
    }
    return errors;
  }

  QTemporaryDir files_;
  ScriptedDesk desk_;
  std::unique_ptr<DriverStation> bound_;
  std::unique_ptr<WatchedVout> vout_;
  std::unique_ptr<Station> station_;
};

TEST_F(SimStationCalibration, ACalibratedRunAppliesAndMeasuresWhatAnUncalibratedOneMisses) {
  CalibrationTables tables = CalibrationTables::Neutral();
  const RunErrors before = Run(tables);
  EXPECT_GT(before.potential, 1e-3);  // several millivolts off
  EXPECT_GT(before.current, 1e-3);    // tenths of a percent off

  Calibrate(tables);
  const RunErrors after = Run(tables);
  EXPECT_LT(after.potential, 1e-4) << "before: " << before.potential;
  EXPECT_LT(after.current, 1e-3) << "before: " << before.current;
}

TEST_F(SimStationCalibration, TheSameSeedGivesTheSameStation) {
  const RunErrors first = Run(CalibrationTables::Neutral());
  std::string error;
  ASSERT_TRUE(bound_->Configure(QDir(files_.path()).filePath("kavro-station.json").toStdString(), &error));
  const RunErrors again = Run(CalibrationTables::Neutral());
  EXPECT_DOUBLE_EQ(first.potential, again.potential);
  EXPECT_DOUBLE_EQ(first.current, again.current);
}

}  // namespace
}  // namespace kavro::test
