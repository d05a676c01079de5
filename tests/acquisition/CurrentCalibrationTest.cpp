// SPDX-License-Identifier: GPL-3.0-or-later
// The current calibration: the resistor text and its checks, the zero and
// full measurements with their waits, the gain and the resistor error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/CalibrationTestSupport.h"
#include "acquisition/CurrentCalibration.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Mode = CurrentCalibrationProcedure::Mode;

// Runs the current calibration against a scripted station whose input voltage follows a straight
// line, with a clock that moves only when the procedure naps. A test gives the station and a set
// of tables to the procedure and calls SetUp, then usually Choose for mode and range, and Execute
// for the measurement. Choose rewrites the text fields, so a test types its own values after it.
// Results are read from three places: the working tables, the recorded headings and refusals, and
// the station's call log, which is cleared before Execute where calls are compared. The first test
// needs no station and checks only the text made for a resistance.
TEST(CurrentCalibrationProcedure, ResistorTextUsesTheLargestSuffixNotAboveTheValue) {
  const struct {
    long double ohms;
    const char* text;
  } cases[] = {
      {1000, "1.00 k"},   {10000, "10.0 k"}, {50, "50.0 ohm"},  {100000, "100 k"},
      {999, "999 ohm"},   {1e6L, "1.00 M"},  {2.2e9L, "2.20 G"}, {1e12L, "1000 G"},
      {4.7L, "4.70 ohm"}, {0, "0.00 ohm"},
  };
  // Three significant digits are expected throughout. 999 stays in ohm because it is below 1 k,
  // and 1e12 reads "1000 G" because G is the largest suffix used. The cast to double only serves
  // the failure message.
  for (const auto& c : cases) EXPECT_EQ(ReferenceResistanceText(c.ohms), c.text) << double(c.ohms);
}

// A station with a 1 mA range (index 3) and an analog input fine enough to
// hit the signal limits exactly (0.1 mV per count). With the cell off the
// input reads `zero` volts; with it on, `zero + perVolt * output`.
struct ResistorStation {
  // The constructor's lambda captures this and is stored in st, so an object of this type must
  // stay where it was built; a copy would still read the first object's fields.
  ScriptedStation st;
  double zero = 0.01;
  double perVolt = 1.0;  // M for 1 V across the reference resistor
  ResistorStation() {
    st.currentFullScales = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
    st.voltsPerCount = 1e-4;
    // Zero and perVolt are read at each call, so a test may change them after construction.
    // Multiplying by the full scale of the selected range makes the same volts appear on every
    // range: on range 3 with 1 V out, (0.01 + 1.0) * 1e-3 is 1.01 mA, which reads as 1.01 V.
    st.currentAt = [this](double e) {
      const double apv = st.currentFullScales[st.currentRange];
      return (zero + (st.cellOn ? perVolt * e : 0.0)) * apv;
    };
  }
};

TEST(CurrentCalibrationProcedure, ListsEveryRangeAndSuggestsOneOverFullScaleInFullMode) {
  ResistorStation rs;
  CalibrationTables tables = CalibrationTables::Neutral();
  tables.currentOffset(3) = 0.0042L;
  tables.currentGain(3) = 0.998L;
  CurrentCalibrationProcedure cal(rs.st.station(), tables);
  cal.SetUp();
  EXPECT_EQ(cal.rangeNames.size(), 5u);
  EXPECT_EQ(cal.selectedRange(), 0);
  EXPECT_EQ(rs.st.currentRange, 0);
  EXPECT_EQ(cal.resistorText, "");
  // The suggestion is 1 V divided by the full scale, here 1 V / 1 uA. It is available even while
  // the text field is empty.
  EXPECT_EQ(cal.referenceResistance(), 1e6L);

  cal.Choose(Mode::Full, 3);
  EXPECT_EQ(rs.st.currentRange, 3);
  // 1 V / 1 mA gives 1000 ohm.
  EXPECT_EQ(cal.resistorText, "1.00 k");
  EXPECT_EQ(cal.offsetText, "0.004200");
  EXPECT_EQ(cal.gainText, "0.998000");

  // Any notification replaces a typed resistor by the suggestion; zeroing
  // shows none.
  cal.resistorText = "1.2 k";
  cal.Choose(Mode::Full, 3);
  EXPECT_EQ(cal.resistorText, "1.00 k");
  cal.Choose(Mode::OnlyZeroing, 3);
  EXPECT_EQ(cal.resistorText, "");
}

