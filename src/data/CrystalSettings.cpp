// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CrystalSettings.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "data/QuantityParser.h"

namespace kavro {

namespace {

// Far above any settings file of a few keys.
constexpr std::size_t kCrystalFileLimit = 64 * 1024;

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

bool ReadNumber(const nlohmann::json& value, const std::string& name, const char* key, double low,
                double high, const char* unit, double& out, std::string& error) {
  if (value.is_number()) {
    const double v = value.get<double>();
    if (std::isfinite(v) && v >= low && v <= high) {
      out = v;
      return true;
    }
  }
  error = name + ": \"" + key + "\" must be a number from " + ShortestText(low) + " to " +
          ShortestText(high) + " " + unit;
  return false;
}

}  // namespace

double SauerbreySensitivity(double f0) {
  return 2.0 * f0 * f0 / std::sqrt(kQuartzDensity * kQuartzShearModulus);
}

bool ParseCrystalSettings(const std::string& text, const std::string& name, CrystalSettings& out,
                          std::string& error) {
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
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text, track);
  } catch (const nlohmann::json::parse_error& e) {
    error = name + ": " + Where(text, e.byte > 0 ? e.byte - 1 : 0) +
            ": not a JSON text of the crystal settings";
    return false;
  } catch (const nlohmann::json::exception& e) {
    // Every other fault of the library (a number out of a double's range)
    // is a refusal of the file too, never an end of the program.
    std::string what = e.what();
    if (what.compare(0, 1, "[") == 0 && what.find("] ") != std::string::npos) what.erase(0, what.find("] ") + 2);
    error = name + ": " + (key.empty() ? std::string() : "\"" + key + "\": ") + what;
    return false;
  }
  if (!doc.is_object()) {
    error = name + ": the crystal settings must be one JSON object";
    return false;
  }
  if (!repeated.empty()) {
    error = name + ": \"" + repeated + "\" is given twice";
    return false;
  }
  CrystalSettings s;
  for (const auto& [key, value] : doc.items()) {
    if (key == "f0") {
      if (!ReadNumber(value, name, "f0", kCrystalF0Min, kCrystalF0Max, "Hz", s.f0, error))
        return false;
    } else if (key == "area") {
      if (!ReadNumber(value, name, "area", kCrystalAreaMin, kCrystalAreaMax, "m^2", s.area, error))
        return false;
    } else if (key == "sensitivity") {
      if (value.is_null()) continue;  // computed from f0
      double v = 0;
      if (!ReadNumber(value, name, "sensitivity", kCrystalSensitivityMin, kCrystalSensitivityMax,
                      "Hz m^2/kg", v, error))
        return false;
      s.sensitivity = v;
    } else if (key == "showMass") {
      if (!value.is_boolean()) {
        error = name + ": \"showMass\" must be true or false";
        return false;
      }
      s.showMass = value.get<bool>();
    } else {
      error = name + ": unknown key \"" + key + "\"";
      return false;
    }
  }
  out = s;
  return true;
}

LoadResult LoadCrystalSettings(const std::string& path, CrystalSettings& out, std::string& error,
                               Naming naming) {
  std::vector<uint8_t> bytes;
  std::string reason;
  switch (ReadFileStart(path, kCrystalFileLimit + 1, bytes, reason, naming)) {
    case ReadStatus::Absent: return LoadResult::Absent;
    case ReadStatus::Failed: error = path + ": " + reason; return LoadResult::Refused;
    case ReadStatus::Ok: break;
  }
  if (bytes.size() > kCrystalFileLimit) {
    error = path + ": too large for the crystal settings";
    return LoadResult::Refused;
  }
  const std::string text(bytes.begin(), bytes.end());
  return ParseCrystalSettings(text, path, out, error) ? LoadResult::Loaded : LoadResult::Refused;
}

std::string CrystalSettingsText(const CrystalSettings& s) {
  std::string text = "{\n  \"f0\": " + ShortestText(s.f0) + ",\n  \"area\": " + ShortestText(s.area);
  if (s.sensitivity) text += ",\n  \"sensitivity\": " + ShortestText(*s.sensitivity);
  text += std::string(",\n  \"showMass\": ") + (s.showMass ? "true" : "false") + "\n}\n";
  return text;
}

std::string CrystalSettingsPath(const std::string& directory, const std::string& configured) {
  return configured.empty() ? JoinPath(directory, kCrystalSettingsName) : configured;
}

Naming CrystalSettingsNaming(const std::string& configured) {
  return configured.empty() ? Naming::Own : Naming::User;
}

}  // namespace kavro
