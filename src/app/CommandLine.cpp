// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

namespace kavro {

namespace {

// Turns argument words into ParsedArguments with the help of QCommandLineParser. Both public
// parsers go through Parse, which registers the specs without their dashes, lets Qt split the
// words and then maps Qt's names back to the spelling in the specs. What Qt refuses is reworded by
// Refusal. The result is built aside and moved to `out` last, so a refusal leaves `out` alone.
QString Bare(const std::string& name) {
  return QString::fromStdString(name.substr(name.find_first_not_of('-')));
}

// The option as the user typed it ("--speed" of "--speed=1"): Qt names an
// unknown option without its dashes.
std::string Typed(const std::vector<std::string>& args, const QString& bare) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    const std::string name = arg.substr(0, arg.find('='));
    if (name.size() > 1 && name[0] == '-' && Bare(name) == bare) return name;
  }
  return "-" + bare.toStdString();
}

// Qt's refusal in the program's words: "Missing value after '--out'." is
// "--out needs a value", "Unexpected value after '--help'." "--help takes
// no value".
std::string Refusal(const QCommandLineParser& parser, const std::vector<std::string>& args) {
  if (!parser.unknownOptionNames().isEmpty())
    return "unknown option " + Typed(args, parser.unknownOptionNames().front());
  const QString text = parser.errorText();
  const qsizetype open = text.indexOf('\''), close = text.lastIndexOf('\'');
  // The option is what stands between the first and the last quote: in "Missing value after
  // '--out'." they are at 20 and 26, so mid(21, 5) gives "--out".
  const std::string option = open >= 0 && close > open ? text.mid(open + 1, close - open - 1).toStdString() : "";
  if (text.startsWith(QLatin1String("Missing value"))) return option + " needs a value";
  if (text.startsWith(QLatin1String("Unexpected value"))) return option + " takes no value";
  // A text with neither beginning, whatever its cause, is passed on unchanged.
  return text.toStdString();
}

bool Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, bool leading,
           ParsedArguments& out, std::string& error) {
  QCommandLineParser parser;
  // "-o" is a name of its own, as "--out" is; no bundled letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // Keeps a subcommand's own options out of this pass: in "--station x run --out f" the files
  // become "run", "--out" and "f".
  if (leading) parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  for (const OptionSpec& s : specs) {
    QCommandLineOption option(Bare(s.name));
    // A value name is what makes Qt expect a value; without one the option is a plain flag.
    if (s.takesValue) option.setValueName(QStringLiteral("VALUE"));
    parser.addOption(option);
  }
  // Qt takes the first word for the program's name and skips it, so a word must stand there or the
  // first argument would be lost.
  QStringList words{QStringLiteral("kavro")};
  for (const std::string& arg : args) words << QString::fromStdString(arg);
  if (!parser.parse(words)) {
    error = Refusal(parser, args);
    return false;
  }
  ParsedArguments parsed;
  for (const QString& name : parser.optionNames()) {
    const OptionSpec* option = nullptr;
    for (const OptionSpec& s : specs)
      if (Bare(s.name) == name) option = &s;
    if (!option) continue;
    if (!option->takesValue) {
      parsed.flags.push_back(option->name);
      continue;
    }
    if (parsed.values.count(option->name)) continue;
    const QStringList values = parser.values(name);
    // Qt collects the values of every occurrence, so "--out a --out b" gives two here and is
    // refused rather than one silently winning.
    if (values.size() > 1) {
      error = option->name + " given twice";
      return false;
    }
    parsed.values.emplace(option->name, values.front().toStdString());
  }
  for (const QString& file : parser.positionalArguments()) parsed.files.push_back(file.toStdString());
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
  // The fallback is for an option that was not given; one given with an empty value returns the
  // empty string.
  return it == values.end() ? fallback : it->second;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                    ParsedArguments& out, std::string& error) {
  return Parse(args, specs, false, out, error);
}

bool ParseLeadingOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                         ParsedArguments& out, std::string& error) {
  return Parse(args, specs, true, out, error);
}

std::vector<OptionSpec> StationOptions() {
  return {{"--station", true}, {"--station-config", true}, {"--crystal-config", true}};
}

}  // namespace kavro
