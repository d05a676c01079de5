// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open-hardware station: a USB potentiostat (JSON lines) behind SAMPL,
// VOUT and POSTA, a USB microbalance (RAWMONITOR frames) behind HERZA, and
// the host's monotonic clock behind CLOKK. One instance per process,
// shared by the five module libraries.
//
// A device is held from the claim (a holder named with SetUser) to the
// release (the empty name): its lock file is taken and its port opened
// exclusively for that time only, so idle programs share the station as
// they share the simulated one. Between claims IsReady probes the device
// (open, ask, close), at most once a second; a device another program
// holds counts as ready, and GetUser then names that program.
//
// Threading rule: every operation holds `mutex_`; Wait releases it while
// it sleeps.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "DeviceDetection.h"
#include "DeviceLock.h"
#include "MicrobalanceLink.h"
#include "ModuleId.h"
#include "OpenHwSettings.h"
#include "PotentiostatLink.h"
#include "Ranges.h"
#include "Stopwatches.h"

namespace kavro::openhw {

using driver::kCurrentSignalInput;
using driver::kLastAnalogInput;
using driver::kMicrobalanceInput;
using driver::kOutputRanges;
using driver::kTimerChannels;
using driver::ModuleId;
using driver::ModuleTexts;

constexpr uint8_t kCurrentRanges = kPotentiostatRanges;  // the variant's four

// The code of a current on a range: 16-bit offset binary, 0 = -full scale,
// 32768 = 0 A, 65535 one step below +full scale.
uint16_t CurrentCode(double amperes, double fullScale);

class OpenHwStation {
 public:
  static OpenHwStation& Instance();
  ~OpenHwStation();

  std::string Configure(const std::string& path);

  bool IsReady(ModuleId m);
  const char* Identify(ModuleId m);
  void SetUser(ModuleId m, const char* name);
  const char* GetUser(ModuleId m);
  // Why the station cannot measure: a device lost while held, or the
  // reason the last probe failed, naming the device and its port; empty
  // when nothing is wrong.
  const char* Fault();
  // "USB potentiostat 10V_microAmpV0.2": the station as the window's title
  // and the reports name it; the variant once the device has answered.
  const char* DisplayName();
  // The host's USB serial ports, the boards among them probed
  // (DeviceDetection.h), as DetectionJson gives them; the ports this
  // program holds are not probed.
  const char* DetectDevices();
  // The reason the modules report not ready is the fault.
  const char* Problem() { return Fault(); }
  // A holder's lock ends with its process: no holder outlives its program.
  const char* StaleHolders(bool) { return ""; }
  // Not offered (ModuleStation.h): the devices' own locks are the only
  // ones.
  void Lock() {}
  void Unlock() {}

  // SAMPL
  const char* InputName(uint8_t input);
  // The level is of no use here: one volt is always full scale.
  void SelectInput(uint8_t input, double level);
  void PrepareInput() {}
  void StartConversion();
  uint16_t ReadRaw();
  double ReadVolts() { return RawToVolts(ReadRaw()); }
  double RawToVolts(double raw);
  // Not offered: a conversion lasts its round trip by itself.
  double ConversionTime() { return 0.0; }

  // VOUT: the variant's four output ranges.
  double OutputRangeFullScaleOf(uint8_t range);
  const char* OutputRangeNameOf(uint8_t range);
  void SelectRangeFor(double volts);
  void SelectRange(uint8_t range);
  uint8_t OutputRange();
  void SetOutput(double volts);
  // Not offered: a real station has a real voltmeter.
  double CellPotential() { return 0.0; }
  // The potential the DAC holds after the last SetOutput, as setVolt
  // answered it (V): the 12-bit DAC truncates what was asked.
  double AppliedOutput();
  // s one exchange with the potentiostat takes, as measured when it was
  // found; 0 before.
  double ExchangeTime();

  // POSTA: 3 electrodes, 2 with reference and counter joined at the cell.
  // A V0.2 board's electrode switches are the cell relay: CellOn connects
  // them, CellOff sets 0 V and opens them; a V0.1 board has none, and its
  // off state is 0 V.
  bool SupportsElectrodes(uint8_t count) { return count == 2 || count == 3; }
  void SetElectrodes(uint8_t) {}
  void CellPrepare() {}
  void CellOn();
  void CellOff();
  void SelectCurrentRangeFor(double amperes);
  void SelectCurrentRange(uint8_t range);
  uint8_t CurrentRange();
  double AmperesPerVolt();
  const char* CurrentRangeName(uint8_t range);
  double CurrentRangeFullScaleOf(uint8_t range);
  static uint8_t LastCurrentRange() { return kCurrentRanges - 1; }
  // V, the variant's widest output range.
  double PotentialLimit();

  // A sweep on the potentiostat's own clock (kavro_driver.h, POSTA 219..227):
  // the method as one of the firmware's tests, its samples as they stream.
  double PlanSweep(double begin, double max, double min, double end, uint8_t cycles, double speed,
                   double stepSeconds, double restSeconds);
  const char* SweepNote();
  bool StartSweep();
  uint8_t NextSample(double seconds);
  double SampleTime();
  double SamplePotential();
  double SampleCurrent();
  uint8_t SampleCycle();
  void StopSweep();

  // CLOKK
  void Wait(double milliseconds);
  uint8_t AllocChannel();
  void SetChannelUser(uint8_t channel, const char* name);
  void SetDuration(uint8_t, double) {}
  void ResetChannel(uint8_t channel);
  void StartChannel(uint8_t channel);
  double Elapsed(uint8_t channel);
  // Not offered (ModuleStation.h): every conversion is a round trip to the
  // potentiostat, which paces a step's samples by itself and sleeps in the
  // port's read meanwhile.
  uint8_t WaitUntil(uint8_t, double) { return 0; }

