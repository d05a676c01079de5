// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated station through the program's own binding: numbering,
// converter, settings file, virtual clock, frequency meter, and the holder
// file shared with other processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DriverTestSupport.h"
#include "acquisition/DriverStation.h"

namespace kavro::test {
namespace {

using SimStation = SimStationFixture;

// The first and last numbers are both valid, so loops over them are inclusive. The meter's inputs
// start at 1, the other modules' inputs and ranges at 0. The input and range numbers written out
// in the tests below rest on these values.
TEST_F(SimStation, Numbering) {
  EXPECT_TRUE(bound->HasLock());
  EXPECT_TRUE(bound->HasSettingsFile());
  EXPECT_EQ(st().sampl.FirstInput(), 0);
  EXPECT_EQ(st().sampl.LastInput(), 7);
  EXPECT_NE(st().sampl.InputName(2).find("current"), std::string::npos);
  EXPECT_EQ(st().vout.FirstRange(), 0);
  EXPECT_EQ(st().vout.LastRange(), 3);
  EXPECT_EQ(st().posta.FirstCurrentRange(), 0);
  EXPECT_EQ(st().posta.LastCurrentRange(), 7);
  EXPECT_DOUBLE_EQ(st().posta.PotentialLimit(), 12.0);
  EXPECT_EQ(st().herza.FirstInput(), 1);
  EXPECT_EQ(st().herza.LastInput(), 4);
  EXPECT_EQ(st().herza.FirstRange(), 0);
  EXPECT_EQ(st().herza.LastRange(), 7);
  // The casts are needed: a braced list of pointers to different classes has no common element
  // type for the loop. The clock is checked apart, for readiness only.
  for (Module* m : {static_cast<Module*>(&st().sampl), static_cast<Module*>(&st().vout),
                    static_cast<Module*>(&st().posta), static_cast<Module*>(&st().herza)}) {
    EXPECT_TRUE(m->IsReady());
    EXPECT_FALSE(m->Identify().empty());
    EXPECT_LE(m->Identify().size(), 20u);
  }
  EXPECT_TRUE(st().clokk.IsReady());
}

TEST_F(SimStation, OutputRangeIsTheSmallestThatCovers) {
  const double fullScale[] = {1, 2, 5, 10};
  for (uint8_t r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(st().vout.RangeFullScale(r), fullScale[r]);
  struct Case {
    double volts;
    uint8_t range;
  } cases[] = {{0.0, 0}, {0.55, 0}, {1.0, 0}, {-1.1, 1}, {2.2, 2}, {5.0, 2},
               {5.5, 3}, {10.0, 3}, {13.2, 3}};
  for (const auto& c : cases) {
    st().vout.SelectRangeFor(c.volts);
    EXPECT_EQ(st().vout.CurrentRange(), c.range) << c.volts;
  }
  st().vout.SelectRange(1);
  EXPECT_EQ(st().vout.CurrentRange(), 1);
  st().vout.SelectRange(9);  // no such range: unchanged
  EXPECT_EQ(st().vout.CurrentRange(), 1);
}

// Range r spans 10^r nA, from 1 nA to 10 mA. -2e-6 A is above range 3 (1 uA) and takes range 4 (10
// uA); 1 A exceeds them all and takes range 7. Because amperes per volt equal the full scale, a
// full-scale current is 1 V at the input on any range.
TEST_F(SimStation, CurrentRangesInDecadesWithAmperesPerVoltAtFullScale) {
  for (uint8_t r = 0; r < 8; ++r)
    EXPECT_NEAR(st().posta.CurrentRangeFullScale(r), 1e-9 * std::pow(10.0, r), 1e-21 * std::pow(10.0, r));
  struct Case {
    double amperes;
    uint8_t range;
  } cases[] = {{0.0, 0}, {1e-9, 0}, {0.5e-6, 3}, {1e-6, 3}, {-2e-6, 4}, {1e-4, 5}, {1.0, 7}};
  for (const auto& c : cases) {
    st().posta.SelectCurrentRangeFor(c.amperes);
    EXPECT_EQ(st().posta.CurrentRange(), c.range) << c.amperes;
    EXPECT_DOUBLE_EQ(st().posta.AmperesPerVolt(), st().posta.CurrentRangeFullScale(c.range));
  }
}

TEST_F(SimStation, ConverterIsLinearAndTakesFractionalMeans) {
  // Before any input is chosen the converter spans +-10 V; the level
  // given with the input is its span.
  EXPECT_DOUBLE_EQ(st().sampl.RawToVolts(32768), 0.0);
  EXPECT_DOUBLE_EQ(st().sampl.RawToVolts(0), -10.0);
  st().sampl.PrepareInput();
  st().sampl.SelectInput(2, 2.0);
  EXPECT_DOUBLE_EQ(st().sampl.RawToVolts(0), -2.0);
  // 65536 is one past the highest 16-bit code, so a real reading ends one code lower, at 2 V -
  // 2/32768 V. The conversion is a plain line and does not clamp its argument.
  EXPECT_DOUBLE_EQ(st().sampl.RawToVolts(65536), 2.0);
  // Half a code above the middle must give half a code in volts. A mean of raw readings is
  // converted this way, and rounding to a whole code first would lose what the averaging gained.
  EXPECT_DOUBLE_EQ(st().sampl.RawToVolts(32768.5), 2.0 / 65536);
}

// The current input at +-2 V, the +-2 V output and the 100 uA current
// range: a 10 kOhm resistor carries full scale at 1 V.
void SelectResistorRanges(Station& s) {
  s.sampl.PrepareInput();
  s.sampl.SelectInput(2, 2.0);
  // 1.1 V is above the 1 V range and so selects the 2 V one. 1e-4 A is exactly the full scale of
  // range 5, which makes AmperesPerVolt 1e-4.
  s.vout.SelectRangeFor(1.1);
  s.posta.SelectCurrentRangeFor(1e-4);
}

// A 10 kOhm reference resistor: 1 V gives 100 uA, full scale of the
// 100 uA range, 1 V at the input (on an ideal station, without range errors).
TEST_F(SimStation, ResistorCurrentReachesTheInputAsVoltsOfTheRange) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false, "cell": {"model": "resistor", "resistance": 1e4}})"))
      << error;
  Station& s = st();
  SelectResistorRanges(s);
  s.posta.CellOff();
  s.posta.CellPrepare();
  s.posta.CellOn();
  // Up to twice full scale the input follows; beyond, the converter reads
  // its end codes.
  struct Case {
    double volts;
    double inputVolts;  // at the analog input
    int raw;            // the end code when saturated, else -1
  } cases[] = {{0.5, 0.5, -1},   {-0.25, -0.25, -1}, {1.0, 1.0, -1},     {1.8, 1.8, -1},
               {-1.9, -1.9, -1}, {1.99, 1.99, -1},   {2.5, 2.0, 65535}, {-3.0, -2.0, 0}};
  for (const auto& c : cases) {
    s.vout.SetOutput(c.volts);
    s.sampl.StartConversion();
    double v = s.sampl.RawToVolts(s.sampl.ReadRaw());
    // One code of tolerance is just enough for the saturated rows: code 65535 reads 2 V - 2/32768
    // V where the table says 2.0. For 1.8 V the path is 180 uA through 10 kOhm, divided by 1e-4
    // A/V, giving 1.8 V again.
    EXPECT_NEAR(v, c.inputVolts, 2.0 / 32768) << c.volts;
    if (c.raw >= 0) {
      EXPECT_EQ(s.sampl.ReadRaw(), c.raw) << c.volts;
    } else {
      EXPECT_GT(s.sampl.ReadRaw(), 0) << c.volts;
      EXPECT_LT(s.sampl.ReadRaw(), 65535) << c.volts;
    }
    // One conversion serves all the reads of this pass: the result has to stay the same until the
    // next StartConversion, or this exact comparison fails.
    EXPECT_DOUBLE_EQ(s.sampl.ReadVolts(), v);
    EXPECT_NEAR(v * s.posta.AmperesPerVolt(), c.inputVolts * 1e-4, 1e-8);
  }
  // The output is left at 1 V, which would drive 100 uA, so the middle code 32768 below can come
  // only from the chosen input or the open cell, not from a zero potential.
  s.vout.SetOutput(1.0);
  s.sampl.SelectInput(0, 2.0);  // another input carries nothing
  s.sampl.StartConversion();
  EXPECT_EQ(s.sampl.ReadRaw(), 32768);
  s.sampl.SelectInput(2, 2.0);
  s.posta.CellOff();  // no cell, no current
  s.sampl.StartConversion();
  EXPECT_EQ(s.sampl.ReadRaw(), 32768);
}

