// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the command line that need no process: argument reading and
// the progress line.

#include <gtest/gtest.h>

#include <functional>

#include "cli/Cli.h"
#include "cli/CliTerminal.h"

namespace kavro {
namespace {

const std::vector<KnownOption> kKnown{
    {"--out", true}, {"--min", true}, {"-o", true}, {"--help", false}};

TEST(CliArguments, ValuesFlagsAndFiles) {
  ParsedArguments a;
  std::string error;
  ASSERT_TRUE(ParseArguments(
      {"a.kvr", "--min", "-200", "--out=x.kvr", "-o", "--", "--help", "--", "-b.kvr"}, kKnown, a,
      error))
      << error;
  EXPECT_EQ(a.Value("--min"), "-200");  // a value that looks like an option
  EXPECT_EQ(a.Value("--out"), "x.kvr");
  EXPECT_EQ(a.Value("-o"), "--");
  EXPECT_TRUE(a.Flag("--help"));
  EXPECT_EQ(a.files, (std::vector<std::string>{"a.kvr", "-b.kvr"}));
  EXPECT_FALSE(a.Has("--absent"));
  EXPECT_EQ(a.Value("--absent", "fallback"), "fallback");
}

TEST(CliArguments, RefusalsSayWhich) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--speed", "1"}, "unknown option --speed"},
      {{"--speed=1"}, "unknown option --speed"},
      {{"--out"}, "--out needs a value"},
      {{"--out", "a", "--out", "b"}, "--out given twice"},
      {{"--help=yes"}, "--help takes no value"},
      // An unknown option is said first, else the first refusal.
      {{"--out", "a", "--bogus=1", "--out"}, "unknown option --bogus"},
      {{"--help=yes", "--out"}, "--help takes no value"},
      {{"-out=a", "--out", "b"}, "--out given twice"},
  };
  for (const Case& c : cases) {
    ParsedArguments a;
    a.files = {"untouched"};
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, kKnown, a, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(a.files, std::vector<std::string>{"untouched"});
  }
}

// Before a subcommand: the options up to the first other word, which and
// everything after it stay as they are for the subcommand to read.
TEST(CliArguments, LeadingOptionsEndAtTheFirstOtherWord) {
  ParsedArguments a;
  std::string error;
  const std::vector<KnownOption> leading{{"--station", true}, {"--help", false}, {"--out", true}};
  ASSERT_TRUE(ParseLeadingOptions({"--station=sim", "--help", "run", "--out", "x", "--", "--help"},
                                  leading, a, error))
      << error;
  EXPECT_EQ(a.Value("--station"), "sim");
  EXPECT_TRUE(a.Flag("--help"));
  EXPECT_FALSE(a.Has("--out"));
  EXPECT_EQ(a.files, (std::vector<std::string>{"run", "--out", "x", "--", "--help"}));
  EXPECT_FALSE(ParseLeadingOptions({"--station=sim", "run"}, {{"--out", true}}, a, error));
  EXPECT_EQ(error, "unknown option --station");
}

