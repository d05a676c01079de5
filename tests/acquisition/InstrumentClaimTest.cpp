// SPDX-License-Identifier: GPL-3.0-or-later
// Claiming and releasing the five modules: the order of the library calls
// and every way a claim fails without writing anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "acquisition/InstrumentClaim.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Contains;

// Checks the claim and release of the station's modules through the calls logged by a scripted
// station. A claim first asks all five modules whether they are ready, then takes the POSTA lock,
// reads the holders, asks for a timer channel, and only then writes the program's name everywhere.
// The failure cases break one step each and expect the claim to stop there with the lock given
// back. Release works the other way round: it brings the output and the cell to rest before it
// empties the holders.
TEST(ClaimInstrument, AsksReadinessThenChecksAndClaimsUnderTheLock) {
  ScriptedStation st;
  st.freeChannel = 3;
  uint8_t channel = 0;
  EXPECT_EQ(ClaimInstrument(st.station(), channel), ClaimResult::kClaimed);
  EXPECT_EQ(channel, 3);
  EXPECT_THAT(st.Log(),
              ElementsAre("SAMPL.IsReady()", "POSTA.IsReady()", "VOUT.IsReady()", "CLOKK.IsReady()",
                          "HERZA.IsReady()", "POSTA.Lock()", "SAMPL.GetUser()", "VOUT.GetUser()",
                          "POSTA.GetUser()", "HERZA.GetUser()", "CLOKK.AllocChannel()",
                          "POSTA.SetUser(\"Kavro\")", "SAMPL.SetUser(\"Kavro\")",
                          "VOUT.SetUser(\"Kavro\")", "HERZA.SetUser(\"Kavro\")",
                          "CLOKK.SetChannelUser(3,\"Kavro\")", "POSTA.Unlock()"));
}

// One fault put into an otherwise working station, with the result and the last call it must lead
// to.
struct FailingClaim {
  const char* name;
  std::function<void(ScriptedStation&)> arrange;
  ClaimResult expected;
  const char* lastCall;  // the claim stops right after this call
};

class ClaimFailure : public ::testing::TestWithParam<FailingClaim> {};

TEST_P(ClaimFailure, StopsAtTheFailingStepAndWritesNothing) {
  ScriptedStation st;
  GetParam().arrange(st);
  uint8_t channel = 9;
  EXPECT_EQ(ClaimInstrument(st.station(), channel), GetParam().expected);
  std::vector<std::string> ops = st.Ops();
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // logged.
  ASSERT_FALSE(ops.empty());
  // Nothing after the failing step but the lock being given back.
  if (ops.back() == "POSTA.Unlock") ops.pop_back();
  EXPECT_EQ(ops.back(), GetParam().lastCall);
  for (const auto& op : ops) EXPECT_THAT(op, Not(HasSubstr("SetUser")));
  // Holds for both kinds of failure: a module that is not ready ends the claim before the lock is
  // taken, a held one after it, when the lock must have been released.
  EXPECT_EQ(st.lockDepth, 0);
}

// The rows follow the order of the claim's calls. A module that is not ready gives kNotReady; a
// holder or a missing timer channel gives kInUse. Any non-empty holder blocks, even the program's
// own name, and channel 0 means that none is free.
const FailingClaim kFailures[] = {
    {"SamplMissing", [](ScriptedStation& s) { s.samplState.ready = false; },
     ClaimResult::kNotReady, "SAMPL.IsReady"},
    {"PostaMissing", [](ScriptedStation& s) { s.postaState.ready = false; },
     ClaimResult::kNotReady, "POSTA.IsReady"},
    {"VoutMissing", [](ScriptedStation& s) { s.voutState.ready = false; },
     ClaimResult::kNotReady, "VOUT.IsReady"},
    {"ClokkMissing", [](ScriptedStation& s) { s.clokkReady = false; }, ClaimResult::kNotReady,
     "CLOKK.IsReady"},
    {"HerzaMissing", [](ScriptedStation& s) { s.herzaState.ready = false; },
     ClaimResult::kNotReady, "HERZA.IsReady"},
    {"SamplHeld", [](ScriptedStation& s) { s.samplState.user = "Other"; }, ClaimResult::kInUse,
     "SAMPL.GetUser"},
    {"VoutHeld", [](ScriptedStation& s) { s.voutState.user = "Other"; }, ClaimResult::kInUse,
     "VOUT.GetUser"},
    {"PostaHeldByOurOwnNameLeftBehind", [](ScriptedStation& s) { s.postaState.user = "Kavro"; },
     ClaimResult::kInUse, "POSTA.GetUser"},
    {"HerzaHeld", [](ScriptedStation& s) { s.herzaState.user = "x"; }, ClaimResult::kInUse,
     "HERZA.GetUser"},
    {"NoTimerChannel", [](ScriptedStation& s) { s.freeChannel = 0; }, ClaimResult::kInUse,
     "CLOKK.AllocChannel"},
};

