// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/CrystalSettings.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "data/JsonSettings.h"
#include "data/QuantityParser.h"

namespace kavro {

namespace {

// Turns the crystal's JSON text into checked settings and back. Parsing fills a local copy key by
// key and stops at the first bad one with an error, so the caller's settings change only once the
// whole text has passed; a key that is missing keeps its default. Loading puts the file read in
// front of this, and both the path and its naming depend on whether a configured path was given.
bool ReadNumber(const nlohmann::json& value, const std::string& name, const char* key, double low,
                double high, const char* unit, double& out, std::string& error) {
  if (value.is_number()) {
    const double v = value.get<double>();
    // Both limits are allowed: an f0 of exactly 1000 passes, 999 is refused.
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

// Tests control characters first, then length, then outer blanks, and gives only the first fault
// found.
std::string ReferenceElectrodeFault(const std::string& name) {
  // The text is UTF-8 (the JSON reader and the dialog's text give no
  // other): a code point is a byte that does not continue a sequence; the
  // C1 controls U+0080..U+009F are C2 80..C2 9F.
  std::size_t codePoints = 0;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    // 0 stands in after the last byte, so a final C2 neither reads past the end nor matches the C1
    // range.
    const unsigned char next = k + 1 < name.size() ? static_cast<unsigned char>(name[k + 1]) : 0;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F))
      return "must not hold a control character";
    // Continuation bytes have the form 10xxxxxx, so a two-byte character such as C3 A9 counts
    // once, at its C3.
    if ((c & 0xC0) != 0x80) ++codePoints;
  }
  if (codePoints > kReferenceElectrodeMaxLength)
    return "must be at most " + std::to_string(kReferenceElectrodeMaxLength) + " characters";
  if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
    return "must not begin or end with a blank";
  return {};
}

std::string VersusReference(const CrystalSettings& settings) {
  return settings.referenceElectrode.empty() ? std::string() : " vs " + settings.referenceElectrode;
}

double SauerbreySensitivity(double f0) {
  // At 5 MHz: 2 * (5e6)^2 = 5e13, divided by sqrt(2648 * 2.947e10), about 8.83e6, gives 5.66e6.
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
      // null leaves the optional empty, just as leaving out the key does; the other keys refuse
      // null.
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
    } else if (key == "referenceElectrode") {
      const std::string fault =
          value.is_string() ? ReferenceElectrodeFault(value.get<std::string>()) : "must be a text";
      if (!fault.empty()) {
        error = name + ": \"referenceElectrode\" " + fault;
        return false;
      }
      // A value that is no text has already returned with a fault, so this conversion cannot meet
      // a wrong type.
      s.referenceElectrode = value.get<std::string>();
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
  // Written only when set: storing the computed value would pin it, and Sensitivity() would no
  // longer follow a later change of f0.
  if (s.sensitivity) text += ",\n  \"sensitivity\": " + ShortestText(*s.sensitivity);
  text += std::string(",\n  \"showMass\": ") + (s.showMass ? "true" : "false") +
          ",\n  \"massUpward\": " + (s.massUpward ? "true" : "false");
  // dump() adds the quotes and escapes, so a name holding a quote or a backslash reads back
  // unchanged; it throws on text that is not valid UTF-8.
  if (!s.referenceElectrode.empty())
    text += ",\n  \"referenceElectrode\": " + nlohmann::json(s.referenceElectrode).dump();
  text += "\n}\n";
  return text;
}

std::string CrystalSettingsPath(const std::string& directory, const std::string& configured) {
  return configured.empty() ? JoinPath(directory, kCrystalSettingsName) : configured;
}

Naming CrystalSettingsNaming(const std::string& configured) {
  return configured.empty() ? Naming::Own : Naming::User;
}

}  // namespace kavro
