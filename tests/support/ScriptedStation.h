// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An in-memory station for tests: the five modules answer from settable
// fields and every call is logged, with its arguments, in order.
//
//   ScriptedStation st;
//   st.posta.ready = false;                       // a module missing
//   st.herza.user = "Kavro";                      // a holder left behind
//   st.freeChannel = 0;                           // no timer channel
//   st.currentAt = [](double e) { return e * 1e-3; };   // a 1 kOhm cell
//   st.secondsPerConversion = 0.005;              // virtual clock
//   Station& s = st.station();  ... run ...
//   EXPECT_THAT(st.Ops(), ElementsAre("SAMPL.IsReady", ...));
//   EXPECT_EQ(st.Log()[3], "VOUT.SetOutput(0)");
//
// The clock is virtual: it stands still except that every
// SAMPL.StartConversion advances it by secondsPerConversion, every
// CLOKK.Elapsed by secondsPerElapsed and every CLOKK.Wait(length) by
// length milliseconds. CLOKK.Elapsed is the time since StartChannel of that
// channel (0 before it). A test that wants more sets `onCall`, which runs
// after every logged call (for example to press Escape at a given step).
//
// The analog input reads the cell current through the potentiostat:
// volts at the input = currentAt(last VOUT output) / AmperesPerVolt, then
// raw = round(volts / voltsPerCount) + rawZero, clamped to 0..65535;
// RawToVolts(raw) = (raw - rawZero) * voltsPerCount.
//
// The frequency meter completes a measurement once IsDone has been asked
// pollsUntilDone times since StartMeasurement (1: the first poll says
// done). Frequency() answers frequencyAt(k) for the k-th completed
// measurement, k = 0, 1, 2, ...
//
// Threading rule: driven by one thread at a time, as any Station; the log
// and fields are read by the test after that thread has finished.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "acquisition/Station.h"

namespace kavro::test {

// One library call: "VOUT.SetOutput" with numbers {0.0}, or
// "POSTA.SetUser" with text "Kavro".
struct StationCall {
  std::string op;
  std::vector<double> numbers;
  std::string text;
  bool hasText = false;
  // "VOUT.SetOutput(0.5)", "POSTA.SetUser(\"Kavro\")",
  // "CLOKK.SetChannelUser(3,\"\")"; numbers written with %g.
  std::string Format() const;
};

class ScriptedStation {
 public:
  // Settable answers of the modules with a holder text.
  struct ModuleState {
    bool ready = true;
    std::string identity;
    std::string user;  // holder text; SetUser writes it
  };

  ScriptedStation();
  ScriptedStation(const ScriptedStation&) = delete;
  ScriptedStation& operator=(const ScriptedStation&) = delete;

  Station& station() { return station_; }

  // --- the log ---
  const std::vector<StationCall>& Calls() const { return calls_; }
  // Every call as Format() gives it, in order.
  std::vector<std::string> Log() const;
  // Only the operation names, in order.
  std::vector<std::string> Ops() const;
  // The calls of one operation, in order.
  std::vector<StationCall> CallsOf(const std::string& op) const;
  // Log() without the calls of the averaging loop (SAMPL.StartConversion,
  // SAMPL.ReadRaw, CLOKK.Elapsed), which a sweep makes thousands of.
  std::vector<std::string> LogWithoutSampling() const;
  void ClearLog() { calls_.clear(); }
  // Runs after every logged call, on the calling thread.
  std::function<void(const StationCall&)> onCall;

  // --- SAMPL ---
  ModuleState samplState{true, "SAMPL sim", ""};
  uint8_t firstInput = 0, lastInput = 7;
  std::vector<std::string> inputNames;  // by input - firstInput; "AIN<n>" when absent
  double voltsPerCount = 10.0 / 32768.0;
  // SAMPL's time per conversion, seconds; unset: the station cannot tell.
  std::optional<double> conversionTime;
  int rawZero = 32768;
  uint8_t samplInput = 0;  // SelectInput writes it
  // Cell current in amperes for the output potential in volts.
  std::function<double(double)> currentAt = [](double) { return 0.0; };

