// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/DriverStation.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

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
    path_ = directory + "/lib" + module + ".so";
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
  void Bind(uint16_t ordinal, const char* name, F*& out) {
    out = reinterpret_cast<F*>(entry_(ordinal));
    if (!out) missing_.push_back(module_ + "." + name + " (ordinal " + std::to_string(ordinal) + ")");
  }

  template <typename F>
  void BindOptional(uint16_t ordinal, F*& out) {
    out = reinterpret_cast<F*>(entry_(ordinal));
  }

  bool Check(std::string* error) const {
    if (missing_.empty()) return true;
    std::string list;
    for (const auto& m : missing_) list += (list.empty() ? "" : ", ") + m;
    *error = "The station library " + path_ + " lacks " + list + ".";
    return false;
  }

 private:
  std::string module_;
  std::string path_;
  void* handle_ = nullptr;
  kavro_operation_fn entry_ = nullptr;
  std::vector<std::string> missing_;
};

using ByteFn = uint8_t();
using ByteOfByteFn = uint8_t(uint8_t);
using ByteOfByteRealFn = uint8_t(uint8_t, double);
using WordFn = uint16_t();
using RealFn = double();
using RealOfByteFn = double(uint8_t);
using RealOfRealFn = double(double);
using TextFn = const char*();
using TextOfByteFn = const char*(uint8_t);
using TextOfTextFn = const char*(const char*);
using VoidFn = void();
using VoidOfByteFn = void(uint8_t);
using VoidOfRealFn = void(double);
using VoidOfTextFn = void(const char*);
using VoidOfByteRealFn = void(uint8_t, double);
using VoidOfByteTextFn = void(uint8_t, const char*);

// The four operations SAMPL, VOUT, POSTA and HERZA share.
struct CommonOps {
  ByteFn* isReady = nullptr;
  TextFn* identify = nullptr;
  VoidOfTextFn* setUser = nullptr;
  TextFn* getUser = nullptr;

  void BindAll(Library& lib) {
    lib.Bind(KAVRO_IS_READY, "IsReady", isReady);
    lib.Bind(KAVRO_IDENTIFY, "Identify", identify);
    lib.Bind(KAVRO_SET_USER, "SetUser", setUser);
    lib.Bind(KAVRO_GET_USER, "GetUser", getUser);
  }
};

template <typename Base>
class BoundModule : public Base {
 public:
  bool IsReady() override { return common.isReady() != 0; }
  std::string Identify() override { return Text(common.identify()); }
  void SetUser(const std::string& name) override { common.setUser(name.c_str()); }
  std::string GetUser() override { return Text(common.getUser()); }
  CommonOps common;
};

class BoundSampl : public BoundModule<Sampl> {
 public:
  bool BindAll(Library& lib, std::string* error) {
    common.BindAll(lib);
    lib.Bind(SAMPL_FIRST_INPUT, "FirstInput", firstInput);
    lib.Bind(SAMPL_LAST_INPUT, "LastInput", lastInput);
    lib.Bind(SAMPL_INPUT_NAME, "InputName", inputName);
    lib.Bind(SAMPL_SELECT_INPUT, "SelectInput", selectInput);
    lib.Bind(SAMPL_PREPARE_INPUT, "PrepareInput", prepareInput);
    lib.Bind(SAMPL_START_CONVERSION, "StartConversion", startConversion);
    lib.Bind(SAMPL_READ_RAW, "ReadRaw", readRaw);
    lib.Bind(SAMPL_READ_VOLTS, "ReadVolts", readVolts);
    lib.Bind(SAMPL_RAW_TO_VOLTS, "RawToVolts", rawToVolts);
    return lib.Check(error);
  }
  uint8_t FirstInput() override { return firstInput(); }
  uint8_t LastInput() override { return lastInput(); }
  std::string InputName(uint8_t input) override { return Text(inputName(input)); }
  void SelectInput(uint8_t input, double level) override { selectInput(input, level); }
  void PrepareInput() override { prepareInput(); }
  void StartConversion() override { startConversion(); }
  uint16_t ReadRaw() override { return readRaw(); }
  double ReadVolts() override { return readVolts(); }
  double RawToVolts(double raw) override { return rawToVolts(raw); }

 private:
  ByteFn* firstInput = nullptr;
  ByteFn* lastInput = nullptr;
  TextOfByteFn* inputName = nullptr;
  VoidOfByteRealFn* selectInput = nullptr;
  VoidFn* prepareInput = nullptr;
  VoidFn* startConversion = nullptr;
  WordFn* readRaw = nullptr;
  RealFn* readVolts = nullptr;
  RealOfRealFn* rawToVolts = nullptr;
};

