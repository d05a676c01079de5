// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SettingsFile.h"

#include <vector>

namespace kavro {

// Moves one settings record between memory and the settings file of a directory, both ways under
// Naming::Own. Loading decodes into a local record and assigns it to the caller's only after the
// last check, so a refusal leaves the caller's values alone. Writing hands the encoded bytes to
// WriteFileSafely. A failure either way wraps the reason in a sentence that names the path.
std::string SettingsPath(const std::string& directory) { return JoinPath(directory, kSettingsFileName); }

LoadResult LoadSettingsFile(const std::string& directory, SettingsRecord& record, std::string& error) {
  const std::string path = SettingsPath(directory);
  auto refuse = [&](const std::string& reason) {
    error = "The settings file " + path + " was not loaded: " + reason +
            ". The default settings are used.";
    return LoadResult::Refused;
  };
  std::vector<uint8_t> bytes;
  std::string reason;
  // The first record only: bytes after it (a copy padded to whole blocks)
  // are not read, and "&Config write" writes the record alone.
  switch (ReadFileStart(path, SettingsRecord::kSize, bytes, reason, Naming::Own)) {
    case ReadStatus::Absent: return LoadResult::Absent;
    case ReadStatus::Failed: return refuse(reason);
    case ReadStatus::Ok: break;
  }
  // The read is capped at kSize, so only a file that is too short ends up here. Decode gets a bare
  // pointer and no length, so the size has to be settled before it.
  if (bytes.size() != SettingsRecord::kSize)
    return refuse("it is " + std::to_string(bytes.size()) + " bytes long, not " +
                  std::to_string(SettingsRecord::kSize));
  SettingsRecord read = SettingsRecord::Decode(bytes.data());
  // The field is an index, so the message adds one: an index of 10 is reported as 11 methods.
  if (read.lastMethodIndex >= SettingsRecord::kMaxMethods)
    return refuse("it names " + std::to_string(read.lastMethodIndex + 1) + " methods, at most 10 are possible");
  if (read.currentMethod > read.lastMethodIndex) return refuse("its current method does not exist");
  if (!read.WithinLimits()) return refuse("a text in it has no terminator");
  record = read;
  return LoadResult::Loaded;
}

bool WriteSettingsFile(const std::string& directory, const SettingsRecord& record, std::string& error) {
  const std::string path = SettingsPath(directory);
  std::vector<uint8_t> bytes = record.Encode();
  std::string reason;
  if (WriteFileSafely(path, bytes.data(), bytes.size(), reason, Naming::Own))
    return true;
  error = "The settings file " + path + " could not be written: " + reason + ".";
  return false;
}

}  // namespace kavro
