// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A zero-terminated 8-bit text in a field of fixed size, as stored in the
// settings and measurement files. The bytes after the terminator are kept
// as they were, so a record read and written back is byte-identical.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kavro {

template <std::size_t N>
struct FixedText {
  static constexpr std::size_t kSize = N;
  static constexpr std::size_t kMaxLength = N - 1;
  std::array<char, N> bytes{};

  FixedText() = default;
  FixedText(std::string_view s) { set(s); }  // NOLINT: texts read naturally

  // The text up to the terminator (or the whole field if there is none).
  std::string str() const {
    auto end = std::find(bytes.begin(), bytes.end(), '\0');
    return std::string(bytes.begin(), end);
  }
  // Writes at most N-1 characters and a terminator; later bytes stay.
  void set(std::string_view s) {
    std::size_t n = std::min(s.size(), kMaxLength);
    std::memcpy(bytes.data(), s.data(), n);
    bytes[n] = '\0';
  }
  bool terminated() const {
    return std::find(bytes.begin(), bytes.end(), '\0') != bytes.end();
  }
  void read(const uint8_t* p) { std::memcpy(bytes.data(), p, N); }
  void write(uint8_t* p) const { std::memcpy(p, bytes.data(), N); }
  bool operator==(const FixedText&) const = default;
};

using ParamText = FixedText<21>;

}  // namespace kavro
