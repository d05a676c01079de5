// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/DriverStation.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "data/ProgramFolders.h"
#include "data/SafeFile.h"
#include "kavro/InstallLayout.h"
#include "kavro_driver.h"

namespace kavro {
namespace {

// Text results are at most 255 characters; a longer one is cut there.
std::string Text(const char* p, size_t limit = 255) {
  return p ? std::string(p, strnlen(p, limit)) : std::string();
}

// One opened library and the faults found while binding it.
class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_) dlclose(handle_);
  }

  bool Open(const std::string& directory, const char* module, std::string* error) {
    module_ = module;
    file_ = std::string("lib") + module + ".so";
    path_ = directory + "/" + file_;
    dlerror();
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      *error = "The station library lib" + module_ + ".so could not be loaded from " + directory +
               ": " + (why ? why : "unknown reason") + ".";
      return false;
    }
    entry_ = reinterpret_cast<kavro_operation_fn>(dlsym(handle_, KAVRO_ENTRY_NAME));
    if (!entry_) {
      *error = "The station library " + path_ + " has no entry point " KAVRO_ENTRY_NAME ".";
      return false;
    }
    return true;
  }

  // Binds a required operation; a missing one is noted for Check().
  template <typename F>
  void Bind(uint16_t ordinal, const char* name, F& out) {
    out = reinterpret_cast<F>(entry_(ordinal));
    if (!out) missing_.push_back(module_ + "." + name + " (ordinal " + std::to_string(ordinal) + ")");
  }

  template <typename F>
  void BindOptional(uint16_t ordinal, F& out) {
    out = reinterpret_cast<F>(entry_(ordinal));
  }

  // The interface the library speaks: 1 when it does not say.
  unsigned Interface() const {
    auto version = reinterpret_cast<KAVRO_INTERFACE_VERSION_fn>(entry_(KAVRO_INTERFACE_VERSION));
    return version ? version() : 1;
  }

  bool Check(std::string* error) const {
    if (missing_.empty()) return true;
    std::string list;
    for (const auto& m : missing_) list += (list.empty() ? "" : ", ") + m;
    *error = "The station library " + path_ + " lacks " + list + ".";
    return false;
  }

  const std::string& file() const { return file_; }

 private:
  std::string module_;
  std::string path_;
  std::string file_;  // lib<MODULE>.so
  void* handle_ = nullptr;
  kavro_operation_fn entry_ = nullptr;
  std::vector<std::string> missing_;
};

// A pointer for every operation of a list of kavro_driver.h, named as the
// operation and of the type the list gives it, and their binding.
#define KAVRO_POINTER(id, ordinal, name, result, args) id##_fn name = nullptr;
#define KAVRO_BIND(id, ordinal, name, result, args) lib.Bind(id, #name, name);
#define KAVRO_BIND_OPTIONAL(id, ordinal, name, result, args) lib.BindOptional(id, name);
#define KAVRO_NO_OPERATIONS(X)
#define KAVRO_OPS(Ops, LIST, OPTIONAL)                                             \
  struct Ops {                                                                     \
    LIST(KAVRO_POINTER)                                                            \
    OPTIONAL(KAVRO_POINTER)                                                        \
    void BindAll(Library& lib) { LIST(KAVRO_BIND) OPTIONAL(KAVRO_BIND_OPTIONAL) } \
  };
KAVRO_OPS(StationOps, KAVRO_STATION_OPERATIONS, KAVRO_NO_OPERATIONS)
KAVRO_OPS(CommonOps, KAVRO_COMMON_OPERATIONS, KAVRO_NO_OPERATIONS)
KAVRO_OPS(SamplOps, KAVRO_SAMPL_OPERATIONS, KAVRO_SAMPL_OPTIONAL)
KAVRO_OPS(VoutOps, KAVRO_VOUT_OPERATIONS, KAVRO_VOUT_OPTIONAL)
KAVRO_OPS(PostaOps, KAVRO_POSTA_OPERATIONS, KAVRO_POSTA_OPTIONAL)
KAVRO_OPS(ClokkOps, KAVRO_CLOKK_OPERATIONS, KAVRO_CLOKK_OPTIONAL)
KAVRO_OPS(HerzaOps, KAVRO_HERZA_OPERATIONS, KAVRO_HERZA_OPTIONAL)

