// SPDX-License-Identifier: GPL-3.0-or-later
// The microbalance's serial frames as they arrive: whatever the bytes, a
// take that returns a frame shortens the buffer, a reading holds finite
// numbers, and a take that returns none leaves no more than a frame's
// worth behind (noise never piles up without end).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "MicrobalanceLink.h"

namespace {

// Far above the longest frame of the protocol.
constexpr std::size_t kMostLeft = 256;

void TakeAll(std::string& pending) {
  using kavro::openhw::MicrobalanceFrame;
  for (;;) {
    const std::size_t before = pending.size();
    const MicrobalanceFrame f = kavro::openhw::TakeMicrobalanceFrame(pending);
    if (f.kind == MicrobalanceFrame::kNone) {
      KAVRO_FUZZ_CHECK(pending.size() <= kMostLeft);
      return;
    }
    KAVRO_FUZZ_CHECK(pending.size() < before);
    if (f.kind == MicrobalanceFrame::kReading) {
      KAVRO_FUZZ_CHECK(std::isfinite(f.value) && f.value >= 0);
      // Whatever the number, the frequency taken from it is a count a
      // board can make, or none.
      using kavro::openhw::MicrobalanceFirmware;
      for (MicrobalanceFirmware fw : {MicrobalanceFirmware::kZero, MicrobalanceFirmware::kOne})
        for (double f0 : {5e6, 10e6}) {
          const double hz = kavro::openhw::MicrobalanceHertz(fw, f.value, f0);
          KAVRO_FUZZ_CHECK(std::isnan(hz) || (hz >= kavro::openhw::kLowestCount && hz <= kavro::openhw::kHighestCount));
        }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte cuts the rest into two arrivals, as two serial reads.
  const char* body = reinterpret_cast<const char*>(data) + 1;
  const std::size_t length = size - 1, cut = data[0] % (length + 1);
  std::string pending(body, cut);
  TakeAll(pending);
  pending.append(body + cut, length - cut);
  TakeAll(pending);
  return 0;
}
