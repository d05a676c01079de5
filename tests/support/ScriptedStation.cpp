// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedStation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavro::test {

// Plays an instrument station in memory, so that acquisition code can run without hardware. The
// five module objects log a call first and then read or write fields of the ScriptedStation that
// owns them, while the services object leaves its plain queries out of the log. The modules meet
// in those shared fields: VOUT sets the output, POSTA the current range, and a SAMPL conversion
// turns both into a raw count. Time is the shared field now, moved by conversions, waits, polls
// and device samples. Readings return what the last started conversion left behind, so the order
// of calls matters.
std::string StationCall::Format() const {
  std::string s = op + "(";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    char buf[40];
    // %g keeps six significant digits, so 1e-07 stays readable, but two values that differ only
    // beyond the sixth digit give the same log text.
    std::snprintf(buf, sizeof buf, "%g", numbers[i]);
    if (i) s += ",";
    s += buf;
  }
  if (hasText) {
    // The comma separates the text from a number before it: SetChannelUser(3,"Kavro"), but
    // SetUser("Kavro").
    if (!numbers.empty()) s += ",";
    s += "\"" + text + "\"";
  }
  return s + ")";
}

// The call is in the log before onCall runs, and the modules change their state only after this
// returns. A callback therefore sees the fields as they were before the call, and a field it sets
// can still alter the answer. Its argument refers into calls_, so it is valid only until the
// callback logs another call or clears the log.
void ScriptedStation::Record(const char* op, std::vector<double> numbers) {
  calls_.push_back(StationCall{op, std::move(numbers), {}, false});
  if (onCall) onCall(calls_.back());
}

void ScriptedStation::RecordText(const char* op, std::vector<double> numbers,
                                 const std::string& text) {
  // hasText is set even for an empty text, so clearing a holder shows as "" in the log instead of
  // looking like a call without a text.
  calls_.push_back(StationCall{op, std::move(numbers), text, true});
  if (onCall) onCall(calls_.back());
}

std::vector<std::string> ScriptedStation::Log() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.Format());
  return out;
}

std::vector<std::string> ScriptedStation::Ops() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.op);
  return out;
}

// The name must match in full, module prefix included, as in "VOUT.SetOutput". An operation that
// was not called gives an empty list.
std::vector<StationCall> ScriptedStation::CallsOf(const std::string& op) const {
  std::vector<StationCall> out;
  for (const auto& c : calls_)
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> ScriptedStation::LogWithoutSampling() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) {
    if (c.op == "SAMPL.StartConversion" || c.op == "SAMPL.ReadRaw" || c.op == "CLOKK.Elapsed")
      continue;
    out.push_back(c.Format());
  }
  return out;
}

namespace {

// A range number's entry in a table that starts at `first`; the last entry
// for numbers past the end, 0 for an empty table.
double Entry(const std::vector<double>& table, uint8_t first, uint8_t range) {
  if (table.empty()) return 0.0;
  // A number below first takes entry 0 instead of wrapping round in the unsigned index. With first
  // 1, range 3 is entry 2; in a table of five, range 9 is held at entry 4 by the next line.
  std::size_t i = range >= first ? std::size_t(range - first) : 0;
  return table[std::min(i, table.size() - 1)];
}

// The smallest range whose full scale covers `magnitude`, else the largest.
uint8_t RangeFor(const std::vector<double>& table, uint8_t first, double magnitude) {
  // Finds the smallest range only if the table ascends, since the first match wins. The sign is
  // ignored: -2e-5 A against 1e-6, 1e-5, 1e-4 stops at index 2, and 20 V against a largest scale
  // of 10 V falls through to the last range.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] >= std::fabs(magnitude)) return uint8_t(first + i);
  return uint8_t(first + (table.empty() ? 0 : table.size() - 1));
}

// Limits a text to 255 characters; shorter ones, the empty one included, come back whole.
std::string Text(std::string s) { return s.substr(0, 255); }

// IsReady, Identify, SetUser and GetUser of the modules with a holder text.
template <class Interface>
class ModuleImpl : public Interface {
 public:
  // The state is held by reference, so a test can change ready, identity or user at any time and
  // the next call answers with it.
  ModuleImpl(ScriptedStation& s, const char* name, ScriptedStation::ModuleState& state)
      : s_(s), name_(name), state_(state) {}
  bool IsReady() override { Log("IsReady"); return state_.ready; }
  std::string Identify() override { Log("Identify"); return Text(state_.identity); }
  void SetUser(const std::string& name) override {
    s_.RecordText((name_ + ".SetUser").c_str(), {}, name);
    state_.user = name;
  }
  // Returned at full length, unlike the identity, so a test reads back exactly what SetUser
  // stored.
  std::string GetUser() override { Log("GetUser"); return state_.user; }