// Station.h's module interfaces against the lists: every operation of a
// module's list is a method of its interface with the operation's name, in
// its C++ form: a text result as std::string, a text argument as
// const std::string&, a byte result as bool where the interface asks yes or
// no; every other type as the list gives it. A method missing or of another
// form stops the build naming the operation, so the list stays the place an
// operation's signature is written, and the forwarders below pass every
// number on as it is, never through a silent conversion.
template <class Driver>
struct InCpp {
  using Result = Driver;
  using Argument = Driver;
};
template <>
struct InCpp<const char*> {
  using Result = std::string;
  using Argument = const std::string&;
};
template <class Method, class Operation>
constexpr bool kCppForm = false;
template <class R, class Interface, class... A, class DriverR, class... DriverA>
constexpr bool kCppForm<R (Interface::*)(A...), DriverR (*)(DriverA...)> =
    std::is_same_v<std::tuple<A...>, std::tuple<typename InCpp<DriverA>::Argument...>> &&
    (std::is_same_v<R, typename InCpp<DriverR>::Result> ||
     (std::is_same_v<R, bool> && std::is_same_v<DriverR, uint8_t>));
#define KAVRO_CPP_FORM(id, ordinal, name, result, args)        \
  static_assert(kCppForm<decltype(&Interface::name), id##_fn>, \
                "Station.h: " #name " is not " #id " in its C++ form");
#define KAVRO_CHECK_INTERFACE(Checked, LIST) \
  struct Checked##Forms {                    \
    using Interface = Checked;               \
    LIST(KAVRO_CPP_FORM)                     \
  };
KAVRO_CHECK_INTERFACE(Module, KAVRO_COMMON_OPERATIONS)
KAVRO_CHECK_INTERFACE(Sampl, KAVRO_SAMPL_OPERATIONS)
KAVRO_CHECK_INTERFACE(Vout, KAVRO_VOUT_OPERATIONS)
KAVRO_CHECK_INTERFACE(Posta, KAVRO_POSTA_OPERATIONS)
KAVRO_CHECK_INTERFACE(Clokk, KAVRO_CLOKK_OPERATIONS)
KAVRO_CHECK_INTERFACE(Herza, KAVRO_HERZA_OPERATIONS)
// CLOKK has only the first two common operations.
static_assert(kCppForm<decltype(&Clokk::IsReady), KAVRO_IS_READY_fn> &&
                  kCppForm<decltype(&Clokk::Identify), KAVRO_IDENTIFY_fn>,
              "Station.h: Clokk's IsReady or Identify is not KAVRO_IS_READY or KAVRO_IDENTIFY in its C++ form");
#undef KAVRO_CHECK_INTERFACE
#undef KAVRO_CPP_FORM

// The forwarders from the interfaces to the bound pointers are written
// out, one line an operation, rather than made from the lists: an
// override's parameters must be spelled with their names, and the lists
// give a parameter's type and name as one text ("uint8_t input") that the
// preprocessor cannot split. Made from the lists they would need the names
// a second time on every line of kavro_driver.h, or a template layer for
// each operation; either reads worse than these lines, which the check
// above keeps in step with the lists. The optional operations are in
// BoundServices: each has a fallback of its own.

// A module with the common operations: its operations of `Ops` bound
// with them.
template <typename Base, typename Ops>
class BoundModule : public Base {
 public:
  bool BindAll(Library& lib, std::string* error) {
    common.BindAll(lib);
    ops.BindAll(lib);
    return lib.Check(error);
  }
  bool IsReady() override { return common.IsReady() != 0; }
  std::string Identify() override { return Text(common.Identify()); }
  void SetUser(const std::string& name) override { common.SetUser(name.c_str()); }
  std::string GetUser() override { return Text(common.GetUser()); }
  CommonOps common;
  Ops ops;
};

