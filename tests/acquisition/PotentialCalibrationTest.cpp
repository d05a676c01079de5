// SPDX-License-Identifier: GPL-3.0-or-later
// The potential calibration against a voltmeter: which ranges are offered,
// the nominal outputs of both modes, the two corrections and their refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquisition/CalibrationTestSupport.h"
#include "acquisition/PotentialCalibration.h"
#include "data/QuantityParser.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using Mode = PotentialCalibrationProcedure::Mode;

// Checks the potential calibration by the volts it sends to VOUT, which follow (nominal - offset)
// * gain. SetUp selects the first range and applies its output; choosing a range or mode applies
// the matching nominal output and refills the text fields. A test then types a voltmeter reading
// in millivolts and calls Execute, which corrects the offset in Zero mode or the gain in Range
// mode and sets the new output. LastOutput reads the latest SetOutput from the log and needs at
// least one such call, so it is used only after SetUp.
double LastOutput(const ScriptedStation& st) { return st.CallsOf("VOUT.SetOutput").back().numbers.at(0); }

// Every range but the given one stays neutral, so an output that shows these constants proves
// which range was used.
CalibrationTables WithPotentialConstants(int range, long double offset, long double gain) {
  CalibrationTables tables = CalibrationTables::Neutral();
  tables.potentialOffset(range) = offset;
  tables.potentialGain(range) = gain;
  return tables;
}

TEST(PotentialCalibrationProcedure, OffersRangesBelowThePotentialLimitAndConnectsTheCell) {
  ScriptedStation st;
  st.firstVoutRange = 2;
  st.voutFullScales = {1.0, 2.0, 5.0, 10.0};
  st.potentialLimit = 5.0;  // the 5 V and 10 V ranges reach it
  // Ranges are numbered from firstVoutRange, so the constants for the 1 V range go to index 2.
  PotentialCalibrationProcedure cal(st.station(), WithPotentialConstants(2, 0.0125L, 1.5L));
  cal.SetUp();

  EXPECT_THAT(cal.rangeNames, ElementsAre("1 V", "2 V"));
  EXPECT_EQ(cal.selectedRange(), 2);
  EXPECT_EQ(cal.mode(), Mode::Zero);
  EXPECT_EQ(cal.potentialText, "0");
  EXPECT_EQ(cal.noteText, "");
  EXPECT_EQ(cal.offsetText, "0.012500");
  EXPECT_EQ(cal.gainText, "1.500000");
  std::vector<std::string> log = st.Log();
  std::vector<std::string> cell;
  for (const std::string& call : log)
    if (call.rfind("POSTA.Cell", 0) == 0 || call.rfind("POSTA.Se", 0) == 0 || call.rfind("VOUT.Se", 0) == 0)
      cell.push_back(call);
  // The output of -0.01875 is (0 - 0.0125) * 1.5: zero mode also applies the correction. The cell
  // is switched off and prepared before it is connected.
  EXPECT_THAT(cell, ElementsAre("POSTA.SelectCurrentRangeFor(0.0001)", "POSTA.CellOff()", "POSTA.CellPrepare()",
                                "POSTA.SetElectrodes(2)", "POSTA.CellOn()", "VOUT.SelectRange(2)",
                                "VOUT.SetOutput(-0.01875)"));
  EXPECT_TRUE(st.cellOn);
}

struct NominalCase {
  const char* what;
  double fullScale;
  Mode mode;
  long double offset, gain;
  const char* shown;  // edit 103, millivolts
  double output;      // volts at VOUT
};

