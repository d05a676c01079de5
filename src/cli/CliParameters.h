// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter options of `kavro run`: one per field of the
// measurement-parameters dialog, checked by that dialog's rules in its
// order, each refusal shown with the dialog's message.

#include <array>
#include <optional>
#include <string>

#include "acquisition/Station.h"
#include "args/CommandLine.h"
#include "session/Notices.h"
#include "session/Workbench.h"

namespace kavro {

struct ParameterOption {
  const char* name;   // "--sweep-speed"
  const char* value;  // what the help shows as its value, e.g. "TEXT"
  const char* help;
};

// In the order of the dialog's edits (begin potential first, damping last).
const std::array<ParameterOption, 15>& ParameterOptions();

// The texts given on the command line, in the order of ParameterOptions();
// fields not given are left as the current method has them.
using ParameterTexts = std::array<std::optional<std::string>, 15>;

// The parameter options given in `a`. false, with `error` saying which,
// for a text longer than the dialog's edits hold (20 characters): it is
// refused rather than cut, so that nothing else than what was typed is
// used.
bool ReadParameterTexts(const ParsedArguments& a, ParameterTexts& texts, std::string& error);

// --method N: the method numbered N in the Methods menu becomes the
// current one, as the menu item does. false, with `error`, for a number
// the menu does not show; true without the option.
bool SelectMethodOption(const ParsedArguments& a, Workbench& wb, std::string& error);

// Applies the given texts to the current parameters as the dialog applies
// its fields after OK (potentials as one set, current axis, sweep speed,
// cycles, step, electrodes, frequency axis, base frequency, damping) and
// copies the parameters into the current method's slot in memory. Every
// refused field says the dialog's message and keeps its value; false when any was
// refused. A refused current axis, which the dialog passes over in
// silence, is reported as well: a command line must not run with a range
// other than the one asked for.
bool ApplyParameterTexts(Workbench& wb, Station& station, Notices& notices, const ParameterTexts& texts);

}  // namespace kavro