TEST_F(SimStation, SettingsWithAFaultAreRefusedByName) {
  ASSERT_TRUE(Settings(R"({"electrodes": [3]})")) << error;
  struct Case {
    const char* json;
    const char* named;
  } cases[] = {
      {R"({"colour": "red"})", "unknown key \"colour\""},
      {R"({"cell": {"couple": {"wobble": 1}}})", "unknown key \"cell.couple.wobble\""},
      {R"({"clock": "fast"})", "\"clock\""},
      {R"({"seed": -1})", "\"seed\""},
      {R"({"seed": 1.5})", "\"seed\""},
      {R"({"electrodes": [3, 5]})", "\"electrodes\""},
      {R"({"electrodes": 3})", "\"electrodes\""},
      {R"({"notReady": ["SAMPL", "FOO"]})", "\"notReady\""},
      {R"({"cell": {"model": "battery"}})", "\"cell.model\""},
      {R"({"cell": {"couple": {"n": 7}}})", "\"cell.couple.n\""},
      {R"({"cell": {"couple": {"alpha": 1}}})", "\"cell.couple.alpha\""},
      {R"({"cell": {"area": 0}})", "\"cell.area\""},
      {R"({"cell": {"resistance": "10k"}})", "\"cell.resistance\""},
      {R"({"qcm": {"noise": -1}})", "\"qcm.noise\""},
      {R"({"noise": {"current": 2}})", "\"noise.current\""},
      {R"({"seed": 1, "seed": 2})", "given twice"},
      {R"({"seed": 1e400})", "\"seed\": number overflow"},
      // Exactly as given and in whole digits: 2^53 + 1 is not rounded to 2^53.
      {R"({"seed": 9007199254740993})", "value 9007199254740993 out of range [0, 9007199254740992]"},
      {R"({"seed": 1e16})", "value 10000000000000000 out of range [0, 9007199254740992]"},
      {R"({"cell": {"couple": {"n": 1}, "area": -1e999}})", "\"cell.area\": number overflow"},
      {R"({"seed": 1,})", "line 1, column 12"},
      {"{\n  \"clock\": virtual\n}", "line 2"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Settings(c.json)) << c.json;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.json << " -> " << error;
    EXPECT_NE(error.find("kavro-station.json"), std::string::npos) << error;
  }
  // Refused settings leave the ones in force unchanged.
  EXPECT_FALSE(st().posta.SupportsElectrodes(2));
  EXPECT_FALSE(bound->Configure(files.File("absent.json"), &error));
  EXPECT_NE(error.find("absent.json"), std::string::npos) << error;
  // What is not a file is refused at once: a FIFO is never waited on, a
  // device that never ends is never read into memory.
  ASSERT_EQ(::mkfifo(files.File("fifo.json").c_str(), 0600), 0);
  const std::pair<std::string, const char*> notFiles[] = {
      {files.File("fifo.json"), ": cannot be read: it is a FIFO, not a file"},
      {"/dev/zero", ": cannot be read: it is a character device, not a file"},
      {files.path(), ": cannot be read: it is a folder, not a file"},
  };
  for (const auto& [path, says] : notFiles) {
    EXPECT_FALSE(bound->Configure(path, &error)) << path;
    EXPECT_NE(error.find(path + says), std::string::npos) << error;
  }
}

