// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// posta.cal in a directory: the calibration tables, one 384-byte record.

#include <string>

#include "data/CalibrationTables.h"
#include "data/SafeFile.h"

namespace kavro {

inline constexpr const char* kCalibrationFileName = "posta.cal";

std::string CalibrationPath(const std::string& directory);

// Always sets `tables`: the file's first 384 bytes when Loaded, neutral
// constants otherwise. Refused (shorter than a record, unreadable): `error`
// names the file and the reason; the file is left as it is.
LoadResult LoadCalibrationFile(const std::string& directory, CalibrationTables& tables, std::string& error);

// false: `error` names the file and the reason; an earlier file is intact.
bool StoreCalibrationFile(const std::string& directory, const CalibrationTables& tables, std::string& error);

}  // namespace kavro
