// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceDetection.h"

#include <dirent.h>
#include <libserialport.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "DeviceLock.h"
#include "MicrobalanceLink.h"
#include "PotentiostatLink.h"

namespace kavro::openhw {
namespace {

// A gate and a half of the openQCM firmware's 1 s gate.
constexpr int kMicrobalanceListenMs = 1500;

// The boards of this station by their USB ids (the README's udev rule
// lists the same): the Rodeostat V0.2's default build is an Adafruit
// ItsyBitsy M4 (vendor 0x239A, any product: the bootloader and the
// application have their own), the V0.1 a Teensy 3.2 (16c0:0483, its
// serial interface), the openQCM boards an Arduino Micro (2341:8037, and
// 2a03:8037 from the arduino.org years).
struct KnownBoard {
  int vendor, product;  // product -1: any
  const char* board;
  const char* device;
};
constexpr KnownBoard kBoards[] = {
    {0x239A, -1, "ItsyBitsy M4", "potentiostat"},
    {0x16C0, 0x0483, "Teensy 3.2", "potentiostat"},
    {0x2341, 0x8037, "Arduino Micro", "microbalance"},
    {0x2A03, 0x8037, "Arduino Micro", "microbalance"},
};

const KnownBoard* BoardOf(int vendor, int product) {
  for (const KnownBoard& b : kBoards)
    if (b.vendor == vendor && (b.product < 0 || b.product == product)) return &b;
  return nullptr;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The real path of every /dev/serial/by-id link: the name a port keeps
// when it is plugged in again, or into another socket.
std::map<std::string, std::string> ByIdLinks() {
  std::map<std::string, std::string> links;
  const std::string dir = "/dev/serial/by-id";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return links;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string link = dir + "/" + e->d_name;
    links.emplace(RealPath(link), link);
  }
  ::closedir(d);
  return links;
}

// Another process that has the port open, as "<command> (process N)";
// empty when none can be seen. /proc shows the descriptors of the user's
// own processes only (all of them to root), so a program of another user
// that opened the port without TIOCEXCL goes unseen: the exclusive open
// and the lock files are the other guards.
std::string OpenedByProcess(const std::string& node) {
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  std::string holder;
  while (dirent* p = ::readdir(proc)) {
    const std::string pid = p->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(self)) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* fd = ::opendir(fds.c_str());
    if (!fd) continue;
    while (dirent* f = ::readdir(fd)) {
      if (f->d_name[0] == '.') continue;
      char target[PATH_MAX];
      const ssize_t n = ::readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0 || std::string(target, size_t(n)) != node) continue;
      std::string command;
      std::getline(std::ifstream("/proc/" + pid + "/comm"), command);
      holder = (command.empty() ? std::string("a program") : command) + " (process " + pid + ")";
      break;
    }
    ::closedir(fd);
    if (!holder.empty()) break;
  }
  ::closedir(proc);
  return holder;
}

// The KAVRO_SERIAL_PORTS list: "PATH=VID:PID;...".
bool ParsePortList(const std::string& text, std::vector<SerialPortEntry>* ports, std::string* error) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    const size_t eq = entry.rfind('=');
    unsigned vendor = 0, product = 0;
    char tail = 0;
    if (eq == std::string::npos || eq == 0 ||
        std::sscanf(entry.c_str() + eq + 1, "%x:%x%c", &vendor, &product, &tail) != 2 || vendor > 0xFFFF ||
        product > 0xFFFF) {
      *error = "KAVRO_SERIAL_PORTS: \"" + entry + "\" is not PATH=VID:PID";
      return false;
    }
    ports->push_back({entry.substr(0, eq), int(vendor), int(product)});
  }
  return true;
}

void ProbePotentiostat(DetectedPort& d) {
  PotentiostatLink link;
  std::string reason;
  if (!link.Connect(d.port, &reason)) {
    d.problem = reason;
    return;
  }
  d.found = true;
  d.variant = link.variant().name;
  d.hardware = link.variant().hardware;
  d.firmware = link.version();
  d.deviceId = link.deviceId();
  // Connect stopped any test and opened a V0.2 board's switches; a
  // potential another program left on a V0.1 board's cell goes too.
  double applied = 0.0;
  if (!link.SetVolt(0.0, &applied, &reason))
    d.problem = "the potentiostat did not confirm 0 V: disconnect the cell (" + reason + ")";
  link.Disconnect();
}