class BoundVout : public BoundModule<Vout> {
 public:
  bool BindAll(Library& lib, std::string* error) {
    common.BindAll(lib);
    lib.Bind(VOUT_SELECT_RANGE_FOR, "SelectRangeFor", selectRangeFor);
    lib.Bind(VOUT_SELECT_RANGE, "SelectRange", selectRange);
    lib.Bind(VOUT_CURRENT_RANGE, "CurrentRange", currentRange);
    lib.Bind(VOUT_SET_OUTPUT, "SetOutput", setOutput);
    lib.Bind(VOUT_FIRST_RANGE, "FirstRange", firstRange);
    lib.Bind(VOUT_LAST_RANGE, "LastRange", lastRange);
    lib.Bind(VOUT_RANGE_NAME, "RangeName", rangeName);
    lib.Bind(VOUT_RANGE_FULL_SCALE, "RangeFullScale", rangeFullScale);
    return lib.Check(error);
  }
  void SelectRangeFor(double volts) override { selectRangeFor(volts); }
  void SelectRange(uint8_t range) override { selectRange(range); }
  uint8_t CurrentRange() override { return currentRange(); }
  void SetOutput(double volts) override { setOutput(volts); }
  uint8_t FirstRange() override { return firstRange(); }
  uint8_t LastRange() override { return lastRange(); }
  std::string RangeName(uint8_t range) override { return Text(rangeName(range)); }
  double RangeFullScale(uint8_t range) override { return rangeFullScale(range); }

 private:
  VoidOfRealFn* selectRangeFor = nullptr;
  VoidOfByteFn* selectRange = nullptr;
  ByteFn* currentRange = nullptr;
  VoidOfRealFn* setOutput = nullptr;
  ByteFn* firstRange = nullptr;
  ByteFn* lastRange = nullptr;
  TextOfByteFn* rangeName = nullptr;
  RealOfByteFn* rangeFullScale = nullptr;
};

class BoundPosta : public BoundModule<Posta> {
 public:
  bool BindAll(Library& lib, std::string* error) {
    common.BindAll(lib);
    lib.Bind(POSTA_SUPPORTS_ELECTRODES, "SupportsElectrodes", supportsElectrodes);
    lib.Bind(POSTA_SET_ELECTRODES, "SetElectrodes", setElectrodes);
    lib.Bind(POSTA_CELL_PREPARE, "CellPrepare", cellPrepare);
    lib.Bind(POSTA_CELL_ON, "CellOn", cellOn);
    lib.Bind(POSTA_CELL_OFF, "CellOff", cellOff);
    lib.Bind(POSTA_SELECT_CURRENT_RANGE_FOR, "SelectCurrentRangeFor", selectCurrentRangeFor);
    lib.Bind(POSTA_SELECT_CURRENT_RANGE, "SelectCurrentRange", selectCurrentRange);
    lib.Bind(POSTA_CURRENT_RANGE, "CurrentRange", currentRange);
    lib.Bind(POSTA_AMPERES_PER_VOLT, "AmperesPerVolt", amperesPerVolt);
    lib.Bind(POSTA_FIRST_CURRENT_RANGE, "FirstCurrentRange", firstCurrentRange);
    lib.Bind(POSTA_LAST_CURRENT_RANGE, "LastCurrentRange", lastCurrentRange);
    lib.Bind(POSTA_CURRENT_RANGE_NAME, "CurrentRangeName", currentRangeName);
    lib.Bind(POSTA_CURRENT_RANGE_FULL_SCALE, "CurrentRangeFullScale", currentRangeFullScale);
    lib.Bind(POSTA_POTENTIAL_LIMIT, "PotentialLimit", potentialLimit);
    return lib.Check(error);
  }
  bool SupportsElectrodes(uint8_t count) override { return supportsElectrodes(count) != 0; }
  void SetElectrodes(uint8_t count) override { setElectrodes(count); }
  void CellPrepare() override { cellPrepare(); }
  void CellOn() override { cellOn(); }
  void CellOff() override { cellOff(); }
  void SelectCurrentRangeFor(double amperes) override { selectCurrentRangeFor(amperes); }
  void SelectCurrentRange(uint8_t range) override { selectCurrentRange(range); }
  uint8_t CurrentRange() override { return currentRange(); }
  double AmperesPerVolt() override { return amperesPerVolt(); }
  uint8_t FirstCurrentRange() override { return firstCurrentRange(); }
  uint8_t LastCurrentRange() override { return lastCurrentRange(); }
  std::string CurrentRangeName(uint8_t range) override { return Text(currentRangeName(range)); }
  double CurrentRangeFullScale(uint8_t range) override { return currentRangeFullScale(range); }
  double PotentialLimit() override { return potentialLimit(); }

