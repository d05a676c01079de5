// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/InstrumentClaim.h"

#include <string>

namespace kavro {

namespace {

// Holds the station-wide lock for one scope.
class StationLock {
 public:
  explicit StationLock(StationServices& services) : services_(services) { services_.Lock(); }
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;
  ~StationLock() { services_.Unlock(); }

 private:
  StationServices& services_;
};

}  // namespace

ClaimResult ClaimInstrument(Station& s, uint8_t& timerChannel, bool* releasedEnded, long double stepSeconds) {
  if (releasedEnded) *releasedEnded = false;
  if (!s.sampl.IsReady() || !s.posta.IsReady() || !s.vout.IsReady() || !s.clokk.IsReady() ||
      !s.herza.IsReady())
    return ClaimResult::kNotReady;
  // Each step sets the potential and reads the current at least once: a
  // step shorter than those two exchanges falls behind from the start.
  if (const double exchange = s.services.ExchangeTime(); stepSeconds > 0 && exchange > 0 &&
                                                           stepSeconds < 2 * (long double)exchange)
    return ClaimResult::kTooFast;

  StationLock lock(s.services);
  const auto held = [&s] {
    return !s.sampl.GetUser().empty() || !s.vout.GetUser().empty() || !s.posta.GetUser().empty() ||
           !s.herza.GetUser().empty();
  };
  if (held()) {
    // A holder left by a process that no longer runs (a crash, a kill)
    // holds nothing: released, under the same lock as the claim.
    std::string ended;
    if (!s.services.StaleHolders(true, ended) || ended.empty() || held()) return ClaimResult::kInUse;
    if (releasedEnded) *releasedEnded = true;
  }
  timerChannel = s.clokk.AllocChannel();
  if (timerChannel == 0) return ClaimResult::kInUse;
  const std::string owner = kOwnerName;
  s.posta.SetUser(owner);
  s.sampl.SetUser(owner);
  s.vout.SetUser(owner);
  s.herza.SetUser(owner);
  s.clokk.SetChannelUser(timerChannel, owner);
  // A device that could not be opened or answered no more since it was
  // found (unplugged meanwhile): nothing was claimed, for that reason.
  if (!s.services.Fault().empty()) {
    ReleaseInstrument(s, timerChannel);
    return ClaimResult::kNotReady;
  }
  return ClaimResult::kClaimed;
}

void ReleaseInstrument(Station& s, uint8_t timerChannel) {
  s.vout.SetOutput(0.0);
  s.posta.CellOff();
  const std::string none;
  s.posta.SetUser(none);
  s.sampl.SetUser(none);
  s.vout.SetUser(none);
  s.herza.SetUser(none);
  s.clokk.SetChannelUser(timerChannel, none);
}

}  // namespace kavro
