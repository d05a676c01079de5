// The parts of the command line that need no process: argument reading and
// the progress line.

#include <gtest/gtest.h>

#include <functional>

#include "cli/Cli.h"
#include "cli/CliTerminal.h"

namespace kavro {
namespace {

const std::vector<OptionSpec> kSpecs{
    {"--out", true}, {"--min", true}, {"-o", true}, {"--help", false}};

TEST(CliArguments, ValuesFlagsAndFiles) {
  ParsedArguments a;
  std::string error;
  ASSERT_TRUE(ParseArguments(
      {"a.kvr", "--min", "-200", "--out=x.kvr", "-o", "--", "--help", "--", "-b.kvr"}, kSpecs, a,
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
  };
  for (const Case& c : cases) {
    ParsedArguments a;
    a.files = {"untouched"};
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, kSpecs, a, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(a.files, std::vector<std::string>{"untouched"});
  }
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
  s.potential = s.current = s.frequencyChange = "";
  EXPECT_EQ(ProgressLine(s, false), "120/480 steps  0:12 elapsed  0:36 left");
  s.step = 500;  // more steps than planned never overfill the bar
  EXPECT_EQ(ProgressLine(s, true, 4).substr(0, 6), "[####]");
  s.planned = 0;
  EXPECT_EQ(ProgressLine(s, true, 4).substr(0, 6), "[----]");
}

// What `write` puts out through a terminal of the given kind.
std::string Written(bool interactive, const std::function<void(CliTerminal&)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (!out) return "open_memstream failed";
  {
    CliTerminal terminal(out, interactive);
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

}  // namespace
}  // namespace kavro
