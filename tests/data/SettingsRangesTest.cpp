// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "data/Real48.h"
#include "data/SettingsRanges.h"

namespace kavro {
namespace {

// The simulated station's numbering: analog inputs 0..7, frequency-meter
// inputs 1..4 and ranges 0..7.
const ModuleNumbering kModules{0, 7, 1, 4, 0, 7};

// Two methods in use; slot 2 unused.
SettingsRecord TwoMethods() {
  SettingsRecord r = SettingsRecord::Defaults();
  r.lastMethodIndex = 1;
  r.methodNames[1].set("Fast");
  r.methods[1].sweepSpeedText.set("100 mV/s");
  r.displaySettings.dataDirectory.set("/data");
  return r;
}

using Edit = std::function<void(SettingsRecord&)>;

TEST(SettingsRanges, EveryFieldAtTheEndsOfItsRangeIsKept) {
  const Edit edits[] = {
      [](SettingsRecord& r) { r.methods[0].electrodes = 2; r.methods[1].electrodes = 4; },
      [](SettingsRecord& r) { r.methods[0].cycles = 1; r.methods[1].cycles = 100; },
      [](SettingsRecord& r) { r.methods[1].potentialStep = RoundToReal48(1e-30L); },
      [](SettingsRecord& r) { r.displaySettings.graphSettings.markStyle = 0; },
      [](SettingsRecord& r) { r.displaySettings.graphSettings.markStyle = 1; },
      [](SettingsRecord& r) { r.displaySettings.graphSettings.markStyle = 5; },
      [](SettingsRecord& r) { r.displaySettings.graphSettings.partitionCount = 2; },
      [](SettingsRecord& r) { r.displaySettings.graphSettings.partitionCount = 255; },
      [](SettingsRecord& r) { r.displaySettings.pageSetup.frameWidth = 1; r.displaySettings.pageSetup.frameHeight = 1; },
      // Margins take any value, as the page setup stores them.
      [](SettingsRecord& r) { r.displaySettings.pageSetup.leftMargin = -3; r.displaySettings.pageSetup.topMargin = 0; },
      [](SettingsRecord& r) { r.displaySettings.currentInput = 0; },
      [](SettingsRecord& r) { r.displaySettings.currentInput = 7; },
      [](SettingsRecord& r) { r.displaySettings.microbalanceInput = 1; r.displaySettings.referenceInput = 4; },
      [](SettingsRecord& r) { r.displaySettings.differenceInput = 4; r.displaySettings.frequencyMeterRange = 0; },
      [](SettingsRecord& r) { r.displaySettings.frequencyMeterRange = 7; },
      [](SettingsRecord& r) {
        r.displaySettings.analysisMode = AnalysisMode::TotalCharge;
        r.displaySettings.frequencySource = FrequencySource::Difference;
      },
      [](SettingsRecord& r) { r.displaySettings.analysisMode = AnalysisMode::MassPerElectron; },
      [](SettingsRecord& r) { r.displaySettings.dampingPercent = 100; },
      // An unused slot is never read: its values are not looked at.
      [](SettingsRecord& r) { r.methods[2].electrodes = 9; r.methods[2].cycles = 0; },
  };
  int n = 0;
  for (const Edit& edit : edits) {
    SettingsRecord r = TwoMethods();
    edit(r);
    const SettingsRecord before = r;
    EXPECT_EQ(DefaultOutOfRange(r, kModules), std::vector<std::string>{}) << "edit " << n;
    EXPECT_EQ(r, before) << "edit " << n;
    ++n;
  }
}

TEST(SettingsRanges, AFieldOutOfItsRangeIsNamedAndGetsItsDefault) {
  struct Case {
    Edit edit;
    const char* line;
  };
  const Case cases[] = {
      {[](SettingsRecord& r) { r.methods[0].electrodes = 9; },
       "electrodes of method 0 \"Standard\" is 9, not 2 to 4; 2 is used"},
      {[](SettingsRecord& r) { r.methods[1].electrodes = 1; },
       "electrodes of method 1 \"Fast\" is 1, not 2 to 4; 2 is used"},
      {[](SettingsRecord& r) { r.methods[1].cycles = 0; }, "cycles of method 1 \"Fast\" is 0, not 1 to 100; 1 is used"},
      {[](SettingsRecord& r) { r.methods[0].cycles = 101; },
       "cycles of method 0 \"Standard\" is 101, not 1 to 100; 1 is used"},
      {[](SettingsRecord& r) { r.methods[0].potentialStep = 0; },
       "potentialStep of method 0 \"Standard\" is 0 V, not above 0 V; 0.001 V is used"},
      {[](SettingsRecord& r) { r.methods[1].potentialStep = RoundToReal48(-0.002L); },
       "potentialStep of method 1 \"Fast\" is -0.002 V, not above 0 V; 0.001 V is used"},
      {[](SettingsRecord& r) { r.displaySettings.graphSettings.markStyle = 3; }, "markStyle is 3, not 0, 1, 2 or 5; 2 is used"},
      {[](SettingsRecord& r) { r.displaySettings.graphSettings.markStyle = -1; }, "markStyle is -1, not 0, 1, 2 or 5; 2 is used"},
      {[](SettingsRecord& r) { r.displaySettings.graphSettings.partitionCount = 1; },
       "partitionCount is 1, not 2 to 255; 10 is used"},
      {[](SettingsRecord& r) { r.displaySettings.graphSettings.partitionCount = 256; },
       "partitionCount is 256, not 2 to 255; 10 is used"},
      {[](SettingsRecord& r) { r.displaySettings.pageSetup.frameWidth = 0.5L; },
       "frameWidth is 0.5 cm, not at least 1 cm; 16 cm is used"},
      {[](SettingsRecord& r) { r.displaySettings.pageSetup.frameHeight = 0; },
       "frameHeight is 0 cm, not at least 1 cm; 24 cm is used"},
      {[](SettingsRecord& r) { r.displaySettings.currentInput = 255; },
       "currentInput is 255, not an input of the analog input module (0 to 7); 2 is used"},
      {[](SettingsRecord& r) { r.displaySettings.currentInput = 8; },
       "currentInput is 8, not an input of the analog input module (0 to 7); 2 is used"},
      {[](SettingsRecord& r) { r.displaySettings.microbalanceInput = 0; },
       "microbalanceInput is 0, not an input of the frequency meter (1 to 4); 4 is used"},
      {[](SettingsRecord& r) { r.displaySettings.referenceInput = 5; },
       "referenceInput is 5, not an input of the frequency meter (1 to 4); 3 is used"},
      {[](SettingsRecord& r) { r.displaySettings.differenceInput = 9; },
       "differenceInput is 9, not an input of the frequency meter (1 to 4); 1 is used"},
      {[](SettingsRecord& r) { r.displaySettings.frequencyMeterRange = 8; },
       "frequencyMeterRange is 8, not a range of the frequency meter (0 to 7); 7 is used"},
      {[](SettingsRecord& r) { r.displaySettings.analysisMode = static_cast<AnalysisMode>(406); },
       "analysisMode is 406, not 407 to 410; 409 is used"},
      {[](SettingsRecord& r) { r.displaySettings.analysisMode = static_cast<AnalysisMode>(411); },
       "analysisMode is 411, not 407 to 410; 409 is used"},
      {[](SettingsRecord& r) { r.displaySettings.frequencySource = static_cast<FrequencySource>(403); },
       "frequencySource is 403, not 404 to 406; 404 is used"},
      {[](SettingsRecord& r) { r.displaySettings.frequencySource = static_cast<FrequencySource>(407); },
       "frequencySource is 407, not 404 to 406; 404 is used"},
      {[](SettingsRecord& r) { r.displaySettings.dampingPercent = -32768; },
       "dampingPercent is -32768, not 0 to 100; 0 is used"},
      {[](SettingsRecord& r) { r.displaySettings.dampingPercent = 101; }, "dampingPercent is 101, not 0 to 100; 0 is used"},
  };
  for (const Case& c : cases) {
    SettingsRecord r = TwoMethods();
    c.edit(r);
    EXPECT_EQ(DefaultOutOfRange(r, kModules), std::vector<std::string>{c.line});
    // Every default of the fields checked is the value TwoMethods holds.
    EXPECT_EQ(r, TwoMethods()) << c.line;
  }
  // Several at once: each is named, in the order of the record.
  SettingsRecord r = TwoMethods();
  r.methods[1].electrodes = 7;
  r.displaySettings.dampingPercent = -1;
  r.displaySettings.currentInput = 200;
  const std::vector<std::string> lines = DefaultOutOfRange(r, kModules);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("electrodes of method 1", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("currentInput is 200", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("dampingPercent is -1", 0), 0u) << lines[2];
  EXPECT_EQ(r, TwoMethods());
}

TEST(SettingsRanges, TheModulesOwnNumberingDecides) {
  SettingsRecord r = TwoMethods();
  r.displaySettings.currentInput = 12;
  r.displaySettings.microbalanceInput = 7;
  r.displaySettings.frequencyMeterRange = 15;
  // referenceInput 3 and differenceInput 1 are their defaults: outside
  // inputs 5 to 8, but nothing would change.
  const SettingsRecord before = r;
  EXPECT_TRUE(DefaultOutOfRange(r, ModuleNumbering{10, 12, 5, 8, 15, 15}).empty());
  EXPECT_EQ(r, before);
  EXPECT_EQ(DefaultOutOfRange(r, ModuleNumbering{13, 20, 5, 8, 15, 15}),
            std::vector<std::string>{"currentInput is 12, not an input of the analog input module (13 to 20); 2 is used"});
}

TEST(SettingsRanges, CalibrationConstantsOutOfRangeAreNamedAndNeutralIsUsed) {
  CalibrationTables tables = CalibrationTables::Neutral();
  for (int r = 0; r < 8; ++r) {
    tables.potentialOffset(r) = RoundToReal48(-0.01L * r);
    tables.potentialGain(r) = RoundToReal48(1 + 0.01L * r);
    tables.currentOffset(r) = RoundToReal48(0.002L * r);
    tables.currentGain(r) = RoundToReal48(0.5L + 0.2L * r);
  }
  // The ends of each range are kept.
  tables.potentialGain(0) = 0.5L;
  tables.currentGain(1) = 2;
  tables.potentialOffset(3) = -10;
  tables.currentOffset(2) = 2;
  // The tables this program does not use, and the potential tables of
  // output ranges that do not exist (4..7), are carried through whatever
  // they hold, unnamed.
  tables.tables[5][1] = 0;
  tables.tables[7][2] = -1;
  tables.potentialGain(5) = 1e38L;
  CalibrationTables kept = tables;
  EXPECT_TRUE(DefaultOutOfRange(kept).empty());
  EXPECT_EQ(kept, tables);

  const long double huge = RoundToReal48(1.7e38L);
  CalibrationTables bad = tables;
  bad.potentialGain(2) = huge;
  bad.potentialGain(1) = 0;
  bad.potentialOffset(0) = RoundToReal48(1.5L);  // beyond +-1 V
  bad.currentOffset(4) = huge;
  bad.currentGain(3) = 0;
  bad.currentGain(7) = RoundToReal48(-1.5L);
  bad.currentGain(6) = RoundToReal48(2.5L);
  EXPECT_EQ(DefaultOutOfRange(bad),
            (std::vector<std::string>{
                "the potential offset of output range 0 is 1.5 V, not within +/-1 V; 0 V is used",
                "the potential gain of output range 1 is 0, not from 0.5 to 2; 1 is used",
                "the potential gain of output range 2 is 1.7e+38, not from 0.5 to 2; 1 is used",
                "the current gain of current range 3 is 0, not from 0.5 to 2; 1 is used",
                "the current offset of current range 4 is 1.7e+38 V, not within +/-2 V; 0 V is used",
                "the current gain of current range 6 is 2.5, not from 0.5 to 2; 1 is used",
                "the current gain of current range 7 is -1.5, not from 0.5 to 2; 1 is used"}));
  CalibrationTables expected = tables;
  expected.potentialGain(2) = 1;
  expected.potentialGain(1) = 1;
  expected.potentialOffset(0) = 0;
  expected.currentOffset(4) = 0;
  expected.currentGain(3) = 1;
  expected.currentGain(7) = 1;
  expected.currentGain(6) = 1;
  EXPECT_EQ(bad, expected);
}

}  // namespace
}  // namespace kavro
