// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted station is what the acquisition tests stand on: its clock,
// its frequency meter and its analog input must behave as documented.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;

// Each test sets the knobs of a fresh ScriptedStation, drives the modules through the interfaces
// the engine uses, and compares what comes back with values worked out by hand. Time, meter
// readings and input currents all come from the script, so nothing here depends on the real clock.
// The last test covers the call log, on which other tests base their checks of order and
// arguments.
TEST(ScriptedStation, ClockAdvancesByConversionsAndWaitsFromChannelStart) {
  ScriptedStation st;
  st.secondsPerConversion = 0.25;
  Station& s = st.station();
  s.clokk.Wait(100);  // milliseconds
  EXPECT_DOUBLE_EQ(s.clokk.Elapsed(3), 0.0);  // not started yet
  s.clokk.ResetChannel(3);
  s.clokk.StartChannel(3);
  s.sampl.StartConversion();
  s.sampl.StartConversion();
  // The 100 ms wait came before the channel started, so channel 3 shows only 2 x 0.25 = 0.5 s,
  // while the station's clock holds 0.1 + 0.5 = 0.6 s.
  EXPECT_DOUBLE_EQ(s.clokk.Elapsed(3), 0.5);
  EXPECT_DOUBLE_EQ(st.now, 0.6);
}

TEST(ScriptedStation, FrequencyMeterCompletesAfterTheScriptedPolls) {
  ScriptedStation st;
  st.pollsUntilDone = 3;
  st.frequencyAt = [](int k) { return 1000.0 + k; };
  Herza& h = st.station().herza;
  // This idle poll does not count towards the three: the measurement started next still needs
  // three of its own.
  EXPECT_EQ(h.IsDone(), 0);  // nothing started
  h.StartMeasurement();
  EXPECT_EQ(h.IsDone(), 0);
  EXPECT_EQ(h.IsDone(), 0);
  EXPECT_EQ(h.IsDone(), 1);
  EXPECT_DOUBLE_EQ(h.Frequency(), 1000.0);
  h.StartMeasurement();
  h.IsDone();
  h.IsDone();
  EXPECT_EQ(h.IsDone(), 1);
  EXPECT_DOUBLE_EQ(h.Frequency(), 1001.0);
}

TEST(ScriptedStation, AnalogInputReadsTheCellCurrentThroughTheRange) {
  ScriptedStation st;
  st.currentFullScales = {1e-3};
  st.voltsPerCount = 1.0 / 1024;
  st.currentAt = [](double e) { return e * 1e-3; };  // 1 kOhm
  Station& s = st.station();
  s.vout.SetOutput(0.5);
  s.sampl.StartConversion();
  uint16_t raw = s.sampl.ReadRaw();
  // 0.5 V drives 0.5 mA, which the 1 mA per volt range turns into 0.5 V at the input; at 1024
  // counts per volt that is 512 counts above the zero at 32768.
  EXPECT_EQ(raw, 32768 + 512);
  EXPECT_DOUBLE_EQ(s.sampl.RawToVolts(raw) * s.posta.AmperesPerVolt(), 0.5e-3);
}

TEST(ScriptedStation, LogsEveryCallWithItsArguments) {
  ScriptedStation st;
  Station& s = st.station();
  s.posta.SetUser("Kavro");
  s.clokk.SetChannelUser(2, "");
  s.vout.SetOutput(0.5);
  s.sampl.StartConversion();
  EXPECT_THAT(st.Log(), ElementsAre("POSTA.SetUser(\"Kavro\")", "CLOKK.SetChannelUser(2,\"\")",
                                    "VOUT.SetOutput(0.5)", "SAMPL.StartConversion()"));
  EXPECT_THAT(st.LogWithoutSampling(), ElementsAre("POSTA.SetUser(\"Kavro\")",
                                                   "CLOKK.SetChannelUser(2,\"\")",
                                                   "VOUT.SetOutput(0.5)"));
  EXPECT_EQ(st.postaState.user, "Kavro");
}

}  // namespace
}  // namespace kavro::test
