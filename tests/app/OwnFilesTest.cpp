// SPDX-License-Identifier: GPL-3.0-or-later
// The files the window names itself (kavro.ini, posta.cal, the run
// journal) when something else than a regular file has been put under
// their names, and the reasons a save gives for a folder it cannot write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "app/Commands.h"
#include "data/CalibrationFile.h"
#include "data/CrystalSettings.h"
#include "data/Journal.h"
#include "data/SettingsFile.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

enum class Planted { Fifo, LinkToVictim };

const QByteArray kThesis = "\\documentclass{article} the thesis";

// A FIFO or a link to the user's thesis under `name` in the bench's folder.
void Plant(TestBench& bench, const QString& name, Planted what) {
  const std::string at = bench.Path(name).toStdString();
  if (what == Planted::Fifo) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  } else {
    bench.WriteFile("thesis.tex", kThesis);
    ASSERT_EQ(::symlink(bench.Path("thesis.tex").toStdString().c_str(), at.c_str()), 0);
  }
}

mode_t KindAt(const QString& path) {
  struct stat st {};
  return ::lstat(path.toStdString().c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

bool Shows(const ScriptedDesk& desk, const QString& a, const QString& b) {
  for (const Shown& s : desk.messages())
    if (s.text.contains(a) && s.text.contains(b)) return true;
  return false;
}

// The start reads kavro.ini, posta.cal and the journal: a FIFO under one of
// those names neither hangs it nor is read, a link is not followed; each
// is named with what it is, and left as it was.
TEST(OwnFiles, WindowStartRefusesWhatIsNotARegularFile) {
  for (const char* name : {kSettingsFileName, kCalibrationFileName, kJournalFileName, kCrystalSettingsName}) {
    for (Planted what : {Planted::Fifo, Planted::LinkToVictim}) {
      const QString kind = what == Planted::Fifo ? "FIFO" : "symbolic link";
      SCOPED_TRACE(std::string(name) + " as " + kind.toStdString());
      TestBench bench(TestBench::Later);
      Plant(bench, name, what);
      const mode_t before = KindAt(bench.Path(name));
      bench.Start();
      EXPECT_TRUE(Shows(bench.desk, name, kind));
      EXPECT_EQ(KindAt(bench.Path(name)), before);
      if (what == Planted::LinkToVictim) {
        EXPECT_EQ(bench.ReadFile("thesis.tex"), kThesis);
      }
      EXPECT_TRUE(bench.wb().measurement.points.empty());
    }
  }
}

// A run with a FIFO or a link under the journal's name is refused before
// the station is claimed: nothing is measured, the thesis stays whole.
TEST(OwnFiles, RunRefusesAJournalNameThatIsNotARegularFile) {
  for (Planted what : {Planted::Fifo, Planted::LinkToVictim}) {
    const QString kind = what == Planted::Fifo ? "FIFO" : "symbolic link";
    SCOPED_TRACE(kind.toStdString());
    TestBench bench;
    Plant(bench, kJournalFileName, what);
    bench.desk.ClearRecord();
    bench.station.ClearLog();
    bench.Dispatch(Command::Run);
    EXPECT_TRUE(Shows(bench.desk, kJournalFileName, kind));
    EXPECT_TRUE(bench.station.Calls().empty()) << bench.station.Log().front();
    EXPECT_TRUE(bench.wb().measurement.points.empty());
    if (what == Planted::LinkToVictim) {
      EXPECT_EQ(bench.ReadFile("thesis.tex"), kThesis);
    }
  }
}

// A station that can tell why it is not ready (its holder folder is
// another user's) has that said with message 1; one that cannot shows
// message 1 alone.
TEST(OwnFiles, NotReadyNamesTheStationsOwnProblem) {
  const std::string problem = "The station's state folder /tmp/kavro-1000 belongs to another user (uid 0).";
  for (const std::string& known : {problem, std::string()}) {
    TestBench bench;
    bench.station.samplState.ready = false;
    bench.station.problem = known;
    bench.desk.ClearRecord();
    bench.Dispatch(Command::Run);
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_EQ(bench.desk.messages()[0].text.toStdString(),
              known.empty() ? "System not ready." : "System not ready. " + problem);
    EXPECT_TRUE(bench.wb().measurement.points.empty());
  }
}

// A save or an export into a folder that is not there names the folder;
// message 4 is for a full disk only.
TEST(OwnFiles, SaveIntoAMissingFolderSaysSo) {
  TestBench bench;
  Measurement& m = bench.wb().measurement;
  m.points.Append(MeasurePoint{1, -0.2L, 1.5E-7L, 5000100.0L});
  m.dataModified = true;
  for (int filter : {1, 2}) {
    SCOPED_TRACE(filter);
    bench.desk.ClearRecord();
    const QString target = bench.Path("gone/m.txt");
    bench.desk.ChooseFile(target, filter);
    // The measurement's save offers Save as elsewhere: asked again.
    if (filter == 1) {
      bench.desk.Answer(Answer::Yes);
      bench.desk.ChooseFile(bench.Path("m.kvr"), 1);
    }
    bench.Dispatch(Command::SaveAs);
    ASSERT_EQ(bench.desk.messages().size(), 1u);
    EXPECT_TRUE(bench.desk.messages()[0].text.startsWith("Cannot write " + target + ": the folder " +
                                                         bench.Path("gone") + " does not exist."))
        << bench.desk.messages()[0].text.toStdString();
    EXPECT_EQ(m.dataModified, filter != 1);
    m.dataModified = true;
  }
  // The file where a folder should be.
  bench.WriteFile("plain", "x");
  bench.desk.ClearRecord();
  bench.desk.ChooseFile(bench.Path("plain/m.kvr"), 1);
  bench.desk.Answer(Answer::No);  // Discard
  bench.Dispatch(Command::SaveAs);
  ASSERT_EQ(bench.desk.messages().size(), 1u);
  EXPECT_TRUE(bench.desk.messages()[0].text.startsWith("Cannot write " + bench.Path("plain/m.kvr") + ": " +
                                                       bench.Path("plain") + " is not a folder."))
      << bench.desk.messages()[0].text.toStdString();
}

}  // namespace
}  // namespace kavro::test
