// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the potential and current calibration procedures share: the way
// they talk back to their dialog, the millisecond clock the current
// calibration waits on, and the rules for the constants typed into the
// Zero and Cal edits.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

// The dialog side of a procedure. Called in the order the user is meant to
// see things: a refusal before the heading changes, a measurement error
// while the heading still says the procedure is working.
class CalibrationFeedback {
 public:
  virtual ~CalibrationFeedback() = default;
  // The heading text changed; show it now (the procedure may block next).
  virtual void Heading(const std::string& text) = 0;
  // A message box with the dialog's title and an exclamation icon.
  virtual void Refuse(const std::string& message) = 0;
};

// The system's millisecond clock. Waits poll Milliseconds() and call Nap()
// between polls; a test clock advances in Nap() instead of sleeping.
class MillisecondClock {
 public:
  virtual ~MillisecondClock() = default;
  virtual uint64_t Milliseconds() = 0;
  virtual void Nap() = 0;
};

// The monotonic clock of the machine; Nap() sleeps one millisecond.
MillisecondClock& SystemMillisecondClock();

// Returns once more than `ms` milliseconds have passed on `clock`.
void WaitMoreThan(MillisecondClock& clock, uint64_t ms);

// The edits hold at most this many characters (the dialogs' text buffer).
inline constexpr std::size_t kEditTextLength = 20;

// A constant that posta.cal can hold: finite and within the 6-byte real's
// range (about 1.7e38); a larger one would be clamped on the way to disk.
bool StorableConstant(long double value);

// Takes a typed constant over into `entry` when its text (the first 20
// characters) is a plain decimal number that posta.cal can hold; otherwise
// `entry` keeps its value and false is returned.
bool TakeOverConstant(std::string_view text, long double& entry);

// A constant as the Zero and Cal edits show it: fixed point, 6 decimals.
std::string ConstantText(long double value);

}  // namespace kavro
