#pragma once
// A small strict JSON reader for the station settings file: the whole of
// RFC 8259 except that numbers must fit a double and texts are kept as
// UTF-8 bytes. Anything malformed is refused with the line and column.

#include <string>
#include <vector>

namespace kavro::sim {

struct JsonValue {
  enum class Kind { Null, Boolean, Number, Text, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  // Keys in the order of the file, for messages that name the first fault.
  std::vector<std::pair<std::string, JsonValue>> members;

  // Declared so that clang instantiates the members' special functions
  // only once JsonValue is complete (the pair above needs it).
  JsonValue() = default;
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue& operator=(JsonValue&&) = default;
};

// Parses `source` into `out`. On failure returns false, leaves `out`
// untouched and writes "line L, column C: what" into `error`.
bool ParseJson(const std::string& source, JsonValue* out, std::string* error);

}  // namespace kavro::sim
