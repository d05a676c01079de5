// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ProgramFiles.h"

#include "data/CalibrationFile.h"
#include "data/CrystalSettings.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "data/ViewSettings.h"

namespace kavro {

// Knows where the program keeps its own files, refuses outputs that would land on them, and
// recognises a measurement by its first bytes. ProtectedOutputReason asks ProgramFiles for a new
// list at each call, so it follows the folders, the bound station and the crystal file as they are
// then. HoldsMeasurement stands apart and looks at content, not at names or paths.
std::vector<ProgramFile> ProgramFiles(const Workbench& wb, Station& bound) {
  std::string station = bound.services.SettingsFile();
  // A station with no settings file in force still gets its default path protected.
  if (station.empty()) station = JoinPath(wb.folders.config, bound.services.SettingsName());
  return {
      {"the run journal", JournalPath(wb.folders.data)},
      {"the methods and settings file", SettingsPath(wb.folders.config)},
      {"the calibration file", CalibrationPath(wb.folders.data)},
      {"the station's settings file", station},
      {"the crystal settings file", CrystalSettingsPath(wb.folders.config, wb.crystalSettingsFile)},
      {"the graph's view settings file", JoinPath(wb.folders.config, kViewSettingsName)},
  };
}

std::string ProtectedOutputReason(const Workbench& wb, Station& station, const std::string& output,
                                  const std::vector<std::string>& inputs) {
  // Inputs come first, so a file that is both an input and the program's own is reported as the
  // input.
  for (const std::string& input : inputs)
    if (SameFile(output, input)) return "it is the measurement file " + input + " being read";
  for (const ProgramFile& f : ProgramFiles(wb, station))
    if (SameFile(output, f.path)) return std::string("it is ") + f.what + " " + f.path;
  return {};
}

bool HoldsMeasurement(const std::string& path) {
  // The stream's start: a collection's type, its counts, then the first
  // item, a point or (no points) the method record. A file cut short or
  // damaged further on is still a measurement of someone's.
  std::vector<uint8_t> start;
  std::string reason;
  // The size test keeps the two-byte reads below inside the buffer; an empty or very short file is
  // no measurement.
  if (ReadFileStart(path, kMeasurementHeaderSize + 2, start, reason) != ReadStatus::Ok ||
      start.size() < kMeasurementHeaderSize + 2)
    return false;
  // Low byte first: the bytes 34 12 (hex) give 0x1234.
  const auto type = [&start](std::size_t at) { return uint16_t(start[at] | start[at + 1] << 8); };
  const uint16_t first = type(kMeasurementHeaderSize);
  return type(0) == PointCollection::kStreamType &&
         (first == MeasurePoint::kStreamType || first == MethodRecord::kStreamType ||
          first == MethodRecord::kOtherStreamType);
}

}  // namespace kavro
