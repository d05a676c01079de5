// SPDX-License-Identifier: GPL-3.0-or-later
// Several programs claiming the simulated station at the same moment:
// the holder check and the claim are one step under the station lock, so
// exactly one of them wins every time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/DriverStation.h"
#include "acquisition/InstrumentClaim.h"

namespace kavro::test {
namespace {

constexpr int kClaimants = 4;
constexpr int kTrials = 25;

// Child: bind, wait for the start signal, claim, report by exit code
// (0 won, 2 the station was in use, 9 could not bind). The winner lives
// on, holding, until every claimant has tried (the parent closes `holdFd`):
// a holder that ended would be released by the next claim. Never returns.
[[noreturn]] void Claimant(int startFd, int triedFd, int holdFd) {
  std::string error;
  auto bound = DriverStation::Bind(KAVRO_STATION_ROOT "/station-sim", &error);
  if (!bound || !bound->Configure("", &error)) _exit(9);
  char go = 0;
  if (read(startFd, &go, 1) != 1) _exit(9);
  uint8_t channel = 0;
  ClaimResult r = ClaimInstrument(bound->station(), channel);
  if (write(triedFd, &go, 1) != 1) _exit(9);
  while (read(holdFd, &go, 1) > 0) {
  }
  _exit(r == ClaimResult::kClaimed ? 0 : static_cast<int>(r));
}

TEST(ClaimAcrossProcesses, ExactlyOneOfSeveralSimultaneousClaimsWins) {
  std::string dir = std::filesystem::temp_directory_path() /
                    ("kavro-claim-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("KAVRO_STATION_STATE", (dir + "/station.state").c_str(), 1);
  std::string error;
  auto bound = DriverStation::Bind(KAVRO_STATION_ROOT "/station-sim", &error);
  ASSERT_TRUE(bound) << error;
  ASSERT_TRUE(bound->HasLock());

  for (int trial = 0; trial < kTrials; ++trial) {
    int start[2], tried[2], hold[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(tried), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kClaimants; ++i) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(start[1]);
        close(tried[0]);
        close(hold[1]);
        Claimant(start[0], tried[1], hold[0]);
      }
      children.push_back(pid);
    }
    close(start[0]);
    close(tried[1]);
    close(hold[0]);
    usleep(20000);  // let every child bind and wait at the pipe
    const char go[kClaimants] = {};
    ASSERT_EQ(write(start[1], go, kClaimants), kClaimants);  // all released at once
    close(start[1]);
    // Every claimant has tried before the winner may end.
    char mark[kClaimants];
    std::size_t marks = 0;
    while (marks < kClaimants) {
      const ssize_t n = read(tried[0], mark, kClaimants - marks);
      ASSERT_GT(n, 0);
      marks += std::size_t(n);
    }
    close(tried[0]);
    close(hold[1]);

    int won = 0, refused = 0;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 0 || code == 2) << "claimant ended with " << code;
      won += code == 0;
      refused += code == 2;
    }
    ASSERT_EQ(won, 1) << "trial " << trial;
    EXPECT_EQ(refused, kClaimants - 1);
    Station& s = bound->station();
    EXPECT_EQ(s.posta.GetUser(), "Kavro");
    // Free the station for the next trial, as the winner's release would.
    for (uint8_t ch = 1; ch <= 4; ++ch) s.clokk.SetChannelUser(ch, "");
    ReleaseInstrument(s, 1);
  }
  bound.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kavro::test
