// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/JsonSettings.h"

#include <set>
#include <vector>

namespace kavro {

namespace {

// Line and column (both from 1) of the byte at `offset` of `text`.
std::string Where(const std::string& text, std::size_t offset) {
  int line = 1, column = 1;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool ParseSettingsObject(const std::string& text, const std::string& name, const char* what,
                         nlohmann::json& doc, std::string& error) {
  // Keys of the top-level object as the parser meets them, so that a key
  // given twice is refused rather than silently taking its last value.
  std::set<std::string> seen;
  std::string repeated;
  // The key whose value is being read: a number too large for a double
  // (1e400) fails inside the library after its key was met.
  std::string key;
  const nlohmann::json::parser_callback_t track = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && parsed.is_string()) {
      key = parsed.get<std::string>();
      if (depth == 1 && !seen.insert(key).second && repeated.empty()) repeated = key;
    }
    return true;
  };
  try {
    doc = nlohmann::json::parse(text, track);
  } catch (const nlohmann::json::parse_error& e) {
    error = name + ": " + Where(text, e.byte > 0 ? e.byte - 1 : 0) + ": not a JSON text of the " +
            what;
    return false;
  } catch (const nlohmann::json::exception& e) {
    // Every other fault of the library (a number out of a double's range)
    // is a refusal of the file too, never an end of the program.
    std::string message = e.what();
    if (message.compare(0, 1, "[") == 0 && message.find("] ") != std::string::npos)
      message.erase(0, message.find("] ") + 2);
    error = name + ": " + (key.empty() ? std::string() : "\"" + key + "\": ") + message;
    return false;
  }
  if (!doc.is_object()) {
    error = name + ": the " + what + " must be one JSON object";
    return false;
  }
  if (!repeated.empty()) {
    error = name + ": \"" + repeated + "\" is given twice";
    return false;
  }
  return true;
}

LoadResult ReadSettingsText(const std::string& path, const char* what, std::string& text,
                            std::string& error, Naming naming) {
  std::vector<uint8_t> bytes;
  std::string reason;
  switch (ReadFileStart(path, kJsonSettingsLimit + 1, bytes, reason, naming)) {
    case ReadStatus::Absent: return LoadResult::Absent;
    case ReadStatus::Failed: error = path + ": " + reason; return LoadResult::Refused;
    case ReadStatus::Ok: break;
  }
  if (bytes.size() > kJsonSettingsLimit) {
    error = path + ": too large for the " + what;
    return LoadResult::Refused;
  }
  text.assign(bytes.begin(), bytes.end());
  return LoadResult::Loaded;
}

}  // namespace kavro
