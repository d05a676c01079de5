// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the station's boards: the host's USB serial ports listed by
// their vendor and product id (libserialport), each port of a board this
// station knows probed as the board its id says, and what each device told
// of itself.
//
// A probe never takes a port another program has: a port whose lock file
// another Kavro holds, or that another process has open (as far as /proc
// shows: the user's own processes, or all of them for root), or that was
// opened exclusively, is named with its holder and left alone. A
// potentiostat is opened, asked as the station asks at first contact
// (stopTest, getVariant, getDeviceId, getVersion, a V0.2 board's switches
// opened) and left at 0 V; a microbalance is asked its serial number and
// listened to for 1.5 s, a gate and a half, for a frame.
//
// KAVRO_SERIAL_PORTS, when set, lists the ports instead of libserialport:
// "PATH=VID:PID" entries separated by ';' (hexadecimal ids), for ports
// libserialport cannot see, such as the pseudo-terminals of emulated boards.

#include <string>
#include <vector>

namespace kavro::openhw {

struct SerialPortEntry {
  std::string path;  // the device node, /dev/ttyACM0
  int vendor = -1;   // USB ids; -1 when not known
  int product = -1;
};

// Another process that has `port` open, as "python3 (process 4242)";
// empty when none can be seen (see above: the user's own processes).
std::string PortOpenedBy(const std::string& port);

// The USB serial ports; false with `error` when they cannot be listed.
bool ListSerialPorts(std::vector<SerialPortEntry>* ports, std::string* error);

struct DetectedPort {
  std::string port;        // the device node
  std::string link;        // its /dev/serial/by-id name, empty when none
  int vendor = -1, product = -1;
  std::string board;       // "Teensy 3.2", "ItsyBitsy M4", "Arduino Micro"; empty: unknown
  std::string device;      // "potentiostat", "microbalance"; empty: not one of ours
  bool found = false;      // the device answered as one
  // A potentiostat's variant word, hardware and firmware version and
  // device id; a microbalance's firmware and serial number.
  std::string variant, hardware, firmware, deviceId, serialNumber;
  // Why it was not probed or not found; for a found potentiostat that did
  // not confirm 0 V, that too.
  std::string problem;
  // The path to write into the settings file: the by-id link when there
  // is one (it survives replugging), else the node.
  const std::string& SettingsPath() const { return link.empty() ? port : link; }
};

// Every USB serial port, probed where its board is known, ports skipped
// whose real path is in `ownPorts` (held by this program). `error` is set
// when the ports cannot be listed.
std::vector<DetectedPort> DetectPorts(const std::vector<std::string>& ownPorts, std::string* error);

// One JSON object a line for each port: port, link, usb ("16c0:0483"),
// board, device, found, variant, hardware, firmware, deviceId,
// serialNumber, problem (null where empty); an "error" object alone when
// the ports cannot be listed.
std::string DetectionJson(const std::vector<DetectedPort>& ports, const std::string& error);

}  // namespace kavro::openhw