class BoundSampl : public BoundModule<Sampl, SamplOps> {
 public:
  uint8_t FirstInput() override { return ops.FirstInput(); }
  uint8_t LastInput() override { return ops.LastInput(); }
  std::string InputName(uint8_t input) override { return Text(ops.InputName(input)); }
  void SelectInput(uint8_t input, double level) override { ops.SelectInput(input, level); }
  void PrepareInput() override { ops.PrepareInput(); }
  void StartConversion() override { ops.StartConversion(); }
  uint16_t ReadRaw() override { return ops.ReadRaw(); }
  double ReadVolts() override { return ops.ReadVolts(); }
  double RawToVolts(double raw) override { return ops.RawToVolts(raw); }
};

class BoundVout : public BoundModule<Vout, VoutOps> {
 public:
  void SelectRangeFor(double volts) override { ops.SelectRangeFor(volts); }
  void SelectRange(uint8_t range) override { ops.SelectRange(range); }
  uint8_t CurrentRange() override { return ops.CurrentRange(); }
  void SetOutput(double volts) override { ops.SetOutput(volts); }
  uint8_t FirstRange() override { return ops.FirstRange(); }
  uint8_t LastRange() override { return ops.LastRange(); }
  std::string RangeName(uint8_t range) override { return Text(ops.RangeName(range)); }
  double RangeFullScale(uint8_t range) override { return ops.RangeFullScale(range); }
};

class BoundPosta : public BoundModule<Posta, PostaOps> {
 public:
  bool BindAll(Library& lib, std::string* error) {
    const bool bound = BoundModule::BindAll(lib, error);
    // The lock is only of use as a pair.
    if (!ops.Lock || !ops.Unlock) ops.Lock = ops.Unlock = nullptr;
    return bound;
  }
  bool SupportsElectrodes(uint8_t count) override { return ops.SupportsElectrodes(count) != 0; }
  void SetElectrodes(uint8_t count) override { ops.SetElectrodes(count); }
  void CellPrepare() override { ops.CellPrepare(); }
  void CellOn() override { ops.CellOn(); }
  void CellOff() override { ops.CellOff(); }
  void SelectCurrentRangeFor(double amperes) override { ops.SelectCurrentRangeFor(amperes); }
  void SelectCurrentRange(uint8_t range) override { ops.SelectCurrentRange(range); }
  uint8_t CurrentRange() override { return ops.CurrentRange(); }
  double AmperesPerVolt() override { return ops.AmperesPerVolt(); }
  uint8_t FirstCurrentRange() override { return ops.FirstCurrentRange(); }
  uint8_t LastCurrentRange() override { return ops.LastCurrentRange(); }
  std::string CurrentRangeName(uint8_t range) override { return Text(ops.CurrentRangeName(range)); }
  double CurrentRangeFullScale(uint8_t range) override { return ops.CurrentRangeFullScale(range); }
  double PotentialLimit() override { return ops.PotentialLimit(); }
};

class BoundClokk : public Clokk {
 public:
  bool BindAll(Library& lib, std::string* error) {
    lib.Bind(KAVRO_IS_READY, "IsReady", isReady);
    lib.Bind(KAVRO_IDENTIFY, "Identify", identify);
    ops.BindAll(lib);
    return lib.Check(error);
  }
  bool IsReady() override { return isReady() != 0; }
  std::string Identify() override { return Text(identify()); }
  void Wait(double milliseconds) override { ops.Wait(milliseconds); }
  uint8_t AllocChannel() override { return ops.AllocChannel(); }
  void SetChannelUser(uint8_t channel, const std::string& name) override {
    ops.SetChannelUser(channel, name.c_str());
  }
  void SetDuration(uint8_t channel, double seconds) override { ops.SetDuration(channel, seconds); }
  void ResetChannel(uint8_t channel) override { ops.ResetChannel(channel); }
  void StartChannel(uint8_t channel) override { ops.StartChannel(channel); }
  double Elapsed(uint8_t channel) override { return ops.Elapsed(channel); }
  KAVRO_IS_READY_fn isReady = nullptr;
  KAVRO_IDENTIFY_fn identify = nullptr;
  ClokkOps ops;
};