// With the ranges' errors of a real station (the default), a current
// beyond twice full scale still reads the converter's end codes on every
// range: the follower saturates after its errors, not before.
TEST_F(SimStation, ACurrentBeyondTheInputsLevelReadsTheEndCodesDespiteRangeErrors) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "cell": {"model": "resistor", "resistance": 1e4}})"))
      << error;
  Station& s = st();
  SelectResistorRanges(s);
  // Replaces the 2 V output range set by the helper: 5.5 V is above 5 V and selects the 10 V
  // range, which the 5 V steps below need.
  s.vout.SelectRangeFor(5.5);
  s.posta.CellOff();
  s.posta.CellPrepare();
  s.posta.CellOn();
  // 5 V across 10 kOhm: 500 uA, beyond twice the full scale of ranges 0..5.
  for (uint8_t range = 0; range <= 5; ++range) {
    SCOPED_TRACE(int(range));
    s.posta.SelectCurrentRange(range);
    s.vout.SetOutput(5.0);
    s.sampl.StartConversion();
    // The exact code matters: if the limit came first, a range whose gain is slightly low would
    // pull the clipped value back below the end code.
    EXPECT_EQ(s.sampl.ReadRaw(), 65535);
    s.vout.SetOutput(-5.0);
    s.sampl.StartConversion();
    EXPECT_EQ(s.sampl.ReadRaw(), 0);
  }
}

