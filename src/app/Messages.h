// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "acquisition/InstrumentClaim.h"
#include "app/Context.h"
#include "method/MessageTable.h"
#include "session/Notices.h"

namespace kavro {

// Shows the message of `code` and answers the button pressed; a number
// outside the table shows nothing and answers Ok.
Answer ShowMessage(Context& c, MessageCode code);
// The text of `code` in the table; empty outside it.
QString MessageText(MessageCode code);
// A message of our own in the same style (title "Kavro", exclamation icon).
void ShowError(Context& c, const QString& text);
// The notices of the program's steps as such messages.
class DeskNotices : public Notices {
 public:
  explicit DeskNotices(Context& c) : c_(c) {}
  void Tell(const std::string& text) override { ShowError(c_, QString::fromStdString(text)); }

 private:
  Context& c_;
};
// When a "No" to the save question lets the points and their journal go:
// at once, or only once the measurement is replaced (ClearMeasurement), so
// that an Open cancelled in its file dialog, or of a file that cannot be
// read, loses nothing.
enum class LetGo { Now, WhenReplaced };
// false: the user cancelled the operation that asked.
bool QuerySave(Context& c, LetGo letGo = LetGo::Now);
// Forgets the current measurement (New, Open): ForgetMeasurement, the
// read-outs emptied and the caption without a file.
void ClearMeasurement(Context& c);

}  // namespace kavro
