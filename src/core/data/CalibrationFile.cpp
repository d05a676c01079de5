// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CalibrationFile.h"

#include <array>
#include <vector>

namespace kavro {

// Moves the calibration record between a directory's file and memory. Loading starts from neutral
// constants and replaces them only after a full record has been read, so the caller has usable
// tables whatever the result; storing encodes into a buffer of exactly one record before handing
// it to the file writer. Both wrap the reason they get from the file layer in a message that names
// the path.
std::string CalibrationPath(const std::string& directory) { return JoinPath(directory, kCalibrationFileName); }

LoadResult LoadCalibrationFile(const std::string& directory, CalibrationTables& tables, std::string& error) {
  const std::string path = CalibrationPath(directory);
  tables = CalibrationTables::Neutral();
  std::vector<uint8_t> bytes;
  std::string reason;
  // A longer file is read for its first record only.
  switch (ReadFileStart(path, CalibrationTables::kSize, bytes, reason, Naming::Own)) {
    // A missing file is no error: `error` is not set here, and the neutral tables from above
    // stand.
    case ReadStatus::Absent: return LoadResult::Absent;
    case ReadStatus::Failed: break;
    case ReadStatus::Ok:
      if (bytes.size() == CalibrationTables::kSize) {
        tables = CalibrationTables::Decode(bytes.data());
        return LoadResult::Loaded;
      }
      reason = "it is " + std::to_string(bytes.size()) + " bytes long, not " +
               std::to_string(CalibrationTables::kSize);
      break;
  }
  error = "The calibration file " + path + " was not loaded: " + reason +
          ". Neutral calibration constants are used.";
  return LoadResult::Refused;
}

bool StoreCalibrationFile(const std::string& directory, const CalibrationTables& tables, std::string& error) {
  const std::string path = CalibrationPath(directory);
  std::array<uint8_t, CalibrationTables::kSize> bytes{};
  tables.Encode(bytes.data());
  std::string reason;
  if (WriteFileSafely(path, bytes.data(), bytes.size(), reason, Naming::Own))
    return true;
  error = "The calibration file " + path + " could not be written: " + reason + ".";
  return false;
}

}  // namespace kavro