// Three electrodes only: SetElectrodes(2) is refused, the cell left
// disconnected; the supported configuration measures again once the cell
// is switched on.
TEST_F(SimStation, AnUnsupportedConfigurationIsRefusedWithTheCellDisconnected) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "rangeErrors": false, "electrodes": [3],
      "cell": {"model": "resistor", "resistance": 1e4}})"))
      << error;
  Station& s = st();
  SelectResistorRanges(s);
  s.vout.SetOutput(0.5);
  // Each call starts its own conversion, since a read alone would return the result from before
  // the configuration changed.
  auto inputVolts = [&] {
    s.sampl.StartConversion();
    return s.sampl.RawToVolts(s.sampl.ReadRaw());
  };
  struct Case {
    uint8_t electrodes;
    double volts;  // at the input, 0.5 V across 10 kOhm on the 100 uA range
  } cases[] = {{3, 0.5}, {2, 0.0}, {4, 0.0}, {9, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.electrodes));
    // Each row switches the cell on afresh. Otherwise the zero left by one refusal would also
    // satisfy the next row, whatever SetElectrodes did there.
    s.posta.CellOff();
    s.posta.CellPrepare();
    s.posta.CellOn();
    s.posta.SetElectrodes(c.electrodes);
    EXPECT_NEAR(inputVolts(), c.volts, 1e-3);
  }
}

TEST_F(SimStation, ElectrodesAndNotReadyFromTheSettings) {
  // The cast to int is for the message: a uint8_t would be printed as a character.
  for (uint8_t n : {2, 3, 4}) EXPECT_TRUE(st().posta.SupportsElectrodes(n)) << int(n);
  EXPECT_FALSE(st().posta.SupportsElectrodes(5));
  ASSERT_TRUE(Settings(R"({"electrodes": [3], "notReady": ["HERZA", "CLOKK"]})")) << error;
  EXPECT_FALSE(st().posta.SupportsElectrodes(2));
  EXPECT_TRUE(st().posta.SupportsElectrodes(3));
  EXPECT_FALSE(st().posta.SupportsElectrodes(4));
  EXPECT_TRUE(st().sampl.IsReady());
  EXPECT_TRUE(st().vout.IsReady());
  EXPECT_TRUE(st().posta.IsReady());
  EXPECT_FALSE(st().clokk.IsReady());
  EXPECT_FALSE(st().herza.IsReady());
  // An empty path selects the built-in settings and drops everything the file had set, both the
  // electrode list and the modules held not ready.
  ASSERT_TRUE(bound->Configure("", &error));  // built-in settings again
  EXPECT_TRUE(st().herza.IsReady());
  EXPECT_TRUE(st().posta.SupportsElectrodes(2));
}

