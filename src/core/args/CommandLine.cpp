// SPDX-License-Identifier: GPL-3.0-or-later
#include "args/CommandLine.h"

#include <cstddef>
#include <utility>

namespace kavro {

namespace {

// An option's name without its leading dashes: "-o", "--o", "-out" and
// "--out" all name the option whose bare name it is.
std::string Bare(const std::string& name) {
  const std::size_t first = name.find_first_not_of('-');
  return first == std::string::npos ? std::string() : name.substr(first);
}

bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// What went wrong with the words, as the reading found it.
struct Refusal {
  enum Kind { kNone, kUnknown, kNeedsValue, kTakesNoValue, kTwice } kind = kNone;
  std::string option;  // as typed, or as listed for kTwice (one option under both spellings)
  std::string Text() const {
    switch (kind) {
      case kUnknown: return "unknown option " + option;
      case kNeedsValue: return option + " needs a value";
      case kTakesNoValue: return option + " takes no value";
      case kTwice: return option + " given twice";
      case kNone: break;
    }
    return {};
  }
};

bool Parse(const std::vector<std::string>& args, const std::vector<KnownOption>& known, bool leading,
           ParsedArguments& out, std::string& error) {
  ParsedArguments parsed;
  // An unknown option is said before any other refusal, the first of each
  // kind in the order of the words.
  Refusal unknown, other;
  auto refuse = [&other](Refusal::Kind kind, const std::string& option) {
    if (other.kind == Refusal::kNone) other = {kind, option};
  };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& word = args[k];
    if (word == "--") {
      parsed.files.insert(parsed.files.end(), args.begin() + std::ptrdiff_t(k) + 1, args.end());
      break;
    }
    if (!IsOptionWord(word)) {
      if (leading) {
        parsed.files.insert(parsed.files.end(), args.begin() + std::ptrdiff_t(k), args.end());
        break;
      }
      parsed.files.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string typed = word.substr(0, equals);
    const KnownOption* match = nullptr;
    for (const KnownOption& s : known)
      if (Bare(s.name) == Bare(typed)) match = &s;
    if (!match) {
      if (unknown.kind == Refusal::kNone) unknown = {Refusal::kUnknown, typed};
      continue;
    }
    if (!match->takesValue) {
      if (equals != std::string::npos)
        refuse(Refusal::kTakesNoValue, typed);
      else
        parsed.flags.push_back(match->name);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (k + 1 < args.size()) {
      value = args[++k];  // whatever it looks like
    } else {
      refuse(Refusal::kNeedsValue, typed);
      continue;
    }
    if (!parsed.values.emplace(match->name, value).second) refuse(Refusal::kTwice, match->name);
  }
  const Refusal& refusal = unknown.kind != Refusal::kNone ? unknown : other;
  if (refusal.kind != Refusal::kNone) {
    error = refusal.Text();
    return false;
  }
  out = std::move(parsed);
  return true;
}

}  // namespace

bool ParsedArguments::Flag(const std::string& name) const {
  for (const std::string& f : flags)
    if (f == name) return true;
  return false;
}

std::string ParsedArguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                    ParsedArguments& out, std::string& error) {
  return Parse(args, known, false, out, error);
}

bool ParseLeadingOptions(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                         ParsedArguments& out, std::string& error) {
  return Parse(args, known, true, out, error);
}

std::vector<KnownOption> StationOptions() {
  return {{"--station", true}, {"--station-config", true}, {"--crystal-config", true}};
}

}  // namespace kavro
