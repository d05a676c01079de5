// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kavro.ini in a directory: read at start, written by "&Config write".

#include <string>

#include "data/SafeFile.h"
#include "data/SettingsRecord.h"

namespace kavro {

inline constexpr const char* kSettingsFileName = "kavro.ini";

std::string SettingsPath(const std::string& directory);

// Loaded: `record` holds the file's first 12857 bytes (any after them are
// ignored). Absent: no file, `record` untouched. Refused (shorter than a
// record, unreadable, or outside the limits the program relies on):
// `record` untouched, `error` is the message naming the file and the
// reason.
LoadResult LoadSettingsFile(const std::string& directory, SettingsRecord& record, std::string& error);

// false: `error` names the file and the reason; an earlier file is intact.
bool WriteSettingsFile(const std::string& directory, const SettingsRecord& record, std::string& error);

}  // namespace kavro