// Which command lines open the window: the station options and at most one
// measurement file; a mistyped subcommand is not taken for a file.
TEST(CliArguments, WindowInvocations) {
  struct Case {
    std::vector<const char*> args;
    bool window;
  };
  const Case cases[] = {
      {{}, true},
      {{"--station", "sim"}, true},
      {{"--station=./drivers", "--station-config", "lab.json"}, true},
      {{"run.kvr"}, true},
      {{"/data/RUN.KVR", "--station", "sim"}, true},
      {{"--station-config", "x.json", "a b.kvr"}, true},
      {{"a.kvr", "b.kvr"}, false},
      {{"missing.txt"}, false},
      {{"rnu"}, false},
      {{"run"}, false},
      {{"info", "a.kvr"}, false},
      {{"help"}, false},
      {{".kvr"}, false},
      {{"--version"}, false},
      {{"--station"}, false},
      {{"a.kvr", "--out"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("kavro")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(IsWindowInvocation(int(argv.size()), argv.data()), c.window) << shown;
  }
}

// kavro export --source: a name, or the number the display settings store,
// written without blanks; nothing else.
TEST(CliArguments, FrequencySourceByNameOrNumber) {
  const std::pair<const char*, std::optional<FrequencySource>> cases[] = {
      {"microbalance", FrequencySource::Microbalance}, {"reference", FrequencySource::Reference},
      {"difference", FrequencySource::Difference},     {"404", FrequencySource::Microbalance},
      {"405", FrequencySource::Reference},             {"406", FrequencySource::Difference},
      {"Reference", {}}, {"micro", {}}, {"403", {}}, {"407", {}}, {"405 ", {}}, {" 405", {}},
      {"65941", {}},  // 405 + 65536: no wrap to 16 bits
      {"", {}},
  };
  for (const auto& [given, source] : cases) EXPECT_EQ(FrequencySourceNamed(given), source) << '"' << given << '"';
}

TEST(CliProgress, ClockAndLine) {
  EXPECT_EQ(ClockText(0), "0:00");
  EXPECT_EQ(ClockText(59.4), "0:59");
  EXPECT_EQ(ClockText(59.6), "1:00");
  EXPECT_EQ(ClockText(3725), "1:02:05");
  EXPECT_EQ(ClockText(-3), "0:00");

  ProgressState s;
  s.step = 120;
  s.planned = 480;
  s.elapsedSeconds = 12;
  s.remainingSeconds = 36;
  s.potential = "-150.0 mV";
  s.current = "0.123 uA";
  s.frequencyChange = "0.000100 MHz";
  EXPECT_EQ(ProgressLine(s, true, 8),
            "[##------] 120/480 steps  0:12 elapsed  0:36 left  E -150.0 mV  I 0.123 uA  dF "
            "0.000100 MHz");
  // Without a base frequency the read-out is the frequency itself.
  s.frequencyIsChange = false;
  s.frequencyChange = "4.999997 MHz";
  EXPECT_EQ(ProgressLine(s, false), "120/480 steps  0:12 elapsed  0:36 left  E -150.0 mV  I 0.123 uA  f 4.999997 MHz");
  s.frequencyIsChange = true;
  s.potential = s.current = s.frequencyChange = "";
  EXPECT_EQ(ProgressLine(s, false), "120/480 steps  0:12 elapsed  0:36 left");
  s.step = 500;  // more steps than planned never overfill the bar
  EXPECT_EQ(ProgressLine(s, true, 4).substr(0, 6), "[####]");
  s.planned = 0;
  EXPECT_EQ(ProgressLine(s, true, 4).substr(0, 6), "[----]");
}

// A run's state with read-outs as long as real ones.
ProgressState LongState() {
  ProgressState s;
  s.step = 12345;
  s.planned = 16099;
  s.elapsedSeconds = 3725;
  s.remainingSeconds = 1234;
  s.potential = "-1234.5 mV";
  s.current = "-123.456 uA";
  s.frequencyChange = "-1234.567891 MHz";
  return s;
}

// The line fits the terminal, one column to spare, and loses its least
// useful parts first.
TEST(CliProgress, TheLineFitsTheTerminalWidth) {
  const ProgressState s = LongState();
  const std::string full = ProgressLine(s, true);
  struct Case {
    std::size_t columns;
    std::size_t bar;  // characters between the brackets, 0 without a bar
    std::vector<const char*> kept, dropped;
  };
  const Case cases[] = {
      {200, 24, {"steps", "1:02:05 elapsed", "20:34 left", "E -1234.5 mV", "I -123.456 uA", "dF -1234.567891 MHz"}, {}},
      {full.size() + 1, 24, {"elapsed", "dF"}, {}},
      {full.size(), 20, {"elapsed", "dF"}, {}},
      {100, 0, {"12345/16099 steps", "1:02:05 elapsed", "20:34 left", "E -1234.5 mV", "I -123.456 uA",
                "dF -1234.567891 MHz"}, {}},
      {80, 0, {"12345/16099 steps", "20:34 left", "E -1234.5 mV", "I -123.456 uA", "dF -1234.567891 MHz"},
       {"elapsed", "1:02:05"}},
      {75, 0, {"12345/16099  20:34 left", "E -1234.5 mV", "I -123.456 uA", "dF -1234.567891 MHz"}, {"steps"}},
      {60, 0, {"12345/16099", "20:34 left", "E -1234.5 mV", "I -123.456 uA"}, {"dF"}},
      {40, 0, {"12345/16099", "20:34 left", "E -1234.5 mV"}, {"I -", "dF"}},
      {26, 0, {"12345/16099", "20:34 left"}, {"E -"}},
      {12, 0, {"12345/16099"}, {"left"}},
      {6, 0, {"12345"}, {"12345/"}},
  };
  for (const Case& c : cases) {
    const std::string line = FittedProgressLine(s, c.columns);
    EXPECT_LE(line.size(), c.columns - 1) << c.columns << ": " << line;
    const std::size_t close = line.find(']');
    EXPECT_EQ(line[0] == '[' && close != std::string::npos ? close - 1 : 0, c.bar) << c.columns << ": " << line;
    for (const char* part : c.kept) EXPECT_NE(line.find(part), std::string::npos) << c.columns << ": " << line;
    for (const char* part : c.dropped) EXPECT_EQ(line.find(part), std::string::npos) << c.columns << ": " << line;
  }
  EXPECT_EQ(FittedProgressLine(s, 200), full);
  // Read-outs beyond any width (a runaway frequency) are cut at the edge.
  ProgressState runaway = s;
  runaway.frequencyChange = std::string(300, '9') + " MHz";
  EXPECT_LE(FittedProgressLine(runaway, 80).size(), 79u);
}

// What `write` puts out through a terminal of the given kind.
std::string Written(bool interactive, const std::function<void(CliTerminal&)>& write,
                    std::size_t columns = 0) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (!out) return "open_memstream failed";
  {
    CliTerminal terminal(out, interactive, columns);
    write(terminal);
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// At most one plain line a second when the output is not a terminal; the
// final state is always written.
TEST(CliProgress, PlainLinesAreThrottled) {
  const std::string text = Written(false, [](CliTerminal& terminal) {
    ProgressState s;
    s.planned = 10;
    for (int k = 0; k <= 25; ++k) {  // 2.5 s of frames at ten a second
      s.step = uint64_t(k);
      s.elapsedSeconds = k * 0.1;
      terminal.Progress(s);
    }
    terminal.Progress(s, true);
    terminal.Message("Sweep speed to fast");
  });
  EXPECT_EQ(text,
            "0/10 steps  0:00 elapsed  0:00 left\n"
            "10/10 steps  0:01 elapsed  0:00 left\n"
            "20/10 steps  0:02 elapsed  0:00 left\n"
            "25/10 steps  0:03 elapsed  0:00 left\n"
            "kavro: Sweep speed to fast\n");
}

// On a terminal the line is redrawn in place, every frame, and a message
// first ends it.
TEST(CliProgress, TerminalRedrawsInPlace) {
  const std::string text = Written(true, [](CliTerminal& terminal) {
    ProgressState s;
    s.planned = 4;
    s.step = 1;
    terminal.Progress(s);
    s.step = 2;
    s.elapsedSeconds = 0.1;
    terminal.Progress(s);
    terminal.Message("System not ready.");
    terminal.Message("again");
  });
  const std::string bar1 = "[######------------------] 1/4 steps  0:00 elapsed  0:00 left";
  const std::string bar2 = "[############------------] 2/4 steps  0:00 elapsed  0:00 left";
  EXPECT_EQ(text,
            "\r" + bar1 + "\x1b[K\r" + bar2 + "\x1b[K\nkavro: System not ready.\nkavro: again\n");
}

// Every redraw fits a narrow terminal: nothing wraps onto a new line.
TEST(CliProgress, RedrawsFitANarrowTerminal) {
  for (std::size_t columns : {80u, 40u}) {
    const std::string text = Written(true, [](CliTerminal& terminal) {
      ProgressState s = LongState();
      for (int k = 0; k < 3; ++k, ++s.step) terminal.Progress(s);
      terminal.Progress(s, true);
    }, columns);
    std::size_t frames = 0;
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1), ++frames) {
      const std::size_t end = text.find("\x1b[K", at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - at - 1, columns - 1) << text.substr(at + 1, end - at - 1);
    }
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended once";
  }
}

// On a terminal a long message is broken at blanks to its width, the
// lines after the first under the text; elsewhere it stays one line.
TEST(CliProgress, MessagesWrapAtTheTerminalWidth) {
  struct Case {
    const char* text;
    std::size_t columns;
    const char* wrapped;
  };
  const Case cases[] = {
      {"System not ready.", 80, "kavro: System not ready.\n"},
      {"Current overload at 34 of 803 points: the current was beyond the range", 40,
       "kavro: Current overload at 34 of 803\n"
       "       points: the current was beyond\n"
       "       the range\n"},
      // Exactly the room (columns - 1) fits; one more breaks.
      {"aaaa bbbb", 17, "kavro: aaaa bbbb\n"},
      {"aaaa bbbb", 16, "kavro: aaaa\n       bbbb\n"},
      // A path longer than a line stays whole; the text's breaks stay.
      {"The file /a/very/long/folder/name/m.kvr is gone.\nSaved elsewhere.", 24,
       "kavro: The file\n       /a/very/long/folder/name/m.kvr\n       is gone.\n       Saved elsewhere.\n"},
      // Blanks inside a line that fits are kept as they are.
      {"Date & time:  2026", 80, "kavro: Date & time:  2026\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrappedMessage(c.text, c.columns), c.wrapped) << c.text << " at " << c.columns;
    const std::string written = Written(true, [&c](CliTerminal& t) { t.Message(c.text); }, c.columns);
    EXPECT_EQ(written, c.wrapped);
  }
  const std::string piped = Written(false, [](CliTerminal& t) { t.Message(std::string(100, 'x') + " y"); }, 40);
  EXPECT_EQ(piped, "kavro: " + std::string(100, 'x') + " y\n");
}

// Without a terminal to ask, COLUMNS says the width, else 80 columns.
TEST(CliProgress, TerminalColumnsFromTheEnvironment) {
  const char* saved = std::getenv("COLUMNS");
  const std::string kept = saved ? saved : "";
  struct Case {
    const char* columns;
    std::size_t width;
  };
  for (const Case c : {Case{"132", 132}, Case{"50", 50}, Case{"abc", 80}, Case{"0", 80}, Case{"", 80}}) {
    ::setenv("COLUMNS", c.columns, 1);
    EXPECT_EQ(TerminalColumns(-1), c.width) << c.columns;
  }
  ::unsetenv("COLUMNS");
  EXPECT_EQ(TerminalColumns(-1), 80u);
  if (saved) ::setenv("COLUMNS", kept.c_str(), 1);
}

}  // namespace
}  // namespace kavro