  // HERZA: the microbalance on input 4 only, one range (its 1 s gate).
  static uint8_t FirstFrequencyInput() { return kMicrobalanceInput; }
  static uint8_t LastFrequencyInput() { return kMicrobalanceInput; }
  static uint8_t LastFrequencyRange() { return 0; }
  void SelectFrequencyInput(uint8_t input);
  void SelectFrequencyRange(uint8_t) {}  // the gate is the firmware's
  static double GateTime(uint8_t) { return 1.0; }  // s
  void StartMeasurement();
  uint8_t IsDone();
  double Frequency();
  // Hz, for the microbalance's alias (MicrobalanceLink.h).
  void SetNominalFrequency(double hertz);
  // Degrees Celsius of the latest reading; NaN before one.
  double Temperature();

 private:
  OpenHwStation();
  // One device: its port, lock, holder and the last probe.
  struct Device {
    explicit Device(const char* n) : name(n) {}
    const char* name;          // "potentiostat", "microbalance"
    std::string port;          // empty: not configured
    DeviceLock lock;
    std::string holder;        // ours, while held
    bool probed = false;
    bool ready = false;
    std::string reason;        // why the last probe failed
    std::string fault;         // why the claim failed or the held device was given up
    int64_t probedAt = 0;      // ms, steady clock
  };
  bool PotentiostatReady();
  bool MicrobalanceReady();
  void Probe(Device& d, const std::function<bool(std::string*)>& connect);
  void ProbePotentiostat();
  void ProbeMicrobalance();
  // A claim of `d` for `holder`: a device held already is only renamed;
  // else its lock is taken and `connect` opens its port. True when it was
  // opened afresh; a failure is kept in `d.lost`, naming the device and its
  // port.
  bool Claim(Device& d, const std::string& holder, const std::function<bool(std::string*)>& connect);
  void HoldPotentiostat(const std::string& holder);
  void ReleasePotentiostat();
  void HoldMicrobalance(const std::string& holder);
  void ReleaseMicrobalance();
  // Gives the held potentiostat up after a failed exchange (`why`): the
  // fault names it, and it is left safe first if it can be.
  void GiveUpPotentiostat(const std::string& why);
  // One exchange with the held potentiostat; a failure gives it up.
  bool Talk(const std::function<bool(std::string*)>& exchange);
  // 0 V and, on V0.2, the switches open; the port reopened once when it
  // was lost. Whether the device confirmed it.
  bool LeaveSafe();
  void LoseMicrobalance(const std::string& why);
  bool PotentiostatUsable() const { return potentiostat_.lock.held() && link_.connected() && !link_.lost(); }
  void ApplyRanges();
  // Sets `range` (the output's or the current's) to `r` and sends the
  // ranges when it changed.
  void ChooseRange(uint8_t& range, uint8_t r);
  // Sends `volts`, keeping the applied value.
  bool SendOutput(double volts);

  // The sweep planned last, as the firmware's test that makes it.
  struct DeviceSweep {
    bool planned = false;
    bool cyclic = true;  // else one linear sweep
    uint32_t sampleMs = 0, quietMs = 0, periodMs = 0, numCycles = 0, durationMs = 0;
    double begin = 0, max = 0, min = 0, end = 0, shift = 0;  // V; shift of a period
  };
  // Why the method does not fit the firmware's tests; empty when it does,
  // `plan` then filled.
  std::string FitSweep(double begin, double max, double min, double end, uint8_t cycles, double speed,
                       double stepSeconds, double restSeconds, DeviceSweep* plan) const;
  // The method's cycle of a sample `ms` after the sweep's first point.
  uint8_t CycleAt(uint32_t ms) const;

  std::mutex mutex_;
  OpenHwSettings settings_;
  ModuleTexts texts_;
  std::string faultText_;

  Device potentiostat_{"potentiostat"};
  PotentiostatLink link_;
  PotentiostatVariant variant_;  // known once the device answered; 10V_microAmp before
  std::string identity_;         // variant, device id and firmware version
  double roundTrip_ = 0.0;       // s
  std::string stationName_;
  std::string detection_;

  // SAMPL
  uint8_t input_ = kCurrentSignalInput;
  uint16_t raw_ = 32768;

  // VOUT
  uint8_t outputRange_ = kOutputRanges - 1;
  double output_ = 0.0;          // V, last asked
  double applied_ = 0.0;         // V, what the device answered it holds

  // POSTA
  uint8_t currentRange_ = kCurrentRanges - 1;
  DeviceSweep sweep_;
  std::string sweepNote_;
  bool sweepRunning_ = false;  // a test of ours may run on the device
  int64_t lastStreamMs_ = 0;   // steady clock: the last sample or the start
  StreamedSample sample_;      // taken last, its time from the first point
  uint8_t sampleCycle_ = 1;

  // CLOKK
  std::string channelHolder_[kTimerChannels + 1];
  driver::Stopwatches channels_;  // on the steady clock, s

  // HERZA
  Device microbalance_{"microbalance"};
  MicrobalanceLink qcm_;
  std::string qcmIdentity_;
  MicrobalanceFirmware qcmFirmware_ = MicrobalanceFirmware::kUnknown;
  bool qcmReading_ = false;  // a reading since the claim
  uint8_t frequencyInput_ = kMicrobalanceInput;
  uint64_t readingsAtStart_ = 0;
  bool measuring_ = false;
};

}  // namespace kavro::openhw
