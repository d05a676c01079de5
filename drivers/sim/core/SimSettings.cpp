// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimSettings.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <vector>

#include "JsonDocument.h"
#include "SettingsFile.h"

namespace kavro::sim {

namespace {

using driver::Json;

using Field = std::function<bool(const Json&, const std::string& key)>;

// Checks the members of one object; the first fault is reported with the
// dotted key.
class ObjectReader {
 public:
  ObjectReader(std::string prefix, std::string* error) : prefix_(std::move(prefix)), error_(error) {}

  std::string Key(const std::string& k) const { return prefix_.empty() ? k : prefix_ + "." + k; }

  bool Fail(const std::string& key, const std::string& what) {
    *error_ = "\"" + key + "\": " + what;
    return false;
  }

  bool Number(const std::string& key, const Json& v, double lo, double hi, bool loOpen,
              bool hiOpen, double* out) {
    if (!v.is_number()) return Fail(key, "a number is expected");
    double x = v.get<double>();
    bool below = loOpen ? !(x > lo) : !(x >= lo);
    bool above = hiOpen ? !(x < hi) : !(x <= hi);
    if (below || above) {
      std::ostringstream s;
      s << "value " << Shown(v) << " out of range " << (loOpen ? "(" : "[") << Shown(lo) << ", " << Shown(hi)
        << (hiOpen ? ")" : "]");
      return Fail(key, s.str());
    }
    *out = x;
    return true;
  }

  // A field holding a number within lo..hi (each end open or closed).
  Field Num(double lo, double hi, bool loOpen, bool hiOpen, double* out) {
    return [this, lo, hi, loOpen, hiOpen, out](const Json& x, const std::string& key) {
      return Number(key, x, lo, hi, loOpen, hiOpen, out);
    };
  }

  bool Integer(const std::string& key, const Json& v, double lo, double hi, double* out) {
    if (!v.is_number() || v.get<double>() != std::floor(v.get<double>()))
      return Fail(key, "a whole number is expected");
    // A whole number the JSON text gives exactly but a double cannot hold
    // (2^53 + 1) is refused, not rounded to its neighbour at the end.
    const bool beyond = (v.is_number_unsigned() && hi >= 0 && v.get<uint64_t>() > uint64_t(hi)) ||
                        (v.is_number_integer() && !v.is_number_unsigned() && lo <= 0 &&
                         v.get<int64_t>() < int64_t(lo));
    if (beyond) return Fail(key, "value " + Shown(v) + " out of range [" + Shown(lo) + ", " + Shown(hi) + "]");
    return Number(key, v, lo, hi, false, false, out);
  }

  // A whole number in whole digits (9007199254740992), anything else with
  // the digits that tell it apart.
  static std::string Shown(const Json& v) {
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    return Shown(v.get<double>());
  }
  static std::string Shown(double x) {
    std::ostringstream s;
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e17)
      s << std::fixed << std::setprecision(0) << x;
    else
      s << std::setprecision(15) << x;
    return s.str();
  }