 private:
  ByteOfByteFn* supportsElectrodes = nullptr;
  VoidOfByteFn* setElectrodes = nullptr;
  VoidFn* cellPrepare = nullptr;
  VoidFn* cellOn = nullptr;
  VoidFn* cellOff = nullptr;
  VoidOfRealFn* selectCurrentRangeFor = nullptr;
  VoidOfByteFn* selectCurrentRange = nullptr;
  ByteFn* currentRange = nullptr;
  RealFn* amperesPerVolt = nullptr;
  ByteFn* firstCurrentRange = nullptr;
  ByteFn* lastCurrentRange = nullptr;
  TextOfByteFn* currentRangeName = nullptr;
  RealOfByteFn* currentRangeFullScale = nullptr;
  RealFn* potentialLimit = nullptr;
};

// The station-wide operations, found as optional ordinals: the lock, the
// settings file and the stale holders in POSTA's library, the voltmeter in
// VOUT's.
class BoundServices : public StationServices {
 public:
  void BindAll(Library& sampl, Library& vout, Library& posta, Library& clokk, Library& herza) {
    sampl.BindOptional(SAMPL_CONVERSION_TIME, conversionTime);
    clokk.BindOptional(CLOKK_WAIT_UNTIL, waitUntil);
    herza.BindOptional(HERZA_GATE_TIME, gateTime);
    vout.BindOptional(VOUT_CELL_POTENTIAL, cellPotential);
    posta.BindOptional(KAVRO_LOCK, lock);
    posta.BindOptional(KAVRO_UNLOCK, unlock);
    posta.BindOptional(KAVRO_CONFIGURE, configure);
    posta.BindOptional(KAVRO_STALE_HOLDERS, staleHolders);
    posta.BindOptional(KAVRO_STATION_PROBLEM, problem);
    posta.BindOptional(KAVRO_FAULT, fault);
    // The lock is only of use as a pair.
    if (!lock || !unlock) lock = unlock = nullptr;
  }
  void Lock() override {
    if (lock) lock();
  }
  void Unlock() override {
    if (unlock) unlock();
  }
  bool StaleHolders(bool release, std::string& lines) override {
    if (!staleHolders) return false;
    lines = Text(staleHolders(release ? 1 : 0), 8 * 300);  // a line per slot
    return true;
  }
  std::string Problem() override { return problem ? Text(problem(), 4096) : std::string(); }
  bool HasSettingsFile() override { return configure != nullptr; }
  bool Configure(const std::string& path, std::string& error) override {
    if (!configure) return StationServices::Configure(path, error);
    std::string message = Text(configure(path.c_str()), 4096);
    if (!message.empty()) {
      error = message;
      return false;
    }
    settingsFile = path;
    return true;
  }
  std::string SettingsFile() override { return settingsFile; }
  std::string Fault() override { return fault ? Text(fault(), 1024) : std::string(); }
  bool CellPotential(double& volts) override {
    if (!cellPotential) return false;
    volts = cellPotential();
    return true;
  }

  bool ConversionTime(double& seconds) override {
    if (!conversionTime) return false;
    seconds = conversionTime();
    return true;
  }
  bool WaitUntil(uint8_t channel, double seconds) override {
    return waitUntil && waitUntil(channel, seconds) != 0;
  }
  bool GateTime(uint8_t range, double& seconds) override {
    if (!gateTime) return false;
    seconds = gateTime(range);
    return true;
  }

  VoidFn* lock = nullptr;
  VoidFn* unlock = nullptr;
  TextOfTextFn* configure = nullptr;
  TextOfByteFn* staleHolders = nullptr;
  TextFn* problem = nullptr;
  TextFn* fault = nullptr;
  RealFn* cellPotential = nullptr;
  RealFn* conversionTime = nullptr;
  ByteOfByteRealFn* waitUntil = nullptr;
  RealOfByteFn* gateTime = nullptr;
  std::string settingsFile;  // accepted last by configure
};