TEST_F(SimStation, VirtualClockMovesByConversionsAndWaits) {
  ASSERT_TRUE(Settings(R"({"clock": "virtual"})")) << error;
  Clokk& c = st().clokk;
  EXPECT_EQ(c.Elapsed(1), 0.0);  // not started
  c.ResetChannel(1);
  c.StartChannel(1);
  double t0 = c.Elapsed(1);
  EXPECT_LT(t0, 1e-5);
  c.Wait(100);  // milliseconds
  EXPECT_NEAR(c.Elapsed(1) - t0, 0.1, 2e-6);
  double t1 = c.Elapsed(1);
  for (int i = 0; i < 1000; ++i) st().sampl.StartConversion();
  // A conversion takes 10 us, so a thousand take 10 ms. The tolerance of 1 ns over the whole sum
  // means that a reading of the clock directly after conversions may add next to nothing.
  EXPECT_NEAR(c.Elapsed(1) - t1, 1000 * 10e-6, 1e-9);
  // A loop that only polls still ends: bare polls move time a little.
  int polls = 0;
  // The cap turns a clock that stands still into a failure instead of an endless loop. To cover 1
  // ms in fewer than 100000 polls, a bare poll has to advance time by more than 10 ns on average.
  double t2 = c.Elapsed(1);
  while (c.Elapsed(1) < t2 + 1e-3 && polls < 100000) ++polls;
  EXPECT_LT(polls, 100000);
  // Restarting the channel counts from zero again.
  c.ResetChannel(1);
  c.StartChannel(1);
  EXPECT_LT(c.Elapsed(1), 1e-5);
}

// The real clock is slept on until the channel shows the time asked; the
// virtual one refuses, since only the station's own calls move it. The
// converter's pace and the gate times are the station's own.
TEST_F(SimStation, TheRealClockIsSleptOnAndTheVirtualOneIsNot) {
  StationServices& services = st().services;
  Clokk& c = st().clokk;
  double seconds = 0;
  ASSERT_TRUE(services.ConversionTime(seconds));
  EXPECT_DOUBLE_EQ(seconds, 10e-6);
  ASSERT_TRUE(services.GateTime(0, seconds));
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  ASSERT_TRUE(services.GateTime(7, seconds));
  EXPECT_DOUBLE_EQ(seconds, 1.0 / 128);

  c.ResetChannel(2);
  c.StartChannel(2);
  EXPECT_TRUE(services.WaitUntil(2, 0.02));
  EXPECT_GE(c.Elapsed(2), 0.02);
  EXPECT_TRUE(services.WaitUntil(2, 0.01));  // past: at once

  ASSERT_TRUE(Settings(R"({"clock": "virtual"})")) << error;
  c.ResetChannel(2);
  c.StartChannel(2);
  const double before = c.Elapsed(2);
  EXPECT_FALSE(services.WaitUntil(2, 5.0));
  EXPECT_LT(c.Elapsed(2) - before, 1e-5);
  ASSERT_TRUE(services.ConversionTime(seconds));
  EXPECT_EQ(seconds, 0.0);  // its time passes within the call
}

TEST_F(SimStation, FrequencyMeterCompletesAfterTheGateOfItsRange) {
  // Drift is zero so that the crystal stays at f0 while the waits add up, within the 1 mHz allowed
  // below.
  ASSERT_TRUE(Settings(R"({"clock": "virtual", "qcm": {"f0": 5e6, "reference": 5.01e6, "drift": 0}})"))
      << error;
  Herza& h = st().herza;
  struct Case {
    uint8_t input;
    double hertz;
  } cases[] = {{4, 5e6}, {3, 5.01e6}, {1, 1e4}, {2, 0.0}};
  for (const auto& c : cases) {
    h.SelectInput(c.input);
    h.SelectRange(7);  // 1/128 s
    h.StartMeasurement();
    EXPECT_NE(h.IsDone(), 1) << int(c.input);
    // The gate of 1/128 s is 7.8125 ms, so the measurement must still be running after 7 ms and be
    // complete after 8 ms.
    st().clokk.Wait(7);
    EXPECT_NE(h.IsDone(), 1) << int(c.input);
    st().clokk.Wait(1);
    EXPECT_EQ(h.IsDone(), 1) << int(c.input);
    EXPECT_NEAR(h.Frequency(), c.hertz, 1e-3) << int(c.input);
  }
  h.SelectRange(0);  // one second
  h.StartMeasurement();
  st().clokk.Wait(999);
  EXPECT_NE(h.IsDone(), 1);
  st().clokk.Wait(2);
  EXPECT_EQ(h.IsDone(), 1);
}

