// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's settings file, JSON:
//   {"potentiostat": {"port": PATH}, "microbalance": {"port": PATH},
//    "timing": "device" | "host" | "auto"}
// with "microbalance" and "timing" optional. Unknown keys, keys given twice and values
// of the wrong kind are refused with a message naming the file and the key.

#include <string>

namespace kavro::openhw {

// Who times a run's steps: the potentiostat's own tests where the method
// fits them (auto), always them (device: a method that does not fit is
// refused), or the host, one exchange a potential and a reading.
enum class SweepTiming { kAuto, kDevice, kHost };

struct OpenHwSettings {
  std::string potentiostatPort;  // empty: no settings file was given
  std::string microbalancePort;  // empty: no microbalance
  SweepTiming timing = SweepTiming::kAuto;
};

// From JSON text; false with `error` naming the key, `out` untouched.
bool ParseOpenHwSettings(const std::string& json, OpenHwSettings* out, std::string* error);
// From the file at `path`; the error then starts with the path.
bool LoadOpenHwSettings(const std::string& path, OpenHwSettings* out, std::string* error);

}  // namespace kavro::openhw