// Range mode uses 80 % of full scale. For 1 V with offset 0.01 and gain 2 the output is (0.8 -
// 0.01) * 2 = 1.58 V, while the field shows the uncorrected 800 mV, the value the voltmeter should
// reach.
TEST(PotentialCalibrationProcedure, AppliesTheNominalOutputOfEachMode) {
  const NominalCase cases[] = {
      {"80 % of 10 V", 10.0, Mode::Range, 0, 1, "8000", 8.0},
      {"corrected 80 % of 1 V", 1.0, Mode::Range, 0.01L, 2, "800", (0.8 - 0.01) * 2},
      {"80 % of 12.5 mV, no decimals", 0.0125, Mode::Range, 0, 1, "10", 0.010},
      {"0 V corrected by the offset", 1.0, Mode::Zero, 0.005L, 1, "0", -0.005},
  };
  for (const NominalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStation st;
    // The range under test sits at index 1, so ChooseRange makes a real change from the range
    // SetUp selected.
    st.voutFullScales = {0.5, c.fullScale};
    st.potentialLimit = 20;
    PotentialCalibrationProcedure cal(st.station(), WithPotentialConstants(1, c.offset, c.gain));
    cal.SetUp();
    cal.ChooseRange(1);
    cal.ChooseMode(c.mode);
    EXPECT_EQ(cal.potentialText, c.shown);
    EXPECT_EQ(st.voutRange, 1);
    EXPECT_NEAR(LastOutput(st), c.output, 1e-12);
  }
}

// One reading typed after a mode is chosen, with the constants, output and field text expected
// once Execute returns.
struct ExecuteCase {
  const char* what;
  Mode mode;
  long double offset, gain;
  const char* typed;  // millivolts read on the voltmeter
  bool refused;
  long double newOffset, newGain;
  double nextOutput;
  const char* shownAfter;
};

// In Zero mode the reading divided by the gain is added to the offset: 5 mV with gain 2 adds
// 0.0025, and the output becomes (0 - 0.0025) * 2 = -0.005 V. In Range mode the gain is multiplied
// by nominal over reading: 8 / 7.96 raises the output from 8 V to about 8.0402 V. The refused rows
// are a reading or a gain of 0 that would have to be divided by, and a text with a unit, since the
// field takes a bare number.
TEST(PotentialCalibrationProcedure, ExecuteCorrectsOffsetOrGainAndAppliesTheOutputAtOnce) {
  const ExecuteCase cases[] = {
      {"zero reading leaves the offset", Mode::Zero, 0.001L, 1, "0", false, 0.001L, 1, -0.001, "0"},
      {"5 mV at 0 V moves the offset", Mode::Zero, 0, 1, "5", false, 0.005L, 1, -0.005, "0"},
      {"the offset is scaled back by the gain", Mode::Zero, 0, 2, "5", false, 0.0025L, 2, -0.005, "0"},
      {"7960 mV at 8 V scales the gain", Mode::Range, 0, 1, "7960", false, 0, 8.0L / 7.96L, 8.0 * 8.0 / 7.96,
       "8000"},
      {"zero reading in Range mode", Mode::Range, 0, 1, "0", true, 0, 1, 8.0, "0"},
      {"not a number", Mode::Zero, 0, 1, "5 mV", true, 0, 1, 0.0, "5 mV"},
      {"a gain of 0 cannot absorb an offset", Mode::Zero, 0, 0, "5", true, 0, 0, 0.0, "5"},
  };
  for (const ExecuteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStation st;
    st.voutFullScales = {10.0};
    st.potentialLimit = 20;
    CalibrationTables tables = WithPotentialConstants(0, c.offset, c.gain);
    PotentialCalibrationProcedure cal(st.station(), tables);
    cal.SetUp();
    cal.ChooseMode(c.mode);
    const double outputBefore = LastOutput(st);
    // Typed after ChooseMode, which fills this field with the nominal value.
    cal.potentialText = c.typed;
    RecordingFeedback feedback;
    cal.Execute(feedback);

    if (c.refused) {
      // No processing heading comes first: the reading is judged before any work starts, and the
      // typed text stays in the field.
      EXPECT_THAT(feedback.seen, ElementsAre("refuse:Invalid value of potential"));
      EXPECT_EQ(LastOutput(st), outputBefore);
    } else {
      EXPECT_THAT(feedback.seen, ElementsAre("heading:Processing...", "heading:Potential calibration"));
      EXPECT_NEAR(LastOutput(st), c.nextOutput, 1e-12);
    }
    EXPECT_EQ(cal.potentialText, c.shownAfter);
    EXPECT_EQ(cal.heading, "Potential calibration");
    EXPECT_NEAR(static_cast<double>(cal.working().potentialOffset(0)), static_cast<double>(c.newOffset), 1e-15);
    EXPECT_NEAR(static_cast<double>(cal.working().potentialGain(0)), static_cast<double>(c.newGain), 1e-15);
    EXPECT_EQ(cal.offsetText, ConstantText(cal.working().potentialOffset(0)));
    EXPECT_EQ(tables.potentialOffset(0), c.offset);  // the caller's tables are untouched
  }
}