// GoogleTest builds test names from these strings, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryStep, ClaimFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Two faults at once: SAMPL's holder alone would give kInUse, so kNotReady proves that readiness
// of all modules is settled first.
TEST(ClaimInstrument, NotReadyIsAskedBeforeAnyHolderOrLock) {
  ScriptedStation st;
  st.herzaState.ready = false;
  st.samplState.user = "Other";
  uint8_t channel = 0;
  EXPECT_EQ(ClaimInstrument(st.station(), channel), ClaimResult::kNotReady);
  EXPECT_THAT(st.Ops(), Not(Contains("POSTA.Lock")));
}

TEST(ClaimInstrument, ATimerChannelHeldByAnotherProgramDoesNotBlock) {
  ScriptedStation st;
  st.channelUsers[2] = "Other";
  st.freeChannel = 1;
  uint8_t channel = 0;
  // Channel 1 was free, so the claim succeeds and writes its name there although channel 2 belongs
  // to another program.
  EXPECT_EQ(ClaimInstrument(st.station(), channel), ClaimResult::kClaimed);
  EXPECT_EQ(st.channelUsers[1], "Kavro");
}

TEST(ReleaseInstrument, ZeroVoltsCellOffHoldersEmptied) {
  ScriptedStation st;
  uint8_t channel = 0;
  st.freeChannel = 4;
  ASSERT_EQ(ClaimInstrument(st.station(), channel), ClaimResult::kClaimed);
  // Set after the claim, so that release has a live output and a closed cell to bring to rest.
  st.output = 0.7;
  st.cellOn = true;
  st.ClearLog();
  ReleaseInstrument(st.station(), channel);
  // The holders are emptied last: once they are empty another program may claim the station, and
  // by then the output is at 0 V and the cell is off.
  EXPECT_THAT(st.Log(), ElementsAre("VOUT.SetOutput(0)", "POSTA.CellOff()", "POSTA.SetUser(\"\")",
                                    "SAMPL.SetUser(\"\")", "VOUT.SetUser(\"\")",
                                    "HERZA.SetUser(\"\")", "CLOKK.SetChannelUser(4,\"\")"));
  EXPECT_EQ(st.output, 0.0);
  EXPECT_FALSE(st.cellOn);
  // The joined text is empty only if each of the four holders is.
  EXPECT_EQ(st.samplState.user + st.voutState.user + st.postaState.user + st.herzaState.user, "");
}

TEST(HeldInstrument, ReleasesExactlyOnceOnEveryWayOut) {
  ScriptedStation st;
  {
    HeldInstrument held(st.station(), 2);
    // Leaving this block also runs the destructor, which must not release a second time.
    held.Release();
  }
  { HeldInstrument held(st.station(), 2); }  // left by scope alone
  // One release for each block; a repeated release in the first one would make three.
  EXPECT_EQ(st.CallsOf("POSTA.CellOff").size(), 2u);
  EXPECT_EQ(st.CallsOf("CLOKK.SetChannelUser").size(), 2u);
}

}  // namespace
}  // namespace kavro::test