class BoundHerza : public BoundModule<Herza, HerzaOps> {
 public:
  uint8_t FirstInput() override { return ops.FirstInput(); }
  uint8_t LastInput() override { return ops.LastInput(); }
  uint8_t FirstRange() override { return ops.FirstRange(); }
  uint8_t LastRange() override { return ops.LastRange(); }
  void SelectInput(uint8_t input) override { ops.SelectInput(input); }
  void SelectRange(uint8_t range) override { ops.SelectRange(range); }
  void StartMeasurement() override { ops.StartMeasurement(); }
  uint8_t IsDone() override { return ops.IsDone(); }
  double Frequency() override { return ops.Frequency(); }
};

// What the station offers as a whole: the optional operations, bound with
// their modules (the lock, the settings file and the stale holders in
// POSTA's library, the voltmeter in VOUT's, the converter's pace, the
// timer's sleep and the meter's gate time in theirs).
class BoundServices : public StationServices {
 public:
  BoundServices(SamplOps& sampl, VoutOps& vout, PostaOps& posta, ClokkOps& clokk, HerzaOps& herza)
      : sampl_(sampl), vout_(vout), posta_(posta), clokk_(clokk), herza_(herza) {}
  void Lock() override {
    if (posta_.Lock) posta_.Lock();
  }
  void Unlock() override {
    if (posta_.Unlock) posta_.Unlock();
  }
  bool StaleHolders(bool release, std::string& lines) override {
    if (!posta_.StaleHolders) return false;
    lines = Text(posta_.StaleHolders(release ? 1 : 0), 8 * 300);  // a line per slot
    return true;
  }
  std::string Problem() override {
    return posta_.StationProblem ? Text(posta_.StationProblem(), 4096) : std::string();
  }
  bool HasSettingsFile() override { return posta_.Configure != nullptr; }
  bool Configure(const std::string& path, std::string& error) override {
    if (!posta_.Configure) return StationServices::Configure(path, error);
    std::string message = Text(posta_.Configure(path.c_str()), 4096);
    if (!message.empty()) {
      error = message;
      return false;
    }
    settingsFile = path;
    return true;
  }
  std::string SettingsFile() override { return settingsFile; }
  std::string SettingsName() override { return settingsName; }
  std::string Fault() override { return posta_.Fault ? Text(posta_.Fault(), 1024) : std::string(); }
  bool CellPotential(double& volts) override {
    if (!vout_.CellPotential) return false;
    volts = vout_.CellPotential();
    return true;
  }
  bool ConversionTime(double& seconds) override {
    if (!sampl_.ConversionTime) return false;
    seconds = sampl_.ConversionTime();
    return true;
  }
  bool WaitUntil(uint8_t channel, double seconds) override {
    return clokk_.WaitUntil && clokk_.WaitUntil(channel, seconds) != 0;
  }
  bool GateTime(uint8_t range, double& seconds) override {
    if (!herza_.GateTime) return false;
    seconds = herza_.GateTime(range);
    return true;
  }
  bool AppliedOutput(double& volts) override {
    if (!vout_.AppliedOutput) return false;
    volts = vout_.AppliedOutput();
    return std::isfinite(volts);
  }
  double ExchangeTime() override {
    const double t = posta_.ExchangeTime ? posta_.ExchangeTime() : 0.0;
    return std::isfinite(t) && t > 0.0 ? t : 0.0;
  }
  bool CanDetectDevices() override { return posta_.DetectDevices != nullptr; }
  bool DetectDevices(std::string& lines) override {
    if (!posta_.DetectDevices) return false;
    lines = Text(posta_.DetectDevices(), 1 << 20);  // far above a line for each port a host has
    return true;
  }
  std::string StationName() override { return posta_.DisplayName ? Text(posta_.DisplayName(), 200) : std::string(); }
  void NominalFrequency(double hertz) override {
    if (herza_.SetNominalFrequency) herza_.SetNominalFrequency(hertz);
  }
  bool Temperature(double& celsius) override {
    if (!herza_.Temperature) return false;
    celsius = herza_.Temperature();
    return std::isfinite(celsius);
  }