 protected:
  // The joined name is a temporary that lives until Record returns, which is long enough because
  // StationCall keeps its own string.
  void Log(const char* op) { s_.Record((name_ + "." + op).c_str()); }
  ScriptedStation& s_;

 private:
  std::string name_;
  ScriptedStation::ModuleState& state_;
};

}  // namespace

class ScriptedStation::SamplImpl : public ModuleImpl<Sampl> {
 public:
  explicit SamplImpl(ScriptedStation& s) : ModuleImpl(s, "SAMPL", s.samplState) {}
  uint8_t FirstInput() override { s_.Record("SAMPL.FirstInput"); return s_.firstInput; }
  uint8_t LastInput() override { s_.Record("SAMPL.LastInput"); return s_.lastInput; }
  std::string InputName(uint8_t input) override {
    s_.Record("SAMPL.InputName", {double(input)});
    // An input below firstInput gets an index just past the names, so it takes the same "AIN<n>"
    // fallback as one above them. With no names set, input 3 is "AIN3".
    std::size_t i = input >= s_.firstInput ? input - s_.firstInput : s_.inputNames.size();
    if (i < s_.inputNames.size()) return Text(s_.inputNames[i]);
    return "AIN" + std::to_string(input);
  }
  void SelectInput(uint8_t input, double level) override {
    s_.Record("SAMPL.SelectInput", {double(input), level});
    s_.samplInput = input;
  }
  void PrepareInput() override { s_.Record("SAMPL.PrepareInput"); }
  // Works out the reading here, from the output and current range in force now. ReadRaw and
  // ReadVolts only return it, so a later change of either shows up only after another conversion.
  void StartConversion() override {
    s_.Record("SAMPL.StartConversion");
    // The whole conversion time passes at the start, so an Elapsed call that follows already
    // includes it.
    s_.now += s_.secondsPerConversion;
    double apv = Entry(s_.currentFullScales, s_.firstCurrentRange, s_.currentRange);
    // The range's full scale serves as amperes per volt. An empty range table gives 0, which would
    // divide by zero, so the input then reads 0 V.
    double volts = apv != 0.0 ? s_.currentAt(s_.output) / apv : 0.0;
    // With a 1 kOhm cell, 0.5 V out and the 1e-3 A range, the input sees 0.5 V. At 10/32768 V per
    // count that is 1638.4, rounded to 1638, plus 32768 gives 34406, which reads back as about
    // 0.49988 V.
    long raw = std::lround(volts / s_.voltsPerCount) + s_.rawZero;
    // Saturates like a converter at its limits: with the default scale +10 V would be 65536 and is
    // held at 65535, while -10 V is exactly 0.
    raw_ = uint16_t(std::clamp(raw, 0L, 65535L));
  }
  uint16_t ReadRaw() override { s_.Record("SAMPL.ReadRaw"); return raw_; }
  double ReadVolts() override { s_.Record("SAMPL.ReadVolts"); return Volts(raw_); }
  // Takes a double, so a mean of several raw readings converts without being rounded to a count
  // first.
  double RawToVolts(double raw) override {
    s_.Record("SAMPL.RawToVolts", {raw});
    return Volts(raw);
  }

 private:
  double Volts(double raw) const { return (raw - s_.rawZero) * s_.voltsPerCount; }
  uint16_t raw_ = 0;
};

