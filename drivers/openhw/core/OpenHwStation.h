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

#include "DeviceLock.h"
#include "MicrobalanceLink.h"
#include "OpenHwSettings.h"
#include "PotentiostatLink.h"

namespace kavro::openhw {

enum class ModuleId { Sampl, Vout, Posta, Clokk, Herza };
constexpr int kModuleCount = 5;

constexpr uint8_t kFirstAnalogInput = 0, kLastAnalogInput = 7, kCurrentSignalInput = 2;
constexpr uint8_t kOutputRanges = 4;    // +-1, +-2, +-5, +-10 V
constexpr uint8_t kCurrentRanges = 4;   // the variant's four
constexpr uint8_t kMicrobalanceInput = 4;
constexpr uint8_t kTimerChannels = 4;
constexpr double kPotentialLimit = 10.0;  // V, the widest output range

double OutputRangeFullScale(uint8_t range);                     // V
double CurrentRangeFullScale(Variant variant, uint8_t range);   // A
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

  // SAMPL
  const char* InputName(uint8_t input);
  void SelectInput(uint8_t input);
  void StartConversion();
  uint16_t ReadRaw();
  double RawToVolts(double raw);

  // VOUT
  void SelectRangeFor(double volts);
  void SelectRange(uint8_t range);
  uint8_t OutputRange();
  void SetOutput(double volts);
  const char* RangeName(uint8_t range);

  // POSTA
  void CellOff();
  void SelectCurrentRangeFor(double amperes);
  void SelectCurrentRange(uint8_t range);
  uint8_t CurrentRange();
  double AmperesPerVolt();
  const char* CurrentRangeName(uint8_t range);
  double CurrentRangeFullScaleOf(uint8_t range);

  // CLOKK
  void Wait(double milliseconds);
  uint8_t AllocChannel();
  void SetChannelUser(uint8_t channel, const char* name);
  void ResetChannel(uint8_t channel);
  void StartChannel(uint8_t channel);
  double Elapsed(uint8_t channel);

  // HERZA
  void SelectFrequencyInput(uint8_t input);
  void StartMeasurement();
  uint8_t IsDone();
  double Frequency();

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
    std::string reason;        // why the last probe or claim failed
    std::string lost;          // set when the held device went away
    int64_t probedAt = 0;      // ms, steady clock
  };
  bool PotentiostatReady();
  bool MicrobalanceReady();
  void Probe(Device& d, const std::function<bool(std::string*)>& connect);
  void ProbePotentiostat();
  void ProbeMicrobalance();
  void HoldPotentiostat(const std::string& holder);
  void ReleasePotentiostat();
  void HoldMicrobalance(const std::string& holder);
  void ReleaseMicrobalance();
  void LosePotentiostat(const std::string& why);
  void LoseMicrobalance(const std::string& why);
  bool PotentiostatUsable() const { return potentiostat_.lock.held() && link_.connected() && !link_.lost(); }
  void ApplyRanges();
  const char* Keep(ModuleId m, std::string text);

  std::mutex mutex_;
  OpenHwSettings settings_;
  std::string texts_[kModuleCount];
  std::string faultText_;

  Device potentiostat_{"potentiostat"};
  PotentiostatLink link_;
  Variant variant_ = Variant::kMicroAmp;
  std::string identity_;         // device id and firmware version

  // SAMPL
  uint8_t input_ = kCurrentSignalInput;
  uint16_t raw_ = 32768;

  // VOUT
  uint8_t outputRange_ = kOutputRanges - 1;
  double output_ = 0.0;          // V, last set

  // POSTA
  uint8_t currentRange_ = kCurrentRanges - 1;

  // CLOKK
  std::string channelHolder_[kTimerChannels + 1];
  int64_t channelStart_[kTimerChannels + 1] = {};  // ns, steady clock
  bool channelRunning_[kTimerChannels + 1] = {};

  // HERZA
  Device microbalance_{"microbalance"};
  MicrobalanceLink qcm_;
  std::string qcmIdentity_;
  uint8_t frequencyInput_ = kMicrobalanceInput;
  uint64_t readingsAtStart_ = 0;
  bool measuring_ = false;
};

}  // namespace kavro::openhw
