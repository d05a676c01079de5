// SPDX-License-Identifier: GPL-3.0-or-later
// The run session on the scripted station (virtual clock), without Qt: how
// a run ended, what it said and asked, and that a refused run claims
// nothing and leaves the points in memory as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/Journal.h"
#include "data/SafeFile.h"
#include "run/RunSession.h"
#include "support/ScriptedStation.h"

namespace kavro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Everything the run shows, in order: "begin 1003", "wait", "end",
// "ask save", "ask journal", "ask unreadable", "refusal: ...",
// "note: ...", "warning: ...", "after: ...", "discarded".
struct Recorder : RunProgress, RunQuestions, RunMessages {
  std::vector<std::string> events;
  RunAnswer answer = RunAnswer::kCancel;
  uint64_t looks = 0;

  void Begin(const RunStart& start, RunWatch&) override {
    events.push_back("begin " + std::to_string(start.plannedSteps));
  }
  void Wait(RunWatch& watch) override {
    while (!watch.Finished()) {
      watch.Look();
      ++looks;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    events.push_back("wait");
  }
  void End() override { events.push_back("end"); }
  RunAnswer Ask(RunQuestion& q) override {
    events.push_back(q.kind == RunQuestionKind::kSaveMeasurement ? "ask save"
                     : q.kind == RunQuestionKind::kJournalFound  ? "ask journal"
                                                                 : "ask unreadable");
    return answer;
  }
  void Say(const RunMessage& m) override {
    static const char* const kinds[] = {"refusal: ", "note: ", "warning: ", "after: ", "discarded", "timing: "};
    events.push_back(kinds[int(m.kind)] + m.text);
  }
  bool WarnsInFull() const override { return false; }
};

// dE 2 mV, v 0.1 V/s, 0 -> 0.5 -> -0.5 -> 0 V, one cycle: 1003 steps of
// 20 ms, four samples of 5 ms each.
struct SessionRig {
  ScriptedStation st;
  RunRegisters run;
  PointCollection points;
  RunJournal journal;
  MethodParameters method = MethodParameters::Defaults();
  RunRequest request;
  Recorder shown;
  std::string folder;

  SessionRig() {
    st.secondsPerConversion = 0.005;
    st.freeChannel = 2;
    // The test's scratch directory (TMPDIR) holds the data folder.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavro-session-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    // The method as its texts hold it: the run reads them itself.
    method.electrodes = 3;
    method.cycles = 1;
    method.potentialStep = 0.002L;
    method.sweepSpeedText.set("100 mV/s");
    method.maxPotentialText.set("500");
    method.minPotentialText.set("-500");
    method.currentMaxText.set("1 mA");
    // Every input on channel 0 of its module.
    request.display.currentInput = 0;
    request.display.microbalanceInput = 0;
    request.display.referenceInput = 0;
    request.display.differenceInput = 0;
    request.display.frequencyMeterRange = 0;
    request.method = &method;
    request.dataFolder = folder;
  }
  ~SessionRig() {
    journal.Finish();
    std::string error;
    RemoveJournal(folder, error);
    ::rmdir(folder.c_str());
  }
  RunOutcome Run() {
    RunSession session(st.station(), run, points, journal);
    return session.Run(request, shown, shown, shown);
  }
  bool Claimed() const { return !st.CallsOf("POSTA.SetUser").empty(); }
};

TEST(RunSession, ACompletedRunHasEveryPointInMemoryAndInItsJournal) {
  SessionRig rig;
  rig.points.Append(MeasurePoint{1, 0.3L, 1e-6L, 5e6L});  // an earlier measurement's
  const RunOutcome o = rig.Run();
  ASSERT_TRUE(o.swept());
  EXPECT_EQ(o.end, RunEnd::kCompleted);
  EXPECT_EQ(o.plannedSteps, 1003u);
  EXPECT_EQ(o.points, 1003u);
  EXPECT_EQ(rig.points.size(), 1003u);
  EXPECT_EQ(o.journal, JournalOutcome::kWritten);
  EXPECT_EQ(rig.journal.Written(), 1003u);
  EXPECT_EQ(o.overloaded, 0u);
  // The virtual clock keeps time exactly: 1003 steps of 20 ms.
  EXPECT_NEAR(double(o.scheduledSeconds), 1003 * 0.02, 1e-9);
  EXPECT_FALSE(o.lagged(0.02L));
  EXPECT_THAT(rig.shown.events, ElementsAre("begin 1003", "wait", "end"));
  EXPECT_GT(rig.shown.looks, 0u);
  // Claimed for the run, released after it.
  EXPECT_TRUE(rig.Claimed());
  EXPECT_EQ(rig.st.postaState.user, "");
}

TEST(RunSession, EscapeEndsASegmentAndStopEndsTheRun) {
  struct Case {
    const char* name;
    bool escape;
    RunEnd end;
  };
  for (const Case& c : {Case{"Escape", true, RunEnd::kSegmentEnded}, Case{"Stop", false, RunEnd::kStopped}}) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    std::atomic<uint64_t> escape{0};
    std::atomic<bool> stop{false};
    rig.request.escapePresses = &escape;
    rig.request.stopPressed = &stop;
    int outputs = 0;
    // At the 100th step, on the first segment (0 -> 0.5 V, 251 steps).
    rig.st.onCall = [&](const StationCall& call) {
      if (call.op == "VOUT.SetOutput" && ++outputs == 100) (c.escape ? (void)++escape : stop.store(true));
    };
    const RunOutcome o = rig.Run();
    ASSERT_TRUE(o.swept());
    EXPECT_EQ(o.end, c.end);
    EXPECT_LT(o.points, 1003u);
    EXPECT_EQ(o.points, rig.points.size());
    EXPECT_EQ(rig.journal.Written(), o.points);
    // Escape cuts the first segment short and the run turns there (about
    // 350 + 251 steps follow); a stop ends it at once.
    if (c.escape) {
      EXPECT_GT(o.points, 600u);
    } else {
      EXPECT_LT(o.points, 101u);
    }
    EXPECT_EQ(rig.st.postaState.user, "");
  }
}