  // --- VOUT ---
  ModuleState voutState{true, "VOUT sim", ""};
  // Full scale in volts of ranges firstVoutRange, firstVoutRange + 1, ...
  uint8_t firstVoutRange = 0;
  std::vector<double> voutFullScales{1.0, 2.0, 5.0, 10.0};
  uint8_t voutRange = 0;   // the range in use; SelectRange* writes it
  double output = 0.0;     // the last SetOutput value, volts

  // --- POSTA ---
  ModuleState postaState{true, "POSTA sim", ""};
  std::set<uint8_t> electrodeCounts{2, 3, 4};  // SupportsElectrodes
  uint8_t firstCurrentRange = 0;
  // Full scale in amperes of ranges firstCurrentRange, + 1, ...
  std::vector<double> currentFullScales{1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
  uint8_t currentRange = 0;  // SelectCurrentRange* writes it
  double potentialLimit = 10.0;
  bool cellOn = false;
  uint8_t electrodes = 0;
  int lockDepth = 0;  // Lock minus Unlock calls
  // StaleHolders' lines ("VOUT Kavro (process 4242)\n" each); a release
  // empties them. Unset: the driver cannot tell (no such operation).
  std::optional<std::string> staleHolders;
  // What Problem() says: why the station is not ready, when it can tell.
  std::string problem;

  // --- CLOKK ---
  bool clokkReady = true;
  std::string clokkIdentity = "CLOKK sim";
  uint8_t freeChannel = 1;  // AllocChannel's answer, 0 = none free
  std::map<uint8_t, std::string> channelUsers;
  std::map<uint8_t, double> channelDurations;
  double secondsPerConversion = 0.001;
  double secondsPerElapsed = 0.0;
  double now = 0.0;  // the virtual clock, seconds
  std::map<uint8_t, double> channelStart;
  // CLOKK.WaitUntil(channel, seconds), offered when set: the clock jumps
  // to that time of the channel (never back).
  bool sleeps = false;

  // --- HERZA ---
  ModuleState herzaState{true, "HERZA sim", ""};
  uint8_t firstFrequencyInput = 1, lastFrequencyInput = 4;
  uint8_t firstFrequencyRange = 0, lastFrequencyRange = 7;
  int pollsUntilDone = 1;
  std::function<double(int)> frequencyAt = [](int) { return 5.0e6; };
  uint8_t frequencyInput = 0, frequencyRange = 0;
  int pollsSinceStart = 0;
  bool measuring = false;
  int completedMeasurements = 0;
  // The meter's gate time by range, seconds; unset: the station cannot tell.
  std::function<double(uint8_t)> gateTime;
  // The temperature sent with the readings, degrees Celsius; unset: none.
  std::optional<double> temperature;

  // --- a sweep on the instrument's own clock, offered when set ---
  // PlanSweep answers devicePeriod (s) with deviceNote and keeps the
  // request; NextSample hands out the samples one a call, advancing the
  // clock by devicePeriod each; after StopSweep the next deviceInFlight of
  // them still come, then the end.
  std::optional<std::vector<DeviceSample>> deviceSamples;
  double devicePeriod = 0.001;
  std::string deviceNote = "Device timing: scripted.";
  int deviceInFlight = 2;
  std::optional<DeviceSweepRequest> devicePlanned;
  size_t deviceTaken = 0;
  std::optional<size_t> deviceStoppedAt;  // samples taken when StopSweep came

  // Logging, for the module classes.
  void Record(const char* op, std::vector<double> numbers = {});
  void RecordText(const char* op, std::vector<double> numbers, const std::string& text);

 private:
  class SamplImpl;
  class VoutImpl;
  class PostaImpl;
  class ClokkImpl;
  class HerzaImpl;
  class ServicesImpl;
  struct Impls;
  std::vector<StationCall> calls_;
  std::unique_ptr<Impls> impls_;
  Station station_;

 public:
  ~ScriptedStation();
};

}  // namespace kavro::test