void ProbeMicrobalance(DetectedPort& d) {
  MicrobalanceLink qcm;
  std::string reason;
  if (!qcm.Connect(d.port, &reason, kMicrobalanceListenMs)) {
    d.problem = reason;
    return;
  }
  d.found = true;
  switch (qcm.firmware()) {
    case MicrobalanceFirmware::kZero: d.firmware = "0"; break;
    case MicrobalanceFirmware::kOne: d.firmware = "1.x"; break;
    case MicrobalanceFirmware::kTwo: d.firmware = "2.0"; break;
    case MicrobalanceFirmware::kUnknown: break;
  }
  d.serialNumber = qcm.serialNumber();
  qcm.Disconnect();
}

// Takes the port's lock for the probe's length, so that two programs never
// probe one port at once, and probes it unless another program has it.
void Probe(DetectedPort& d) {
  if (std::string other = DeviceLock::OtherHolder(d.port); !other.empty()) {
    d.problem = "not probed: in use by " + other;
    return;
  }
  if (std::string other = PortOpenedBy(d.port); !other.empty()) {
    d.problem = "not probed: open in " + other;
    return;
  }
  DeviceLock lock;
  std::string other, reason;
  if (!lock.Take(d.port, "", &other, &reason)) {
    d.problem = other.empty() ? "not probed: its lock file cannot be used: " + reason : "not probed: in use by " + other;
    return;
  }
  if (d.device == std::string("potentiostat"))
    ProbePotentiostat(d);
  else
    ProbeMicrobalance(d);
  lock.Release();
}

}  // namespace

std::string PortOpenedBy(const std::string& port) { return OpenedByProcess(RealPath(port)); }

bool ListSerialPorts(std::vector<SerialPortEntry>* ports, std::string* error) {
  ports->clear();
  if (const char* list = std::getenv("KAVRO_SERIAL_PORTS"); list && *list)
    return ParsePortList(list, ports, error);
  sp_port** found = nullptr;
  if (sp_list_ports(&found) != SP_OK) {
    char* message = sp_last_error_message();
    *error = std::string("the serial ports cannot be listed: ") + (message ? message : "unknown error");
    sp_free_error_message(message);
    return false;
  }
  for (sp_port** p = found; *p; ++p) {
    if (sp_get_port_transport(*p) != SP_TRANSPORT_USB) continue;
    SerialPortEntry e;
    e.path = sp_get_port_name(*p);
    if (sp_get_port_usb_vid_pid(*p, &e.vendor, &e.product) != SP_OK) e.vendor = e.product = -1;
    ports->push_back(e);
  }
  sp_free_port_list(found);
  std::sort(ports->begin(), ports->end(),
            [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.path < b.path; });
  return true;
}

std::vector<DetectedPort> DetectPorts(const std::vector<std::string>& ownPorts, std::string* error) {
  std::vector<SerialPortEntry> entries;
  std::vector<DetectedPort> ports;
  if (!ListSerialPorts(&entries, error)) return ports;
  const std::map<std::string, std::string> links = ByIdLinks();
  std::vector<std::string> own;
  for (const std::string& p : ownPorts) own.push_back(RealPath(p));
  for (const SerialPortEntry& e : entries) {
    DetectedPort d;
    d.port = e.path;
    d.vendor = e.vendor;
    d.product = e.product;
    if (auto it = links.find(RealPath(e.path)); it != links.end()) d.link = it->second;
    if (const KnownBoard* b = BoardOf(e.vendor, e.product)) {
      d.board = b->board;
      d.device = b->device;
    } else {
      d.problem = "not probed: not a board of this station";
    }
    if (std::find(own.begin(), own.end(), RealPath(e.path)) != own.end())
      d.problem = "not probed: in use by this program";
    ports.push_back(d);
  }
  // Each probe waits on its own device: side by side they take as long
  // as the slowest.
  std::vector<std::thread> probes;
  for (DetectedPort& d : ports)
    if (!d.device.empty() && d.problem.empty()) probes.emplace_back([&d] { Probe(d); });
  for (std::thread& t : probes) t.join();
  return ports;
}

std::string DetectionJson(const std::vector<DetectedPort>& ports, const std::string& error) {
  using nlohmann::json;
  if (!error.empty()) return json{{"error", error}}.dump() + "\n";
  auto text = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
  std::string out;
  for (const DetectedPort& d : ports) {
    char usb[16] = "";
    if (d.vendor >= 0 && d.product >= 0) std::snprintf(usb, sizeof usb, "%04x:%04x", d.vendor, d.product);
    json o = {{"port", d.port},
              {"link", text(d.link)},
              {"usb", text(usb)},
              {"board", text(d.board)},
              {"device", text(d.device)},
              {"found", d.found},
              {"variant", text(d.variant)},
              {"hardware", text(d.hardware)},
              {"firmware", text(d.firmware)},
              {"deviceId", text(d.deviceId)},
              {"serialNumber", text(d.serialNumber)},
              {"problem", text(d.problem)}};
    out += o.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  return out;
}

}  // namespace kavro::openhw
