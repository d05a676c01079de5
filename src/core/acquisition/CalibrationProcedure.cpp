// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/CalibrationProcedure.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "data/QuantityParser.h"

namespace kavro {

namespace {

// Gives calibration procedures their timing and their rules for typed constants. Waits poll
// whichever clock they are handed and nap between polls, so the steady clock here can be exchanged
// for another one. Typed text reaches a stored constant only after it has been parsed and
// range-checked.
class SteadyMillisecondClock : public MillisecondClock {
 public:
  uint64_t Milliseconds() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Nap() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

}  // namespace

MillisecondClock& SystemMillisecondClock() {
  static SteadyMillisecondClock clock;
  return clock;
}

void WaitMoreThan(MillisecondClock& clock, uint64_t ms) {
  const uint64_t start = clock.Milliseconds();
  while (clock.Milliseconds() - start <= ms) clock.Nap();
}

bool StorableConstant(long double value) {
  return std::isfinite(value) && std::fabs(value) < 1.0e38L;
}

bool TakeOverConstant(std::string_view text, long double& entry) {
  long double value = 0;
  // Parsing goes into a local, so a refused text never disturbs `entry`.
  if (!ConvertNumber(text.substr(0, kEditTextLength), value) || !StorableConstant(value))
    return false;
  entry = value;
  return true;
}

std::string ConstantText(long double value) { return FormatFixed(value, 6); }

}  // namespace kavro