class BoundClokk : public Clokk {
 public:
  bool BindAll(Library& lib, std::string* error) {
    lib.Bind(KAVRO_IS_READY, "IsReady", isReady);
    lib.Bind(KAVRO_IDENTIFY, "Identify", identify);
    lib.Bind(CLOKK_WAIT, "Wait", wait);
    lib.Bind(CLOKK_ALLOC_CHANNEL, "AllocChannel", allocChannel);
    lib.Bind(CLOKK_SET_CHANNEL_USER, "SetChannelUser", setChannelUser);
    lib.Bind(CLOKK_SET_DURATION, "SetDuration", setDuration);
    lib.Bind(CLOKK_RESET_CHANNEL, "ResetChannel", resetChannel);
    lib.Bind(CLOKK_START_CHANNEL, "StartChannel", startChannel);
    lib.Bind(CLOKK_ELAPSED, "Elapsed", elapsed);
    return lib.Check(error);
  }
  bool IsReady() override { return isReady() != 0; }
  std::string Identify() override { return Text(identify()); }
  void Wait(double length) override { wait(length); }
  uint8_t AllocChannel() override { return allocChannel(); }
  void SetChannelUser(uint8_t channel, const std::string& name) override {
    setChannelUser(channel, name.c_str());
  }
  void SetDuration(uint8_t channel, double seconds) override { setDuration(channel, seconds); }
  void ResetChannel(uint8_t channel) override { resetChannel(channel); }
  void StartChannel(uint8_t channel) override { startChannel(channel); }
  double Elapsed(uint8_t channel) override { return elapsed(channel); }

 private:
  ByteFn* isReady = nullptr;
  TextFn* identify = nullptr;
  VoidOfRealFn* wait = nullptr;
  ByteFn* allocChannel = nullptr;
  VoidOfByteTextFn* setChannelUser = nullptr;
  VoidOfByteRealFn* setDuration = nullptr;
  VoidOfByteFn* resetChannel = nullptr;
  VoidOfByteFn* startChannel = nullptr;
  RealOfByteFn* elapsed = nullptr;
};

class BoundHerza : public BoundModule<Herza> {
 public:
  bool BindAll(Library& lib, std::string* error) {
    common.BindAll(lib);
    lib.Bind(HERZA_FIRST_INPUT, "FirstInput", firstInput);
    lib.Bind(HERZA_LAST_INPUT, "LastInput", lastInput);
    lib.Bind(HERZA_FIRST_RANGE, "FirstRange", firstRange);
    lib.Bind(HERZA_LAST_RANGE, "LastRange", lastRange);
    lib.Bind(HERZA_SELECT_INPUT, "SelectInput", selectInput);
    lib.Bind(HERZA_SELECT_RANGE, "SelectRange", selectRange);
    lib.Bind(HERZA_START_MEASUREMENT, "StartMeasurement", startMeasurement);
    lib.Bind(HERZA_IS_DONE, "IsDone", isDone);
    lib.Bind(HERZA_FREQUENCY, "Frequency", frequency);
    return lib.Check(error);
  }
  uint8_t FirstInput() override { return firstInput(); }
  uint8_t LastInput() override { return lastInput(); }
  uint8_t FirstRange() override { return firstRange(); }
  uint8_t LastRange() override { return lastRange(); }
  void SelectInput(uint8_t input) override { selectInput(input); }
  void SelectRange(uint8_t range) override { selectRange(range); }
  void StartMeasurement() override { startMeasurement(); }
  uint8_t IsDone() override { return isDone(); }
  double Frequency() override { return frequency(); }

 private:
  ByteFn* firstInput = nullptr;
  ByteFn* lastInput = nullptr;
  ByteFn* firstRange = nullptr;
  ByteFn* lastRange = nullptr;
  VoidOfByteFn* selectInput = nullptr;
  VoidOfByteFn* selectRange = nullptr;
  VoidFn* startMeasurement = nullptr;
  ByteFn* isDone = nullptr;
  RealFn* frequency = nullptr;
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
  BoundServices services;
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
  if (!parts->sampl.BindAll(parts->libraries[0], error) ||
      !parts->vout.BindAll(parts->libraries[1], error) ||
      !parts->posta.BindAll(parts->libraries[2], error) ||
      !parts->clokk.BindAll(parts->libraries[3], error) ||
      !parts->herza.BindAll(parts->libraries[4], error))
    return nullptr;
  parts->services.BindAll(parts->libraries[0], parts->libraries[1], parts->libraries[2],
                          parts->libraries[3], parts->libraries[4]);
  return std::unique_ptr<DriverStation>(new DriverStation(directory, std::move(parts)));
}

bool DriverStation::HasLock() const { return parts_->services.lock != nullptr; }

bool DriverStation::HasSettingsFile() const { return parts_->services.configure != nullptr; }

bool DriverStation::Configure(const std::string& path, std::string* error) {
  if (!parts_->services.configure) {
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

std::string StationSettingsPath(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("KAVRO_STATION_CONFIG"); env && *env) return env;
  // Anything under the name counts, a link or a FIFO too: the start then
  // refuses it by name rather than passing over it.
  struct stat st;
  if (lstat("kavro-station.json", &st) == 0) {
    // Made absolute: the program may change directory later.
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size())) return std::string(cwd.data()) + "/kavro-station.json";
    return "kavro-station.json";
  }
  return {};
}

}  // namespace kavro
