// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five module libraries of the measuring station as the program sees
// them. Each interface lists the module's operations and nothing else; the
// names are the libraries' own. Each method is an operation of its module's
// list in kavro_driver.h, whose signature and units are written there, in
// its C++ form: text as std::string, a byte that answers yes or no as bool.
// DriverStation.cpp does not build when a method and its list differ. What
// the station offers as a whole is in StationServices.
//
// Threading rule: a Station is driven by one thread at a time (the GUI
// thread between runs, the sweep thread during a run).

#include <cstdint>
#include <memory>
#include <string>

namespace kavro {

// Operations common to SAMPL, VOUT, POSTA and HERZA.
class Module {
 public:
  virtual ~Module() = default;
  virtual bool IsReady() = 0;
  virtual std::string Identify() = 0;
  virtual void SetUser(const std::string& name) = 0;
  virtual std::string GetUser() = 0;
};

class Sampl : public Module {
 public:
  virtual uint8_t FirstInput() = 0;
  virtual uint8_t LastInput() = 0;
  virtual std::string InputName(uint8_t input) = 0;
  virtual void SelectInput(uint8_t input, double level) = 0;
  virtual void PrepareInput() = 0;
  virtual void StartConversion() = 0;
  virtual uint16_t ReadRaw() = 0;
  virtual double ReadVolts() = 0;
  virtual double RawToVolts(double raw) = 0;
};

class Vout : public Module {
 public:
  virtual void SelectRangeFor(double volts) = 0;
  virtual void SelectRange(uint8_t range) = 0;
  virtual uint8_t CurrentRange() = 0;
  virtual void SetOutput(double volts) = 0;
  virtual uint8_t FirstRange() = 0;
  virtual uint8_t LastRange() = 0;
  virtual std::string RangeName(uint8_t range) = 0;
  virtual double RangeFullScale(uint8_t range) = 0;
};

class Posta : public Module {
 public:
  virtual bool SupportsElectrodes(uint8_t count) = 0;
  virtual void SetElectrodes(uint8_t count) = 0;
  virtual void CellPrepare() = 0;
  virtual void CellOn() = 0;
  virtual void CellOff() = 0;
  virtual void SelectCurrentRangeFor(double amperes) = 0;
  virtual void SelectCurrentRange(uint8_t range) = 0;
  virtual uint8_t CurrentRange() = 0;
  virtual double AmperesPerVolt() = 0;
  virtual uint8_t FirstCurrentRange() = 0;
  virtual uint8_t LastCurrentRange() = 0;
  virtual std::string CurrentRangeName(uint8_t range) = 0;
  virtual double CurrentRangeFullScale(uint8_t range) = 0;
  virtual double PotentialLimit() = 0;
};

// The timer has no holder text of its own: its channels carry the holders.
class Clokk {
 public:
  virtual ~Clokk() = default;
  virtual bool IsReady() = 0;
  virtual std::string Identify() = 0;
  virtual void Wait(double milliseconds) = 0;  // a pause; milliseconds, not seconds
  virtual uint8_t AllocChannel() = 0;
  virtual void SetChannelUser(uint8_t channel, const std::string& name) = 0;
  virtual void SetDuration(uint8_t channel, double seconds) = 0;
  virtual void ResetChannel(uint8_t channel) = 0;
  virtual void StartChannel(uint8_t channel) = 0;
  virtual double Elapsed(uint8_t channel) = 0;
};

class Herza : public Module {
 public:
  virtual uint8_t FirstInput() = 0;
  virtual uint8_t LastInput() = 0;
  virtual uint8_t FirstRange() = 0;
  virtual uint8_t LastRange() = 0;
  virtual void SelectInput(uint8_t input) = 0;
  virtual void SelectRange(uint8_t range) = 0;
  virtual void StartMeasurement() = 0;
  virtual uint8_t IsDone() = 0;
  virtual double Frequency() = 0;
};

// A method as the instrument's own clock would run it: output volts (the
// calibration applied), V/s, and seconds a step and of the rest at the
// begin potential before the first.
struct DeviceSweepRequest {
  double begin = 0, max = 0, min = 0, end = 0;
  uint8_t cycles = 1;
  double speed = 0, stepSeconds = 0, restSeconds = 0;
};
// One sample the instrument streamed: seconds from the sweep's first
// point on its clock, the output it applied (V), the current (A) and the
// method's cycle.
struct DeviceSample {
  double time = 0, volts = 0, amperes = 0;
  uint8_t cycle = 1;
};
enum class SampleWait : uint8_t { kNone = 0, kSample = 1, kEnded = 2, kLost = 3 };

// What a station offers as a whole rather than one module of it: the
// station-wide lock, the holders left behind, a settings file of its own
// and a voltmeter at the cell leads. Each is optional (a simulated station
// has them all, a real one may have none); this base class is the station
// that has none of them.
class StationServices {
 public:
  virtual ~StationServices() = default;
  // Station-wide lock around a holder check and claim; a no-op for a
  // station that does not offer one.
  virtual void Lock() {}
  virtual void Unlock() {}
  // Holders left by programs that ended without releasing, one line each
  // ("VOUT Kavro (process 4242)"); with `release` they are also cleared.
  // false when the station cannot tell.
  virtual bool StaleHolders(bool release, std::string& lines) {
    (void)release;
    (void)lines;
    return false;
  }
  // Why the station reports not ready, when the station itself can tell
  // (its holder file cannot be trusted): a message naming what is wrong;
  // empty otherwise or without such an operation.
  virtual std::string Problem() { return {}; }
  // A settings file of the station's own (a simulated station's cell,
  // clock and noise): false for a station that reads none.
  virtual bool HasSettingsFile() { return false; }
  // Hands the station its settings file ("" its built-in settings). false,
  // with the station's message naming the file and the refused key, when
  // it refuses; its settings are then unchanged.
  virtual bool Configure(const std::string& path, std::string& error) {
    if (path.empty()) return true;  // built-in settings are all it has
    error = "The station takes no settings file; " + path + " was not used.";
    return false;
  }
  // The file of the settings accepted last; empty for built-in settings.
  virtual std::string SettingsFile() { return {}; }
  // The name of the station's own settings file in the start directory
  // ("kavro-station.json", "kavro-openhw.json").
  virtual std::string SettingsName() { return "kavro-station.json"; }
  // Why a real station cannot measure, naming the device and its port: the
  // reason it is not ready, or a device lost during a run. Empty when
  // nothing is wrong or the station cannot tell.
  virtual std::string Fault() { return {}; }
  // A simulated station's voltmeter at the cell leads (volts, the potential
  // really applied); false on a real station, which has a real voltmeter.
  virtual bool CellPotential(double& volts) {
    (void)volts;
    return false;
  }
  // The analog input's time for one conversion, seconds: a run starts
  // conversions no faster than that. false where the station cannot tell;
  // 0 where a conversion's time passes within its call.
  virtual bool ConversionTime(double& seconds) {
    (void)seconds;
    return false;
  }
  // Sleeps until timer channel `channel` shows `seconds` (returns at once
  // when it does already, or the channel is not running). false, at once,
  // for a station that cannot sleep on its clock (a virtual clock that
  // moves only by the station's own calls).
  virtual bool WaitUntil(uint8_t channel, double seconds) {
    (void)channel;
    (void)seconds;
    return false;
  }
  // The frequency meter's gate time in `range`, seconds: how long one
  // measurement takes. false where the station cannot tell.
  virtual bool GateTime(uint8_t range, double& seconds) {
    (void)range;
    (void)seconds;
    return false;
  }
  // The output the last SetOutput applied (volts, the instrument's
  // converter truncates what was asked); false when the station does not
  // report it, and the potential asked is the one applied.
  virtual bool AppliedOutput(double& volts) {
    (void)volts;
    return false;
  }
  // Seconds one exchange with the instrument takes (SetOutput and each
  // conversion are one each); 0 when the station does not tell.
  virtual double ExchangeTime() { return 0.0; }
  // The station's devices looked for on the host's serial ports and
  // probed: one JSON object a line for each port (kavro_driver.h,
  // POSTA_DETECT_DEVICES). false for a station with no devices to find.
  virtual bool DetectDevices(std::string& lines) {
    (void)lines;
    return false;
  }
  // Whether DetectDevices is offered, without looking.
  virtual bool CanDetectDevices() { return false; }
  // The station as the window's title and the reports name it
  // ("simulated station"); empty when it does not say.
  virtual std::string StationName() { return {}; }
  // Tells the frequency meter the crystal's nominal frequency (Hz), for a
  // meter that needs it to read its count; nothing for the others.
  virtual void NominalFrequency(double hertz) { (void)hertz; }
  // The temperature the meter sent with its latest reading (degrees
  // Celsius); false when there is none.
  virtual bool Temperature(double& celsius) {
    (void)celsius;
    return false;
  }
  // Whether the station has a sweep on the instrument's own clock.
  virtual bool OffersDeviceSweep() { return false; }
  // A sweep on the instrument's own clock. PlanSweep asks nothing of the
  // device: false for a station that has no such sweep; else
  // `samplePeriod` is the seconds between its samples, 0 where the host
  // steps the method, negative where the method is refused, and `note`
  // says which and why.
  virtual bool PlanSweep(const DeviceSweepRequest& request, double& samplePeriod, std::string& note) {
    (void)request;
    (void)samplePeriod;
    (void)note;
    return false;
  }
  // Starts the sweep planned last, the cell on at its begin potential;
  // false with Fault() saying why.
  virtual bool StartSweep() { return false; }
  // The next sample, waiting at most `seconds` for it.
  virtual SampleWait NextSample(double seconds, DeviceSample& sample) {
    (void)seconds;
    (void)sample;
    return SampleWait::kEnded;
  }
  // Ends a running sweep; the samples sent before still come.
  virtual void StopSweep() {}
};

// The program's display name with the station in use, UTF-8: "Kavro –
// simulated station"; "Kavro" alone for a station that does not name
// itself.
inline std::string DisplayName(StationServices& services) {
  const std::string name = services.StationName();
  return name.empty() ? std::string("Kavro") : "Kavro \u2013 " + name;
}

// The whole station: references to the five modules and to what the
// station offers as a whole. Owned by whoever
// bound it (DriverStation for shared libraries, a test double in tests).
struct Station {
  Sampl& sampl;
  Vout& vout;
  Posta& posta;
  Clokk& clokk;
  Herza& herza;
  StationServices& services;
};

}  // namespace kavro