TEST(RunSession, SaysAfterTheRunWhatTheUserShouldKnowOfItsPoints) {
  {
    SCOPED_TRACE("a current beyond the range");
    SessionRig rig;
    rig.st.currentAt = [](double) { return 1.0; };  // 1 A: every sample at the converter's end
    const RunOutcome o = rig.Run();
    EXPECT_EQ(o.overloaded, 1003u);
    EXPECT_GT(o.currentLimit, 0);
    EXPECT_THAT(rig.shown.events.back(), StartsWith("after: Current overload at 1003 of 1003 points"));
  }
  {
    SCOPED_TRACE("conversions slower than the steps");
    SessionRig rig;
    rig.st.secondsPerConversion = 0.05;  // one sample takes 50 ms of a 20 ms step
    const RunOutcome o = rig.Run();
    EXPECT_TRUE(o.lagged(0.02L));
    EXPECT_GT(o.measuredSeconds, o.scheduledSeconds + 1);
    EXPECT_THAT(rig.shown.events.back(), StartsWith("after: Sweep speed to fast: the run took "));
  }
  {
    SCOPED_TRACE("a station call that fails mid-run");
    SessionRig rig;
    int outputs = 0;
    rig.st.onCall = [&](const StationCall& call) {
      if (call.op == "VOUT.SetOutput" && ++outputs == 50) throw std::runtime_error("the link broke");
    };
    const RunOutcome o = rig.Run();
    // Not a completed run: failed, its points kept and said so, the
    // station released.
    EXPECT_EQ(o.end, RunEnd::kFailed);
    EXPECT_TRUE(o.swept());
    EXPECT_GT(o.points, 0u);
    EXPECT_LT(o.points, 50u);
    EXPECT_EQ(rig.journal.Written(), o.points);
    EXPECT_EQ(rig.shown.events.back(),
              "after: The run ended early, the points measured so far are kept: the sweep ended by an error of the "
              "station.");
    EXPECT_EQ(rig.st.postaState.user, "");
  }
}