class ScriptedStation::VoutImpl : public ModuleImpl<Vout> {
 public:
  explicit VoutImpl(ScriptedStation& s) : ModuleImpl(s, "VOUT", s.voutState) {}
  void SelectRangeFor(double volts) override {
    s_.Record("VOUT.SelectRangeFor", {volts});
    s_.voutRange = RangeFor(s_.voutFullScales, s_.firstVoutRange, volts);
  }
  // The number is stored unchecked; Entry brings one outside the table to its nearest end when a
  // full scale is looked up.
  void SelectRange(uint8_t range) override {
    s_.Record("VOUT.SelectRange", {double(range)});
    s_.voutRange = range;
  }
  uint8_t CurrentRange() override { s_.Record("VOUT.CurrentRange"); return s_.voutRange; }
  void SetOutput(double volts) override {
    s_.Record("VOUT.SetOutput", {volts});
    s_.output = volts;
  }
  uint8_t FirstRange() override { s_.Record("VOUT.FirstRange"); return s_.firstVoutRange; }
  uint8_t LastRange() override {
    s_.Record("VOUT.LastRange");
    // An empty table counts as one range, so the last equals the first instead of wrapping below
    // it. The default four scales from range 0 give 3.
    return uint8_t(s_.firstVoutRange + std::max<std::size_t>(s_.voutFullScales.size(), 1) - 1);
  }
  std::string RangeName(uint8_t range) override {
    s_.Record("VOUT.RangeName", {double(range)});
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g V", Entry(s_.voutFullScales, s_.firstVoutRange, range));
    return buf;
  }
  double RangeFullScale(uint8_t range) override {
    s_.Record("VOUT.RangeFullScale", {double(range)});
    return Entry(s_.voutFullScales, s_.firstVoutRange, range);
  }

};

class ScriptedStation::PostaImpl : public ModuleImpl<Posta> {
 public:
  explicit PostaImpl(ScriptedStation& s) : ModuleImpl(s, "POSTA", s.postaState) {}
  bool SupportsElectrodes(uint8_t count) override {
    s_.Record("POSTA.SupportsElectrodes", {double(count)});
    return s_.electrodeCounts.count(count) != 0;
  }
  void SetElectrodes(uint8_t count) override {
    s_.Record("POSTA.SetElectrodes", {double(count)});
    s_.electrodes = count;
  }
  void CellPrepare() override { s_.Record("POSTA.CellPrepare"); }
  // StartConversion does not look at cellOn: the current follows currentAt whether the cell is on
  // or off.
  void CellOn() override { s_.Record("POSTA.CellOn"); s_.cellOn = true; }
  void CellOff() override { s_.Record("POSTA.CellOff"); s_.cellOn = false; }
  void SelectCurrentRangeFor(double amperes) override {
    s_.Record("POSTA.SelectCurrentRangeFor", {amperes});
    s_.currentRange = RangeFor(s_.currentFullScales, s_.firstCurrentRange, amperes);
  }
  void SelectCurrentRange(uint8_t range) override {
    s_.Record("POSTA.SelectCurrentRange", {double(range)});
    s_.currentRange = range;
  }
  uint8_t CurrentRange() override { s_.Record("POSTA.CurrentRange"); return s_.currentRange; }
  // The same factor StartConversion divides by, so volts times this gives the cell current back:
  // 0.5 V on the 1e-3 A range is 5e-4 A.
  double AmperesPerVolt() override {
    s_.Record("POSTA.AmperesPerVolt");
    return Entry(s_.currentFullScales, s_.firstCurrentRange, s_.currentRange);
  }
  uint8_t FirstCurrentRange() override {
    s_.Record("POSTA.FirstCurrentRange");
    return s_.firstCurrentRange;
  }
  uint8_t LastCurrentRange() override {
    s_.Record("POSTA.LastCurrentRange");
    return uint8_t(s_.firstCurrentRange +
                   std::max<std::size_t>(s_.currentFullScales.size(), 1) - 1);
  }
  std::string CurrentRangeName(uint8_t range) override {
    s_.Record("POSTA.CurrentRangeName", {double(range)});
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g A",
                  Entry(s_.currentFullScales, s_.firstCurrentRange, range));
    return buf;
  }
  double CurrentRangeFullScale(uint8_t range) override {
    s_.Record("POSTA.CurrentRangeFullScale", {double(range)});
    return Entry(s_.currentFullScales, s_.firstCurrentRange, range);
  }
  double PotentialLimit() override { s_.Record("POSTA.PotentialLimit"); return s_.potentialLimit; }
};