TEST(CurrentCalibrationProcedure, SwitchingTakesOverTheTypedConstantsOfTheOldRange) {
  ResistorStation rs;
  CurrentCalibrationProcedure cal(rs.st.station(), CalibrationTables::Neutral());
  cal.SetUp();
  cal.offsetText = "0.0015";
  // Offset and gain are taken over independently: this text does not parse, so the gain stays at 1
  // while the valid offset beside it is still stored.
  cal.gainText = "no number";
  cal.Choose(Mode::OnlyZeroing, 2);
  // The typed offset belongs to range 0, the one being left, and not to range 2, whose own neutral
  // offset then fills the field.
  EXPECT_EQ(cal.working().currentOffset(0), 0.0015L);
  EXPECT_EQ(cal.working().currentGain(0), 1.0L);
  EXPECT_EQ(cal.offsetText, "0.000000");
}

// On the 1 mA range the full-scale voltage is the resistance times 1 mA, so 1.5k gives 1.5 V and
// passes while 1.501 k does not. At the low end 670 ohm passes and 669 ohm is refused, so the
// limit in force lies just under 0.67 V and not at exactly 2/3 V. A bare "1000" is an error
// although its value would fit, because the unit or suffix is required.
TEST(CurrentCalibrationProcedure, RefusesAResistorOutsideTwoThirdsToOneAndAHalfVolts) {
  const struct {
    const char* typed;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"500 ohm", "Resistance value to low"},  {"2 kohm", "Resistance value to high"},
      {"670 ohm", nullptr},                    {"1.5k", nullptr},
      {"669 ohm", "Resistance value to low"},  {"1.501 k", "Resistance value to high"},
      {"1000", "Resistance value error"},      {"-1 k", "Resistance value error"},
      {"", "Resistance value error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ResistorStation rs;
    rs.perVolt = 1.0;  // any M inside the limits
    SteppingClock clock;
    CurrentCalibrationProcedure cal(rs.st.station(), CalibrationTables::Neutral(), clock);
    cal.SetUp();
    cal.Choose(Mode::Full, 3);
    cal.resistorText = c.typed;
    // Typed so that a refusal can be shown to come before any field is taken over.
    cal.offsetText = "0.5";
    rs.st.ClearLog();
    RecordingFeedback feedback;
    cal.Execute(feedback);
    if (c.message) {
      // The refusal is the only entry: the resistor is checked before the "Processing ..." heading
      // appears.
      EXPECT_THAT(feedback.seen, ElementsAre(std::string("refuse:") + c.message));
      EXPECT_EQ(cal.working(), CalibrationTables::Neutral());  // not even the typed offset
      const std::vector<std::string> ops = rs.st.Ops();
      EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const std::string& op) {
        return op.rfind("POSTA.Cell", 0) == 0 || op.rfind("VOUT", 0) == 0;
      }));
      EXPECT_EQ(cal.heading, "Current calibration");
    } else {
      EXPECT_EQ(feedback.seen.front(), "heading:Processing ...");
      // 2000 samples for the zero and 2000 for the resistor, so the measurement ran to its end.
      EXPECT_EQ(rs.st.CallsOf("SAMPL.StartConversion").size(), 4000u);
    }
  }
}