TEST(RunSession, ARefusedRunClaimsNothingAndKeepsThePointsInMemory) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> arrange;
    RunRefusal refusal;
    const char* said;  // the refusal's text, in part; "" when nothing is said
  };
  const std::vector<Case> cases = {
      {"a stored method out of the rules", [](SessionRig& r) { r.method.cycles = 0; }, RunRefusal::kMethod,
       "The method cannot run: its cycles (0) is not valid. Invalid value of cycles"},
      {"more points than a measurement holds", [](SessionRig& r) { r.method.potentialStep = 1e-6L; },
       RunRefusal::kPlan, ""},
      {"min above max", [](SessionRig& r) { r.method.minPotentialText.set("600"); }, RunRefusal::kPotentials,
       "The min potential 600 mV is above the max potential 500 mV"},
      {"electrodes the potentiostat refuses", [](SessionRig& r) { r.method.electrodes = 5; },
       RunRefusal::kStation, "Invalid number of electrodes"},
      {"an output in a folder that is not there",
       [](SessionRig& r) { r.request.outputs.push_back({r.folder + "/none/run.kvr", RunFileKind::kMeasurement}); },
       RunRefusal::kOutputs, "cannot write "},
      {"an output that is a folder", [](SessionRig& r) { r.request.outputs.push_back({r.folder, RunFileKind::kOther}); },
       RunRefusal::kOutputs, ": it is a directory"},
      {"the save question cancelled", [](SessionRig& r) { r.request.unsavedPoints = true; },
       RunRefusal::kSaveDeclined, ""},
      {"a station that is not ready", [](SessionRig& r) { r.st.postaState.ready = false; }, RunRefusal::kClaim,
       "System not ready."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.points.Append(MeasurePoint{1, 0.3L, 1e-6L, 5e6L});
    c.arrange(rig);
    const RunOutcome o = rig.Run();
    EXPECT_FALSE(o.swept());
    EXPECT_EQ(o.refusal, c.refusal);
    EXPECT_EQ(o.end, RunEnd::kFailed);
    EXPECT_EQ(rig.points.size(), 1u);
    EXPECT_EQ(rig.st.postaState.user, "");
    if (c.refusal != RunRefusal::kClaim) {
      EXPECT_FALSE(rig.Claimed());
    }
    EXPECT_TRUE(rig.st.CallsOf("VOUT.SetOutput").empty());
    if (*c.said) {
      ASSERT_FALSE(rig.shown.events.empty());
      EXPECT_THAT(rig.shown.events.back(), HasSubstr(c.said));
      EXPECT_EQ(o.reason, rig.shown.events.back().substr(std::string("refusal: ").size()));
    }
    for (const std::string& e : rig.shown.events) EXPECT_THAT(e, ::testing::Not(StartsWith("begin")));
  }
}

TEST(RunSession, AnInterruptedRunsJournalIsAskedAboutAndKeptUnlessDiscarded) {
  auto leaveJournal = [](const std::string& folder) {
    JournalWriter w;
    std::string reason;
    ASSERT_TRUE(w.Open(JournalPath(folder), 1700000000, MethodParameters::Defaults(), reason)) << reason;
    const MeasurePoint p{1, 0.1L, 1e-6L, 5e6L};
    ASSERT_TRUE(w.Append(&p, 1, reason)) << reason;
  };
  for (const RunAnswer answer : {RunAnswer::kCancel, RunAnswer::kRecover, RunAnswer::kDiscard}) {
    SCOPED_TRACE(int(answer));
    SessionRig rig;
    leaveJournal(rig.folder);
    rig.shown.answer = answer;
    const RunOutcome o = rig.Run();
    ASSERT_FALSE(rig.shown.events.empty());
    EXPECT_EQ(rig.shown.events.front(), "ask journal");
    JournalContents left;
    std::string error;
    if (answer == RunAnswer::kDiscard) {
      EXPECT_TRUE(o.swept());
      EXPECT_EQ(rig.shown.events[1], "discarded");
      EXPECT_EQ(rig.journal.Written(), 1003u);  // the new run's journal in its place
    } else {
      EXPECT_EQ(o.refusal, RunRefusal::kJournalKept);
      EXPECT_FALSE(rig.Claimed());
      EXPECT_EQ(FindJournal(rig.folder, left, error), JournalState::Found);
      EXPECT_EQ(left.points.size(), 1u);
    }
  }
  {
    SCOPED_TRACE("a journal that cannot be read");
    SessionRig rig;
    std::FILE* f = std::fopen(JournalPath(rig.folder).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a journal", f);
    std::fclose(f);
    const RunOutcome o = rig.Run();
    EXPECT_THAT(rig.shown.events, ElementsAre("ask unreadable"));
    EXPECT_EQ(o.refusal, RunRefusal::kJournalKept);
  }
}

}  // namespace
}  // namespace kavro::test
