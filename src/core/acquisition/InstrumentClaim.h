// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Claiming all five modules for this program before it drives the
// instrument, and giving them back afterwards.

#include <cstdint>

#include "acquisition/Station.h"

namespace kavro {

// The holder text this program writes into every module it holds.
inline constexpr const char* kOwnerName = "Kavro";

// How a claim ended; the window shows a failure as the message of its
// text.
enum class ClaimResult : int {
  kClaimed = 0,
  kNotReady = 1,  // "System not ready."
  kInUse = 2,     // "System is used by other program."
  kTooFast = 3,   // a step shorter than its two exchanges with the instrument
};

// Asks every module whether it is ready, then, under the station's lock so
// that two programs claiming at the same moment never both win: checks the
// holder texts, allocates a timer channel into `timerChannel` and writes
// the owner name. On failure nothing has been written to any module.
// A holder whose process has ended (a crash, a kill: the station knows it)
// is released first, and `releasedEnded`, when given, says so. With
// `stepSeconds`, a station whose exchanges (measured when it was found,
// StationServices::ExchangeTime) take longer than half a step is refused
// as kTooFast before anything is claimed.
ClaimResult ClaimInstrument(Station& station, uint8_t& timerChannel, bool* releasedEnded = nullptr,
                            long double stepSeconds = 0);

// Output to 0 V, cell off, holder texts and the timer channel's holder
// emptied; every step is done whatever state the modules are in.
void ReleaseInstrument(Station& station, uint8_t timerChannel);

// Releases a successful claim when it goes out of scope, so every way out
// of an operation gives the instrument back exactly once.
class HeldInstrument {
 public:
  HeldInstrument(Station& station, uint8_t timerChannel)
      : station_(&station), channel_(timerChannel) {}
  HeldInstrument(const HeldInstrument&) = delete;
  HeldInstrument& operator=(const HeldInstrument&) = delete;
  ~HeldInstrument() { Release(); }
  void Release() {
    if (!station_) return;
    Station* s = station_;
    station_ = nullptr;
    ReleaseInstrument(*s, channel_);
  }

 private:
  Station* station_;
  uint8_t channel_;
};

}  // namespace kavro