TEST(CurrentCalibrationProcedure, FullCalibrationMeasuresZeroThenTheResistorAfterItsWaits) {
  ResistorStation rs;
  rs.perVolt = 1.004;  // the station reads 0.4 % high
  SteppingClock clock;
  CalibrationTables tables = CalibrationTables::Neutral();
  tables.potentialOffset(0) = 0.002L;  // the 1 V output range, used for 0 V
  tables.potentialGain(1) = 1.01L;     // the 2 V output range, used for 1 V
  CurrentCalibrationProcedure cal(rs.st.station(), tables, clock);
  cal.SetUp();
  cal.Choose(Mode::Full, 3);

  // Milliseconds from each output change to the first sample after it.
  std::vector<uint64_t> settled;
  uint64_t outputAt = 0;
  bool waiting = false;
  // Installed after Choose, so only outputs set by Execute are timed. The waiting flag limits each
  // record to the first conversion after an output change.
  rs.st.onCall = [&](const StationCall& call) {
    if (call.op == "VOUT.SetOutput") outputAt = clock.now, waiting = true;
    if (call.op == "SAMPL.StartConversion" && waiting) settled.push_back(clock.now - outputAt), waiting = false;
  };
  rs.st.ClearLog();
  RecordingFeedback feedback;
  cal.Execute(feedback);

  std::vector<std::string> steps;
  for (const std::string& call : rs.st.Log())
    if (call != "POSTA.IsReady()" && call != "SAMPL.StartConversion()" && call != "SAMPL.ReadVolts()" &&
        call != "SAMPL.ReadRaw()")
      steps.push_back(call);
  // The cell is off while the zero is measured, and 1 V is already at the output when the cell is
  // switched on. The two corrected outputs are (0 - 0.002) * 1 = -0.002 and (1 - 0) * 1.01 = 1.01,
  // each using the constants of the output range just selected.
  EXPECT_THAT(steps, ElementsAre("POSTA.CurrentRangeFullScale(3)", "POSTA.SelectCurrentRange(3)", "POSTA.CellOff()",
                                 "POSTA.CellPrepare()", "VOUT.SelectRangeFor(0.1)", "VOUT.CurrentRange()",
                                 "VOUT.SetOutput(-0.002)", "VOUT.SelectRangeFor(1.1)", "VOUT.CurrentRange()",
                                 "VOUT.SetOutput(1.01)", "POSTA.CellOn()", "POSTA.SetElectrodes(2)", "POSTA.CellOff()"));
  EXPECT_EQ(rs.st.CallsOf("SAMPL.StartConversion").size(), 4000u);
  EXPECT_EQ(rs.st.CallsOf("SAMPL.ReadVolts").size(), 4000u);
  EXPECT_EQ(rs.st.CallsOf("POSTA.IsReady").size(), 40000u);  // ten before every sample
  // Time advances only by naps of 1 ms, so these are 201 and 401 naps: the waits end just past 200
  // ms and 400 ms.
  EXPECT_THAT(settled, ElementsAre(201u, 401u));

  EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing ...", "heading:Current calibration"));
  // The resistor saw 1.01 V: M = 1.004 * 1.01, gain = 1 / (Vfs * M), Vfs = 1 V.
  EXPECT_NEAR(static_cast<double>(cal.working().currentOffset(3)), 0.01, 1e-12);
  // The tolerance covers the 0.1 mV steps of the input: 0.01 + 1.01404 V is read as 1.0240 V,
  // which moves the gain by about 4e-5. The zero of 0.01 V is exactly 100 counts, hence the much
  // tighter check on the offset.
  EXPECT_NEAR(static_cast<double>(cal.working().currentGain(3)), 1.0 / (1.004 * 1.01), 1e-4);
  EXPECT_EQ(cal.offsetText, "0.010000");
  EXPECT_EQ(cal.gainText, ConstantText(cal.working().currentGain(3)));
  EXPECT_FALSE(rs.st.cellOn);
}

TEST(CurrentCalibrationProcedure, SignalLimitsOfTheResistorMeasurementAreInclusive) {
  const struct {
    double perVolt;
    bool accepted;
  } cases[] = {{0.6, true}, {1.7, true}, {0.5999, false}, {1.7001, false}, {0.0, false}};
  // The limits apply to the reading less the zero. With 0.6 the input gives 6100 counts, minus 100
  // for the zero leaves 6000, exactly on the limit; 0.5999 leaves 5999 and is refused. The case
  // 0.0 also shows that M is checked before the gain is formed as 1 / M.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perVolt);
    ResistorStation rs;
    rs.perVolt = c.perVolt;
    SteppingClock clock;
    CurrentCalibrationProcedure cal(rs.st.station(), CalibrationTables::Neutral(), clock);
    cal.SetUp();
    cal.Choose(Mode::Full, 3);  // 1.00 k on 1 mA: Vfs = 1 V
    RecordingFeedback feedback;
    cal.Execute(feedback);
    // The new offset is kept either way.
    EXPECT_NEAR(static_cast<double>(cal.working().currentOffset(3)), 0.01, 1e-12);
    if (c.accepted) {
      EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing ...", "heading:Current calibration"));
      EXPECT_NEAR(static_cast<double>(cal.working().currentGain(3)), 1.0 / c.perVolt, 1e-9);
    } else {
      // The message comes while the processing heading still stands; the normal heading returns
      // after it.
      EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing ...", "refuse:Reference resistor error",
                                             "heading:Current calibration"));
      EXPECT_EQ(cal.working().currentGain(3), 1.0L);
    }
  }
}