// Settable noise: its rms as set, and the same seed giving the same run.
TEST_F(SimStation, NoiseHasItsRmsAndFollowsTheSeed) {
  // At 0 V across 1 GOhm the current is noise alone. On the 100 nA range 1e-8 A is 0.1 V at the
  // input: far above one code and far below the 2 V limit, so neither rounding nor saturation
  // distorts the rms.
  const char* json = R"({"clock": "virtual", "rangeErrors": false, "seed": 7,
      "noise": {"current": 1e-8}, "qcm": {"noise": 0.5, "drift": 0},
      "cell": {"model": "resistor", "resistance": 1e9}})";
  auto record = [&] {
    std::vector<double> currents, frequencies;
    Station& s = st();
    s.sampl.SelectInput(2, 2.0);
    s.posta.SelectCurrentRangeFor(1e-7);
    s.posta.CellOn();
    s.vout.SetOutput(0.0);
    for (int k = 0; k < 4000; ++k) {
      s.sampl.StartConversion();
      currents.push_back(s.sampl.RawToVolts(s.sampl.ReadRaw()) * s.posta.AmperesPerVolt());
    }
    s.herza.SelectInput(4);
    s.herza.SelectRange(7);
    for (int k = 0; k < 400; ++k) {
      s.herza.StartMeasurement();
      // 8 ms outlast the 7.8125 ms gate, so each frequency read belongs to the measurement just
      // started.
      s.clokk.Wait(8);
      frequencies.push_back(s.herza.Frequency());
    }
    return std::make_pair(currents, frequencies);
  };
  auto rms = [](const std::vector<double>& x, double mean) {
    double sum = 0;
    for (double v : x) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / double(x.size()));
  };
  ASSERT_TRUE(Settings(json)) << error;
  auto first = record();
  // The deviation is taken from the true value, not the sample mean, so an offset would count as
  // well. With 4000 samples the rms scatters by about 1 %, and with 400 by about 3.5 %, hence the
  // wider tolerance for the frequency.
  EXPECT_NEAR(rms(first.first, 0.0), 1e-8, 0.05e-8);
  EXPECT_NEAR(rms(first.second, 5e6), 0.5, 0.05);
  // Applying the settings again restarts the noise from the seed. The comparison of all 4400
  // values is exact, so any extra random draw in one of the runs would show.
  ASSERT_TRUE(Settings(json)) << error;
  auto second = record();
  EXPECT_EQ(first, second);
}

TEST_F(SimStation, TimerChannelsAreHandedOutWhileFree) {
  Clokk& c = st().clokk;
  EXPECT_EQ(c.AllocChannel(), 1);
  EXPECT_EQ(c.AllocChannel(), 1);  // not taken until a holder is set
  c.SetChannelUser(1, "Kavro");
  EXPECT_EQ(c.AllocChannel(), 2);
  for (uint8_t ch = 2; ch <= 4; ++ch) c.SetChannelUser(ch, "other");
  // Zero means that no channel is free; the channels themselves count from 1 to 4.
  EXPECT_EQ(c.AllocChannel(), 0);
  // An empty holder text releases the channel. Channel 3 is then the only free one, as 1, 2 and 4
  // are still held.
  c.SetChannelUser(3, "");
  EXPECT_EQ(c.AllocChannel(), 3);
}