// The station-wide lock and the stale holders are POSTA's library's
// operations; the log names them so.
class ScriptedStation::ServicesImpl : public StationServices {
 public:
  explicit ServicesImpl(ScriptedStation& s) : s_(s) {}
  // Balanced calls bring lockDepth back to 0; a positive value left after a run means a lock still
  // held, a negative one an Unlock too many.
  void Lock() override { s_.Record("POSTA.Lock"); ++s_.lockDepth; }
  void Unlock() override { s_.Record("POSTA.Unlock"); --s_.lockDepth; }
  bool StaleHolders(bool release, std::string& lines) override {
    if (!s_.staleHolders) return false;
    // Copied out before the release empties them, so the releasing call still reports what it
    // released. Later calls return true with no lines.
    lines = *s_.staleHolders;
    if (release) s_.staleHolders->clear();
    return true;
  }
  std::string Problem() override { return s_.problem; }
  // False means the station cannot tell, and seconds is then left as the caller had it. GateTime
  // and Temperature follow the same rule.
  bool ConversionTime(double& seconds) override {
    if (!s_.conversionTime) return false;
    seconds = *s_.conversionTime;
    return true;
  }
  bool GateTime(uint8_t range, double& seconds) override {
    if (!s_.gateTime) return false;
    seconds = s_.gateTime(range);
    return true;
  }
  bool Temperature(double& celsius) override {
    if (!s_.temperature) return false;
    celsius = *s_.temperature;
    return true;
  }
  bool OffersDeviceSweep() override { return s_.deviceSamples.has_value(); }
  bool PlanSweep(const DeviceSweepRequest& request, double& samplePeriod, std::string& note) override {
    if (!s_.deviceSamples) return false;
    s_.devicePlanned = request;
    samplePeriod = s_.devicePeriod;
    note = s_.deviceNote;
    return true;
  }
  bool StartSweep() override {
    s_.Record("POSTA.StartSweep");
    s_.deviceTaken = 0;
    return s_.deviceSamples.has_value();
  }
  // Needs deviceSamples to be set, which a true answer from StartSweep confirms. The first
  // argument is ignored, as a sample is either there at once or the sweep has ended.
  SampleWait NextSample(double, DeviceSample& sample) override {
    const std::vector<DeviceSample>& all = *s_.deviceSamples;
    size_t last = all.size();
    // Samples in flight still arrive after a stop: of ten, stopped after 4 with 2 in flight, the
    // end comes at 6. Stopped after 9, the list itself ends it at 10.
    if (s_.deviceStoppedAt) last = std::min(last, *s_.deviceStoppedAt + size_t(s_.deviceInFlight));
    if (s_.deviceTaken >= last) return SampleWait::kEnded;
    s_.now += s_.devicePeriod;
    sample = all[s_.deviceTaken++];
    return SampleWait::kSample;
  }
  void StopSweep() override {
    s_.Record("POSTA.StopSweep");
    // The first stop fixes the position, so a repeated StopSweep cannot lengthen the tail.
    if (!s_.deviceStoppedAt) s_.deviceStoppedAt = s_.deviceTaken;
  }
  // The clock jumps to the time asked, as a sleep on a real one would end.
  bool WaitUntil(uint8_t channel, double seconds) override {
    // Refused before logging, so a station without sleeps leaves no trace of the attempt.
    if (!s_.sleeps) return false;
    s_.Record("CLOKK.WaitUntil", {double(channel), seconds});
    auto it = s_.channelStart.find(channel);
    // A channel started at 2.0 and asked for 0.5 moves the clock from 2.3 to 2.5, but leaves 2.7
    // alone. A channel that was not started does not move it, yet the call still succeeds.
    if (it != s_.channelStart.end() && s_.now < it->second + seconds) s_.now = it->second + seconds;
    return true;
  }

 private:
  ScriptedStation& s_;
};