// A converter of +-2 V: a reading clipped at its end codes gives neither
// an offset nor a gain, even where the clipped value would pass the
// resistor's limits (0.4 V of zero and 2.05 V across the resistor clip to
// M = 1.6).
TEST(CurrentCalibrationProcedure, ASignalAtTheConvertersLimitIsRefused) {
  const struct {
    const char* name;
    double zero, perVolt;
    // The zero is measured first, so its offset is kept when only the resistor reading clips: 0.4
    // V is in range, 0.4 + 1.65 = 2.05 V is not.
    bool offsetTaken;
  } cases[] = {{"ResistorClipped", 0.4, 1.65, true},
               {"ZeroClippedHigh", 2.5, 1.0, false},
               {"ZeroClippedLow", -2.5, 1.0, false},
               {"JustBelowTheLimit", 0.4, 1.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResistorStation rs;
    rs.st.voltsPerCount = 2.0 / 32768;
    rs.zero = c.zero;
    rs.perVolt = c.perVolt;
    SteppingClock clock;
    CurrentCalibrationProcedure cal(rs.st.station(), CalibrationTables::Neutral(), clock);
    cal.SetUp();
    cal.Choose(Mode::Full, 3);
    RecordingFeedback feedback;
    cal.Execute(feedback);
    // Derived from the name of the one unclipped case, so a further unclipped case must be added
    // here too.
    const bool clipped = std::string(c.name) != "JustBelowTheLimit";
    if (clipped) {
      EXPECT_THAT(feedback.seen,
                  ElementsAre("heading:Processing ...",
                              "refuse:Current overload: the signal is at the limit of the analog input",
                              "heading:Current calibration"));
      EXPECT_EQ(cal.working().currentGain(3), 1.0L);
    } else {
      EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing ...", "heading:Current calibration"));
      EXPECT_NEAR(double(cal.working().currentGain(3)), 1.0 / 1.5, 1e-4);
    }
    // 0.4 V is 6553.6 counts of this converter and cannot be hit exactly, hence the tolerance.
    if (c.offsetTaken)
      EXPECT_NEAR(double(cal.working().currentOffset(3)), c.zero, 1e-4);
    else
      EXPECT_EQ(cal.working().currentOffset(3), 0.0L);
  }
}

TEST(CurrentCalibrationProcedure, OnlyZeroingChangesTheOffsetOfTheSelectedRangeAlone) {
  ResistorStation rs;
  rs.zero = -0.0123;
  SteppingClock clock;
  CalibrationTables tables = CalibrationTables::Neutral();
  tables.currentGain(2) = 1.003L;
  // An entry of another table at the same index, which must survive the zeroing along with the
  // gain.
  tables.tables[5][2] = 7.0L;
  CurrentCalibrationProcedure cal(rs.st.station(), tables, clock);
  cal.SetUp();
  cal.Choose(Mode::OnlyZeroing, 2);
  rs.st.ClearLog();
  RecordingFeedback feedback;
  cal.Execute(feedback);

  CalibrationTables expected = tables;
  // The measured offset is copied into the expectation, so the comparison of whole tables proves
  // that nothing else changed; its value is checked separately below.
  expected.currentOffset(2) = cal.working().currentOffset(2);
  EXPECT_EQ(cal.working(), expected);
  EXPECT_NEAR(static_cast<double>(expected.currentOffset(2)), -0.0123, 1e-12);
  EXPECT_EQ(cal.resistorText, "");
  // Half the samples of a full calibration: there is no resistor part, and so the cell is never
  // switched on.
  EXPECT_EQ(rs.st.CallsOf("SAMPL.StartConversion").size(), 2000u);
  EXPECT_THAT(rs.st.CallsOf("POSTA.CellOn"), IsEmpty());
  EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing ...", "heading:Current calibration"));
}

}  // namespace
}  // namespace kavro::test