TEST_F(SimStation, TwoProcessesSeeOneHolderText) {
  const std::string dir = SimStationDir();
  st().sampl.SetUser("Kavro");
  ProbeResult r = RunProbe({dir, "get", "SAMPL"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "Kavro");
  r = RunProbe({dir, "set", "VOUT", "Other program"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(st().vout.GetUser(), "Other program");
  EXPECT_EQ(st().posta.GetUser(), "");
  // The holder's process and its start time are kept beside the text.
  std::ifstream in(StatePath());
  std::stringstream text;
  text << in.rdbuf();
  const std::size_t line = text.str().find("SAMPL " + std::to_string(getpid()) + "/");
  ASSERT_NE(line, std::string::npos) << text.str();
  const std::size_t end = text.str().find('\n', line);
  EXPECT_EQ(text.str().substr(end - 7, 7), " =Kavro") << text.str();
  EXPECT_GT(std::stoull(text.str().substr(text.str().find('/', line) + 1)), 0u) << text.str();
  EXPECT_NE(text.str().find("VOUT "), std::string::npos);
  EXPECT_EQ(text.str().find("VOUT " + std::to_string(getpid())), std::string::npos) << text.str();
}

// Without its holder file the station cannot be shared safely, and says so.
TEST_F(SimStation, WithoutItsHolderFileNoModuleIsReady) {
  const std::string dir = SimStationDir();
  // The control: with the proper holder file a new process finds the module ready, so the zeros
  // below are due to the changed path alone.
  EXPECT_EQ(RunProbe({dir, "ready", "POSTA"}).output, "1");
  std::string mine = StatePath();
  // The directory does not exist, so the file cannot be created there. The probes inherit the
  // variable when they start.
  setenv("KAVRO_STATION_STATE", files.File("no/such/dir/station.state").c_str(), 1);
  for (const char* m : {"SAMPL", "VOUT", "POSTA", "CLOKK", "HERZA"}) {
    ProbeResult r = RunProbe({dir, "ready", m});
    // A clean exit shows that the probe ran and answered "not ready", rather than failing before
    // it could ask.
    EXPECT_EQ(r.exitCode, 0) << m;
    EXPECT_EQ(r.output, "0") << m;
  }
  setenv("KAVRO_STATION_STATE", mine.c_str(), 1);
}

TEST_F(SimStation, OnlyOneOfSeveralClaimsAtOnceWins) {
  const std::string dir = SimStationDir();
  // A race need not show on the first attempt, so six processes compete ten times over.
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<std::vector<std::string>> probes;
    for (int i = 0; i < 6; ++i) probes.push_back({dir, "claim", "P" + std::to_string(i)});
    std::vector<ProbeResult> results = RunProbesTogether(probes);
    int won = 0;
    std::string channel, winner;
    for (size_t i = 0; i < results.size(); ++i) {
      // Exit code 0 is a claim won and 1 a claim lost. Anything else is a probe that broke down,
      // which must not pass for a loser.
      ASSERT_TRUE(results[i].exitCode == 0 || results[i].exitCode == 1) << results[i].output;
      if (results[i].exitCode == 0) {
        ++won;
        // The channel number follows a prefix of four characters in the winner's output; it is
        // handed back to the release below.
        channel = results[i].output.substr(4);
        winner = "P" + std::to_string(i);
      }
    }
    ASSERT_EQ(won, 1) << "trial " << trial;
    // Both modules must name the same winner: a claim takes the station as a whole, and two
    // claimants may not each end up with a part of it.
    EXPECT_EQ(st().posta.GetUser(), winner);
    EXPECT_EQ(st().herza.GetUser(), winner);
    // Without the release the next trial would start with the modules held, and nobody could win
    // it.
    EXPECT_EQ(RunProbe({dir, "release", channel}).exitCode, 0);
    EXPECT_EQ(st().sampl.GetUser(), "");
  }
}

TEST(StationSettingsPath, GivenThenEnvironmentThenCurrentDirectory) {
  TempDir here;
  std::string before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  unsetenv("KAVRO_STATION_CONFIG");
  EXPECT_EQ(StationSettingsPath(""), "");
  here.Write("kavro-station.json", "{}");
  EXPECT_EQ(StationSettingsPath(""), here.File("kavro-station.json"));
  setenv("KAVRO_STATION_CONFIG", "/from/env.json", 1);
  EXPECT_EQ(StationSettingsPath(""), "/from/env.json");
  EXPECT_EQ(StationSettingsPath("given.json"), "given.json");
  unsetenv("KAVRO_STATION_CONFIG");
  // Each station its own file: the simulated station's is not the
  // open-hardware station's.
  EXPECT_EQ(StationSettingsPath("", "kavro-openhw.json"), "");
  here.Write("kavro-openhw.json", "{}");
  EXPECT_EQ(StationSettingsPath("", "kavro-openhw.json"), here.File("kavro-openhw.json"));
  std::filesystem::current_path(before);
  struct Case {
    const char* directory;
    const char* name;
  } cases[] = {{"/usr/lib/kavro/station-sim", "kavro-station.json"},
               {"/usr/lib/kavro/station-openhw", "kavro-openhw.json"},
               {"/usr/lib/kavro/station-openhw/", "kavro-openhw.json"},
               {"./my-drivers", "kavro-station.json"},
               {"station-", "kavro-station.json"}};
  for (const Case& c : cases) EXPECT_EQ(StationSettingsName(c.directory), c.name) << c.directory;
}

}  // namespace
}  // namespace kavro::test