  bool OffersDeviceSweep() override {
    return posta_.PlanSweep && posta_.SweepNote && posta_.StartSweep && posta_.NextSample && posta_.SampleTime &&
           posta_.SamplePotential && posta_.SampleCurrent && posta_.SampleCycle && posta_.StopSweep;
  }
  bool PlanSweep(const DeviceSweepRequest& r, double& samplePeriod, std::string& note) override {
    if (!OffersDeviceSweep()) return false;
    samplePeriod = posta_.PlanSweep(r.begin, r.max, r.min, r.end, r.cycles, r.speed, r.stepSeconds, r.restSeconds);
    if (!std::isfinite(samplePeriod)) samplePeriod = 0;
    note = Text(posta_.SweepNote(), 1024);
    return true;
  }
  bool StartSweep() override { return posta_.StartSweep && posta_.StartSweep() != 0; }
  SampleWait NextSample(double seconds, DeviceSample& sample) override {
    if (!posta_.NextSample) return SampleWait::kEnded;
    const uint8_t r = posta_.NextSample(seconds);
    if (r != uint8_t(SampleWait::kSample)) return r <= 3 ? SampleWait(r) : SampleWait::kLost;
    sample.time = posta_.SampleTime();
    sample.volts = posta_.SamplePotential();
    sample.amperes = posta_.SampleCurrent();
    sample.cycle = posta_.SampleCycle();
    return SampleWait::kSample;
  }
  void StopSweep() override {
    if (posta_.StopSweep) posta_.StopSweep();
  }

  std::string settingsFile;  // accepted last by configure
  std::string settingsName = "kavro-station.json";  // StationSettingsName

 private:
  SamplOps& sampl_;
  VoutOps& vout_;
  PostaOps& posta_;
  ClokkOps& clokk_;
  HerzaOps& herza_;
};

}  // namespace

// Members are destroyed in reverse order: the libraries, declared first,
// are closed last.
struct DriverStation::Parts {
  Library libraries[5];
  BoundSampl sampl;
  BoundVout vout;
  BoundPosta posta;
  BoundClokk clokk;
  BoundHerza herza;
  BoundServices services{sampl.ops, vout.ops, posta.ops, clokk.ops, herza.ops};
  std::string name;  // the station's, as its libraries give it
};

DriverStation::DriverStation(std::string directory, std::unique_ptr<Parts> parts)
    : directory_(std::move(directory)),
      parts_(std::move(parts)),
      station_{parts_->sampl, parts_->vout, parts_->posta, parts_->clokk, parts_->herza,
               parts_->services} {}

DriverStation::~DriverStation() = default;

std::unique_ptr<DriverStation> DriverStation::Bind(const std::string& directory,
                                                   std::string* error) {
  if (directory.empty()) {
    *error = "No directory of station libraries was given.";
    return nullptr;
  }
  auto parts = std::make_unique<Parts>();
  static const char* const kModules[5] = {"SAMPL", "VOUT", "POSTA", "CLOKK", "HERZA"};
  for (int i = 0; i < 5; ++i)
    if (!parts->libraries[i].Open(directory, kModules[i], error)) return nullptr;
  // The interface first: a library of another one has other operations.
  for (const Library& lib : parts->libraries)
    if (const unsigned spoken = lib.Interface(); spoken != KAVRO_INTERFACE) {
      *error = "The station cannot be used: the station in " + directory + " speaks interface " +
               std::to_string(spoken) + ", this program " + std::to_string(KAVRO_INTERFACE) + " (" +
               lib.file() + ").";
      return nullptr;
    }
  // All five of one station: a library of another station would answer to
  // another's holder file, lock or devices.
  for (int i = 0; i < 5; ++i) {
    StationOps station;
    station.BindAll(parts->libraries[i]);
    if (!parts->libraries[i].Check(error)) return nullptr;
    const std::string name = Text(station.StationName());
    if (i == 0) {
      parts->name = name;
    } else if (name != parts->name) {
      *error = "The libraries in " + directory + " are of different stations: " + parts->libraries[0].file() +
               " of " + parts->name + ", " + parts->libraries[i].file() + " of " + name + ".";
      return nullptr;
    }
  }
  if (!parts->sampl.BindAll(parts->libraries[0], error) ||
      !parts->vout.BindAll(parts->libraries[1], error) ||
      !parts->posta.BindAll(parts->libraries[2], error) ||
      !parts->clokk.BindAll(parts->libraries[3], error) ||
      !parts->herza.BindAll(parts->libraries[4], error))
    return nullptr;
  parts->services.settingsName = StationSettingsName(directory);
  return std::unique_ptr<DriverStation>(new DriverStation(directory, std::move(parts)));
}

