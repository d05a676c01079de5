// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one reader of the command line's words, for the window's options and
// every subcommand's. Its refusals come from what it found in the words
// (an unknown name, a missing value), never from another parser's texts.

#include <map>
#include <string>
#include <vector>

namespace kavro {

struct KnownOption {
  std::string name;  // "--out", "-o"
  bool takesValue;
};

struct ParsedArguments {
  std::map<std::string, std::string> values;  // options with a value, by name
  std::vector<std::string> flags;             // options without one
  std::vector<std::string> files;             // everything else, in order
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  bool Flag(const std::string& name) const;
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
};

// "--name VALUE", "--name=VALUE", "-o VALUE", "--" ends the options; the
// word after an option with a value is its value whatever it looks like
// ("--min -200"). An option not in `known`, one given twice or without its
// value is refused with `error` saying which ("unknown option --speed",
// "--out given twice", "--out needs a value", "--help takes no value");
// `out` is then left as it was.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                    ParsedArguments& out, std::string& error);

// The same for the words before a subcommand: the first word that is no
// option or value ends the options, and it and every word after it are
// `files`, as they are.
bool ParseLeadingOptions(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                         ParsedArguments& out, std::string& error);

// The options that choose the station, its settings and the crystal's:
// the window's, and every subcommand's, before the subcommand or after it.
std::vector<KnownOption> StationOptions();

}  // namespace kavro
