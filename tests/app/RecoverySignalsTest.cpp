// SPDX-License-Identifier: GPL-3.0-or-later
// Every way out of a run or a calibration by a signal leaves the output at
// 0 V, the cell off and the holders cleared before the process ends as the
// signal ends it: a closed terminal (SIGHUP) during a run, Ctrl-C and
// SIGTERM while a calibration dialog holds the instrument.

#include <gtest/gtest.h>

#include <cstring>

#include <csignal>
#include <cstdio>

#include "app/Commands.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// Prints "released" once the last call of the release finds 0 V and the
// cell off.
void ReportRelease(TestBench& bench, const StationCall& c) {
  if (c.op == "CLOKK.SetChannelUser" && c.text.empty() && bench.station.output == 0.0 && !bench.station.cellOn &&
      bench.station.voutState.user.empty() && bench.station.postaState.user.empty()) {
    std::fprintf(stderr, "released\n");
    std::fflush(stderr);
  }
}

TEST(SignalDeathTest, ClosedTerminalDuringARunReleasesFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestBench bench;
        Workbench& wb = bench.wb();
        SetMethod(wb, {.max = "500", .min = "-500", .sweepSpeed = "100 mV/s", .step = 0.002L});
        bench.station.freeChannel = 2;
        int steps = 0;
        bench.station.onCall = [&](const StationCall& c) {
          if (c.op == "VOUT.SetOutput" && ++steps == 20) std::raise(SIGHUP);
          ReportRelease(bench, c);
        };
        kavro::Run(bench.context());
        std::fprintf(stderr, "survived\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "released");
}

class CalibrationSignalDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(CalibrationSignalDeathTest, TheDialogClosesAndTheInstrumentIsReleasedFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int sig = GetParam();
  EXPECT_EXIT(
      {
        TestBench bench;
        bench.station.onCall = [&](const StationCall& c) { ReportRelease(bench, c); };
        // The signal comes while the dialog is open; it closes within the
        // wait, as the user's Cancel would.
        bench.desk.ScriptDialog({Inspect([sig](QDialog&) { std::raise(sig); }), Wait(300)});
        Dispatch(bench.context(), Command::PotentialCalibration);
        std::fprintf(stderr, "survived\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(sig), "released");
}

INSTANTIATE_TEST_SUITE_P(Signals, CalibrationSignalDeathTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "SIG" + std::string(sigabbrev_np(i.param));
                         });

}  // namespace
}  // namespace kavro::test
