// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CrystalSettings.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "data/JsonSettings.h"
#include "data/QuantityParser.h"

namespace kavro {

namespace {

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
  nlohmann::json doc;
  if (!ParseSettingsObject(text, name, "crystal settings", doc, error)) return false;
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
    } else if (key == "showMass" || key == "massUpward") {
      if (!value.is_boolean()) {
        error = name + ": \"" + key + "\" must be true or false";
        return false;
      }
      (key == "showMass" ? s.showMass : s.massUpward) = value.get<bool>();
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
  std::string text;
  if (const LoadResult read = ReadSettingsText(path, "crystal settings", text, error, naming);
      read != LoadResult::Loaded)
    return read;
  return ParseCrystalSettings(text, path, out, error) ? LoadResult::Loaded : LoadResult::Refused;
}

std::string CrystalSettingsText(const CrystalSettings& s) {
  std::string text = "{\n  \"f0\": " + ShortestText(s.f0) + ",\n  \"area\": " + ShortestText(s.area);
  if (s.sensitivity) text += ",\n  \"sensitivity\": " + ShortestText(*s.sensitivity);
  text += std::string(",\n  \"showMass\": ") + (s.showMass ? "true" : "false") +
          ",\n  \"massUpward\": " + (s.massUpward ? "true" : "false") + "\n}\n";
  return text;
}

std::string CrystalSettingsPath(const std::string& directory, const std::string& configured) {
  return configured.empty() ? JoinPath(directory, kCrystalSettingsName) : configured;
}

Naming CrystalSettingsNaming(const std::string& configured) {
  return configured.empty() ? Naming::Own : Naming::User;
}

}  // namespace kavro