// Does without ModuleImpl because holder texts belong to single channels here, not to the module.
class ScriptedStation::ClokkImpl : public Clokk {
 public:
  explicit ClokkImpl(ScriptedStation& s) : s_(s) {}
  bool IsReady() override { s_.Record("CLOKK.IsReady"); return s_.clokkReady; }
  std::string Identify() override { s_.Record("CLOKK.Identify"); return Text(s_.clokkIdentity); }
  void Wait(double length) override {
    s_.Record("CLOKK.Wait", {length});
    s_.now += length / 1000.0;  // milliseconds
  }
  // Reserves nothing: repeated calls give the same number until the test changes freeChannel.
  uint8_t AllocChannel() override { s_.Record("CLOKK.AllocChannel"); return s_.freeChannel; }
  void SetChannelUser(uint8_t channel, const std::string& name) override {
    s_.RecordText("CLOKK.SetChannelUser", {double(channel)}, name);
    s_.channelUsers[channel] = name;
  }
  void SetDuration(uint8_t channel, double seconds) override {
    s_.Record("CLOKK.SetDuration", {double(channel), seconds});
    s_.channelDurations[channel] = seconds;
  }
  void ResetChannel(uint8_t channel) override {
    s_.Record("CLOKK.ResetChannel", {double(channel)});
    // Forgetting the start makes Elapsed answer 0 until StartChannel is called again.
    s_.channelStart.erase(channel);
  }
  void StartChannel(uint8_t channel) override {
    s_.Record("CLOKK.StartChannel", {double(channel)});
    s_.channelStart[channel] = s_.now;
  }
  double Elapsed(uint8_t channel) override {
    s_.Record("CLOKK.Elapsed", {double(channel)});
    // Advanced before the reading, so a loop that polls until a time is reached makes progress by
    // itself when secondsPerElapsed is above 0. At the default 0, something else must move the
    // clock.
    s_.now += s_.secondsPerElapsed;
    auto it = s_.channelStart.find(channel);
    return it == s_.channelStart.end() ? 0.0 : s_.now - it->second;
  }

 private:
  ScriptedStation& s_;
};

class ScriptedStation::HerzaImpl : public ModuleImpl<Herza> {
 public:
  explicit HerzaImpl(ScriptedStation& s) : ModuleImpl(s, "HERZA", s.herzaState) {}
  uint8_t FirstInput() override { s_.Record("HERZA.FirstInput"); return s_.firstFrequencyInput; }
  uint8_t LastInput() override { s_.Record("HERZA.LastInput"); return s_.lastFrequencyInput; }
  uint8_t FirstRange() override { s_.Record("HERZA.FirstRange"); return s_.firstFrequencyRange; }
  uint8_t LastRange() override { s_.Record("HERZA.LastRange"); return s_.lastFrequencyRange; }
  void SelectInput(uint8_t input) override {
    s_.Record("HERZA.SelectInput", {double(input)});
    s_.frequencyInput = input;
  }
  void SelectRange(uint8_t range) override {
    s_.Record("HERZA.SelectRange", {double(range)});
    s_.frequencyRange = range;
  }
  void StartMeasurement() override {
    s_.Record("HERZA.StartMeasurement");
    s_.measuring = true;
    // Starting again drops the polls already counted, so the full number is needed once more.
    s_.pollsSinceStart = 0;
  }
  uint8_t IsDone() override {
    s_.Record("HERZA.IsDone");
    // Polls outside a measurement answer 0 and are not counted. With pollsUntilDone 3, a running
    // one answers 0, 0, 1 and stays at 1 until Frequency is read.
    if (!s_.measuring) return 0;
    ++s_.pollsSinceStart;
    return s_.pollsSinceStart >= s_.pollsUntilDone ? 1 : 0;
  }
  double Frequency() override {
    s_.Record("HERZA.Frequency");
    // Reading ends the measurement, and the index below rises with each reading, whether or not
    // IsDone had answered 1.
    s_.measuring = false;
    return s_.frequencyAt(s_.completedMeasurements++);
  }

};

struct ScriptedStation::Impls {
  explicit Impls(ScriptedStation& s)
      : sampl(s), vout(s), posta(s), clokk(s), herza(s), services(s) {}
  SamplImpl sampl;
  VoutImpl vout;
  PostaImpl posta;
  ClokkImpl clokk;
  HerzaImpl herza;
  ServicesImpl services;
};

// Depends on the order of the members in the class: the settable fields come first because the
// modules bind to them, then impls_, then station_, which is built from the modules inside it.
ScriptedStation::ScriptedStation()
    : impls_(std::make_unique<Impls>(*this)),
      station_{impls_->sampl, impls_->vout, impls_->posta, impls_->clokk, impls_->herza,
               impls_->services} {}

// Defined here because destroying the unique_ptr needs the complete Impls, which the header only
// declares.
ScriptedStation::~ScriptedStation() = default;

}  // namespace kavro::test
