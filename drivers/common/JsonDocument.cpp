// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonDocument.h"

#include <cstddef>
#include <exception>
#include <iterator>
#include <vector>

namespace kavro::driver {
namespace {

// Nesting deeper than this is refused rather than read.
constexpr int kMaxDepth = 32;

// Reads the text a character at a time for the JSON parser and counts the
// characters it has taken, so that a fault is placed by line and column.
class CountingReader {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  CountingReader(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  CountingReader& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  CountingReader operator++(int) {
    CountingReader before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingReader& o) const { return at_ == o.at_; }
  bool operator!=(const CountingReader& o) const { return at_ != o.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

// "line L, column C" of the character at `index` (both counted from 1).
std::string Place(const std::string& text, std::size_t index) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A fault the reader itself finds in a document the library accepts.
struct DocumentFault {
  std::string what;
};

// The library's message without its own prefix and place (we give the place).
std::string LibraryMessage(const char* what) {
  std::string m = what;
  if (m.compare(0, 1, "[") == 0 && m.find("] ") != std::string::npos) m.erase(0, m.find("] ") + 2);
  if (m.compare(0, 14, "parse error at") == 0 && m.find(": ") != std::string::npos) m.erase(0, m.find(": ") + 2);
  return m;
}

}  // namespace

bool ParseJsonDocument(const std::string& text, Json& doc, std::string& error) {
  std::size_t taken = 0;
  std::vector<std::vector<std::string>> keys;  // of each object being read
  // The dotted key of the value being read, for a fault the library finds
  // in the value itself (a number beyond a double's range).
  std::vector<std::string> path;
  const auto check = [&keys, &path](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth >= kMaxDepth) throw DocumentFault{"nesting too deep"};
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        path.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        keys.pop_back();
        path.pop_back();
        break;
      case Json::parse_event_t::array_end: path.pop_back(); break;
      case Json::parse_event_t::key: {
        const std::string& key = parsed.get_ref<const std::string&>();
        for (const std::string& k : keys.back())
          if (k == key) throw DocumentFault{"key \"" + key + "\" given twice"};
        keys.back().push_back(key);
        path.back() = key;
        break;
      }
      default: break;
    }
    return true;
  };
  const auto dotted = [&path] {
    std::string key;
    for (const std::string& k : path)
      if (!k.empty()) key += (key.empty() ? "" : ".") + k;
    return key;
  };
  std::string what;
  try {
    Json read = Json::parse(CountingReader(text.data(), &taken),
                            CountingReader(text.data() + text.size(), &taken), check);
    doc = std::move(read);
    return true;
  } catch (const DocumentFault& f) {
    what = f.what;
  } catch (const Json::parse_error& e) {
    what = LibraryMessage(e.what());
  } catch (const Json::exception& e) {
    what = dotted().empty() ? LibraryMessage(e.what()) : "\"" + dotted() + "\": " + LibraryMessage(e.what());
  } catch (const std::exception& e) {
    what = e.what();
  }
  // The place of the last character taken, the one that showed the fault.
  error = Place(text, taken > 0 ? taken - 1 : 0) + ": " + what;
  return false;
}

}  // namespace kavro::driver