TEST(PotentialCalibrationProcedure, RepeatedRangeCorrectionsConvergeOnTheVoltmeter) {
  // A station whose output reads 0.5 % low: the first Execute fixes it.
  ScriptedStation st;
  st.voutFullScales = {10.0};
  st.potentialLimit = 20;
  PotentialCalibrationProcedure cal(st.station(), CalibrationTables::Neutral());
  cal.SetUp();
  cal.ChooseMode(Mode::Range);
  RecordingFeedback feedback;
  // The second pass shows that a correction multiplies the gain already in force. After the first
  // pass the voltmeter reads 8000 mV, so the factor is 1 and the gain stays at 8 / 7.96; a gain
  // computed afresh would fall back to 1.
  for (int i = 0; i < 2; ++i) {
    cal.potentialText = FormatFixed(LastOutput(st) * 0.995 * 1000, 3);  // what the voltmeter shows
    cal.Execute(feedback);
  }
  // The simulated voltmeter shows three decimals of a millivolt, so a reading is good to about
  // 1e-6 V.
  EXPECT_NEAR(LastOutput(st) * 0.995, 8.0, 1e-6);
}

TEST(PotentialCalibrationProcedure, TypedConstantsAreTakenOverOnlyWhenTheyParse) {
  ScriptedStation st;
  st.voutFullScales = {1.0, 2.0};
  st.potentialLimit = 20;
  PotentialCalibrationProcedure cal(st.station(), WithPotentialConstants(1, -0.002L, 1.004L));
  cal.SetUp();

  // Switching the range stores what was typed for the old one first.
  cal.offsetText = "0.003";
  cal.gainText = "1.01";
  cal.ChooseRange(1);
  EXPECT_EQ(cal.working().potentialOffset(0), 0.003L);
  EXPECT_EQ(cal.working().potentialGain(0), 1.01L);
  EXPECT_EQ(cal.offsetText, "-0.002000");
  EXPECT_EQ(cal.gainText, "1.004000");

  // Texts that are no number, or no number posta.cal can hold, are ignored.
  const char* refused[] = {"abc", "", "1,5", "1e39", "0.5V"};
  // The comma is not taken as a decimal point and a trailing unit is not accepted. "1e39" is a
  // well-formed number but lies above the largest 32-bit float, about 3.4e38.
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    cal.offsetText = text;
    cal.gainText = text;
    cal.TakeOverEdits();
    EXPECT_EQ(cal.working().potentialOffset(1), -0.002L);
    EXPECT_EQ(cal.working().potentialGain(1), 1.004L);
    EXPECT_EQ(cal.offsetText, text);  // the edit keeps its text
  }

  // Execute takes the typed gain over before it divides by it.
  cal.ChooseRange(0);
  cal.gainText = "2";
  cal.potentialText = "4";
  RecordingFeedback feedback;
  cal.Execute(feedback);
  // The mode is still Zero, so 4 mV divided by the new gain of 2 adds 0.002 to the stored 0.003.
  // With the old gain of 1.01 it would have added about 0.00396.
  EXPECT_NEAR(static_cast<double>(cal.working().potentialOffset(0)), 0.003 + 0.002, 1e-15);
  EXPECT_EQ(cal.working().potentialGain(0), 2.0L);
}

}  // namespace
}  // namespace kavro::test