 private:
  std::string prefix_;
  std::string* error_;
};

bool ReadObject(const Json& v, const std::string& prefix,
                const std::vector<std::pair<const char*, Field>>& fields, std::string* error) {
  ObjectReader r(prefix, error);
  if (!v.is_object())
    return r.Fail(prefix.empty() ? "(top level)" : prefix, "an object is expected");
  for (const auto& [name, value] : v.items()) {
    const Field* f = nullptr;
    for (const auto& candidate : fields)
      if (name == candidate.first) f = &candidate.second;
    if (!f) {
      *error = "unknown key \"" + r.Key(name) + "\"";
      return false;
    }
    if (!(*f)(value, r.Key(name))) return false;
  }
  return true;
}

bool ReadCouple(const Json& v, CoupleSettings* c, std::string* error) {
  ObjectReader r("", error);
  return ReadObject(
      v, "cell.couple",
      {{"E0", r.Num(-5, 5, false, false, &c->E0)},
       {"n",
        [&](const Json& x, const std::string& key) {
          double n = 0;
          if (!r.Integer(key, x, 1, 4, &n)) return false;
          c->n = int(n);
          return true;
        }},
       {"k0", r.Num(0, 10, true, false, &c->k0)},
       {"alpha", r.Num(0, 1, true, true, &c->alpha)},
       {"D", r.Num(0, 1e-6, true, false, &c->D)},
       {"concentration", r.Num(0, 1e4, false, false, &c->concentration)},
       {"molarMass", r.Num(0, 1, true, false, &c->molarMass)}},
      error);
}

bool ReadCell(const Json& v, CellSettings* c, std::string* error) {
  ObjectReader r("", error);
  return ReadObject(
      v, "cell",
      {{"model",
        [&](const Json& x, const std::string& key) {
          if (!x.is_string()) return r.Fail(key, "a text is expected");
          const std::string& text = x.get_ref<const std::string&>();
          static const std::pair<const char*, CellModel> kModels[] = {
              {"redox", CellModel::Redox},
              {"deposition", CellModel::Deposition},
              {"resistor", CellModel::Resistor},
              {"open", CellModel::Open}};
          for (const auto& [name, model] : kModels)
            if (text == name) {
              c->model = model;
              return true;
            }
          return r.Fail(key, "\"" + text +
                                 "\" is not one of \"redox\", \"deposition\", \"resistor\", \"open\"");
        }},
       {"temperature", r.Num(200, 400, false, false, &c->temperature)},
       {"area", r.Num(0, 1e-2, true, false, &c->area)},
       {"Cdl", r.Num(0, 10, false, false, &c->Cdl)},
       {"Ru", r.Num(0, 1e6, false, false, &c->Ru)},
       {"resistance", r.Num(0, 1e12, true, false, &c->resistance)},
       {"couple", [&](const Json& x, const std::string&) { return ReadCouple(x, &c->couple, error); }}},
      error);
}

bool ReadQcm(const Json& v, QcmSettings* q, std::string* error) {
  ObjectReader r("", error);
  return ReadObject(v, "qcm",
                    {{"f0", r.Num(1e5, 1e8, false, false, &q->f0)},
                     {"reference", r.Num(1e5, 1e8, false, false, &q->reference)},
                     {"noise", r.Num(0, 1e3, false, false, &q->noise)},
                     {"drift", r.Num(-1e3, 1e3, false, false, &q->drift)}},
                    error);
}

}  // namespace

bool ParseSimSettings(const std::string& json, SimSettings* out, std::string* error) {
  std::string e;
  Json doc;
  if (!driver::ParseJsonDocument(json, doc, e)) {
    *error = e;
    return false;
  }
  SimSettings s;
  ObjectReader r("", &e);
  bool ok = ReadObject(
      doc, "",
      {{"clock",
        [&](const Json& x, const std::string& key) {
          if (x != "real" && x != "virtual") return r.Fail(key, "\"real\" or \"virtual\" is expected");
          s.virtualClock = x == "virtual";
          return true;
        }},
       {"seed",
        [&](const Json& x, const std::string& key) {
          double seed = 0;
          if (!r.Integer(key, x, 0, 9007199254740992.0, &seed)) return false;
          s.seed = uint64_t(seed);
          return true;
        }},
       {"electrodes",
        [&](const Json& x, const std::string& key) {
          if (!x.is_array()) return r.Fail(key, "a list of 2, 3 or 4 is expected");
          unsigned mask = 0;
          for (const Json& item : x) {
            double n = 0;
            if (!r.Integer(key, item, 2, 4, &n)) return false;
            mask |= 1u << int(n);
          }
          s.electrodes = mask;
          return true;
        }},
       {"notReady",
        [&](const Json& x, const std::string& key) {
          if (!x.is_array()) return r.Fail(key, "a list of module names is expected");
          unsigned mask = 0;
          for (const Json& item : x) {
            int found = -1;
            for (int m = 0; m < kModuleCount; ++m)
              if (item == ModuleName(ModuleId(m))) found = m;
            if (found < 0)
              return r.Fail(key, "module names are \"SAMPL\", \"VOUT\", \"POSTA\", \"CLOKK\", \"HERZA\"");
            mask |= 1u << found;
          }
          s.notReady = mask;
          return true;
        }},
       {"rangeErrors",
        [&](const Json& x, const std::string& key) {
          if (!x.is_boolean()) return r.Fail(key, "true or false is expected");
          s.rangeErrors = x.get<bool>();
          return true;
        }},
       {"cell", [&](const Json& x, const std::string&) { return ReadCell(x, &s.cell, &e); }},
       {"qcm", [&](const Json& x, const std::string&) { return ReadQcm(x, &s.qcm, &e); }},
       {"noise",
        [&](const Json& x, const std::string&) {
          ObjectReader nr("", &e);
          return ReadObject(x, "noise",
                            {{"current",
                              [&](const Json& y, const std::string& key) {
                                return nr.Number(key, y, 0, 1, false, false, &s.currentNoise);
                              }}},
                            &e);
        }}},
      &e);
  if (!ok) {
    *error = e;
    return false;
  }
  *out = s;
  return true;
}

bool LoadSimSettings(const std::string& path, SimSettings* out, std::string* error) {
  return driver::LoadSettingsFile(path, ParseSimSettings, out, error);
}

}  // namespace kavro::sim