bool DriverStation::HasLock() const { return parts_->posta.ops.Lock != nullptr; }

const std::string& DriverStation::name() const { return parts_->name; }

bool DriverStation::HasSettingsFile() const { return parts_->posta.ops.Configure != nullptr; }

bool DriverStation::Configure(const std::string& path, std::string* error) {
  if (!parts_->posta.ops.Configure) {
    if (path.empty()) return true;  // built-in settings are all it has
    *error = "The station in " + directory_ + " takes no settings file; " + path + " was not used.";
    return false;
  }
  return parts_->services.Configure(path, *error);
}

namespace {

// The stations' directory: <directory of the executable>/<the path from
// the install's bindir to <libdir>/kavro, fixed at configure time>.
std::string StationRoot() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0 || size_t(n) >= buf.size() - 1) return {};
  std::string exe(buf.data(), size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // The executable's path has its links resolved, so removing "bin/.."
  // by the text alone names the same directory.
  return std::filesystem::path(exe.substr(0, slash) + "/" KAVRO_STATION_ROOT_FROM_BINDIR)
      .lexically_normal()
      .string();
}

constexpr std::string_view kStationPrefix = "station-";

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string InstalledStationDirectory(const std::string& name) {
  const std::string root = StationRoot();
  if (root.empty()) return {};
  return root + "/" + std::string(kStationPrefix) + name;
}

std::vector<std::string> InstalledStations() {
  std::vector<std::string> names;
  const std::string root = StationRoot();
  if (root.empty()) return names;
  DIR* dir = opendir(root.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view file = entry->d_name;
    if (file.size() > kStationPrefix.size() && file.substr(0, kStationPrefix.size()) == kStationPrefix &&
        IsDirectory(root + "/" + std::string(file)))
      names.emplace_back(file.substr(kStationPrefix.size()));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ResolveStation(const std::string& nameOrDirectory, std::string* error) {
  if (nameOrDirectory.find('/') != std::string::npos || nameOrDirectory == "." ||
      nameOrDirectory == "..")
    return nameOrDirectory;
  const std::string name = nameOrDirectory.empty() ? kDefaultStation : nameOrDirectory;
  const std::string dir = InstalledStationDirectory(name);
  if (dir.empty()) {
    *error = "The stations installed with the program cannot be found (the program's own location is unknown).";
    return {};
  }
  if (!IsDirectory(dir)) {
    std::string installed;
    for (const std::string& n : InstalledStations()) installed += (installed.empty() ? "" : ", ") + n;
    *error = "No station named " + name + " is installed (no directory " + dir + "); installed: " +
             (installed.empty() ? "none" : installed) + ". A directory of driver libraries is given as a path, e.g. ./" +
             name + ".";
    return {};
  }
  return dir;
}

std::string StationSettingsName(const std::string& directory) {
  std::string base = directory;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  base = base.substr(base.rfind('/') + 1);
  const std::string prefix(kStationPrefix);
  if (base.compare(0, prefix.size(), prefix) != 0 || base.size() == prefix.size() ||
      base == prefix + kDefaultStation)
    return "kavro-station.json";
  return "kavro-" + base.substr(prefix.size()) + ".json";
}

std::string StationSettingsPath(const std::string& given, const std::string& name, const std::string& folder) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("KAVRO_STATION_CONFIG"); env && *env) return env;
  if (!folder.empty()) {
    struct stat st;
    const std::string path = JoinPath(folder, name);
    return lstat(path.c_str(), &st) == 0 ? path : std::string();
  }
  // Anything under the name counts, a link or a FIFO too: the start then
  // refuses it by name rather than passing over it.
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    // Made absolute: the program may change directory later.
    return JoinPath(CurrentFolder(), name);
  }
  return {};
}

}  // namespace kavro
