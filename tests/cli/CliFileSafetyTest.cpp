// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line writes where a name is not what it seems: outputs
// that reach one file, names whose extension says another format, links
// and FIFOs put under the program's own names or the user's, folders that
// are missing or locked, and temporaries left by a kill.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "cli/CliWorkplace.h"
#include "data/CalibrationTables.h"
#include "data/Journal.h"
#include "data/MeasurementFile.h"
#include "data/SettingsRecord.h"
#include "support/KavroProcess.h"

namespace kavro {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// A measurement of `n` points written as the program writes it.
void WriteMeasurement(const std::string& path, int n) {
  PointCollection points;
  for (int i = 0; i < n; ++i)
    points.Append(MeasurePoint{1, -0.2L + 1e-5L * i, 1e-7L * (i % 50), 5000000.0L + i});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(path, points, MethodParameters::Defaults(), error)) << error;
}

mode_t KindAt(const QString& path) {
  struct stat st {};
  return ::lstat(path.toStdString().c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Root, setpriv, and a build the other user can reach: a checkout under a
// folder only root may enter (a fresh machine's /root) cannot be run as
// another user.
bool CanActAsAnotherUser() {
  if (::geteuid() != 0 || !QFile::exists("/usr/bin/setpriv")) return false;
  QProcess p;
  p.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/test",
                               "-r", QStringLiteral(KAVRO_STATION_ROOT "/station-sim/libPOSTA.so")});
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The program (or any command) started in `directory` with the workplace's
// station state; as the other user when `asOther`.
Outcome RunIn(const Workplace& w, const QString& directory, const QStringList& args, bool asOther = false,
              const QString& program = test::KavroBinary()) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KAVRO_STATION_STATE", w.StatePath());
  env.remove("KAVRO_STATION_CONFIG");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(directory);
  if (asOther) {
    // The test's own temporary folder is private: the other user gets /tmp.
    env.insert("TMPDIR", "/tmp");
    env.insert("KAVRO_STATION_STATE", directory + "/other.state");
    // Nor may it enter the test's home; it has none of its own.
    env.insert("HOME", "/nonexistent");
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    p.setProcessEnvironment(env);
    p.start("/usr/bin/setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args);
  } else {
    p.start(program, args);
  }
  EXPECT_TRUE(p.waitForStarted(10000));
  return Workplace::Finish(p, 30000);
}

// A folder every user may reach, removed at the end.
class OpenFolder {
 public:
  explicit OpenFolder(mode_t mode) {
    std::string pattern = "/tmp/kavro-shared-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = QString::fromStdString(pattern);
    EXPECT_EQ(::chmod(pattern.c_str(), mode), 0);
  }
  ~OpenFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_.toStdString(), ec);
  }
  QString Path(const QString& name) const { return path_ + "/" + name; }
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// Outputs of one run that reach one file, or whose name says another
// format, are usage errors before anything is claimed or measured.
TEST(CliFileSafety, RunOutputsAreCheckedBeforeAnythingRuns) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  w.Write("kept.kvr", "earlier");
  ASSERT_EQ(::symlink("kept.kvr", w.File("link.txt").c_str()), 0);
  ASSERT_TRUE(QDir(w.Path("")).mkdir("sub"));
  struct Case {
    QStringList options;
    const char* says;
  };
  const Case cases[] = {
      {{"--out", "s.kvr", "--txt", "s.kvr"}, "--txt writes a .txt file"},
      {{"--out", "x.txt"}, "--out writes a .kvr file"},
      {{"--png", "x.jpg"}, "--png writes a .png file"},
      {{"--pdf", "r.png"}, "--pdf writes a .pdf file"},
      {{"--out", "s", "--txt", "./s"}, "name the same file"},
      {{"--out", "kept.kvr", "--txt", "link.txt"}, "name the same file"},
      {{"--out", "sub/../s", "--png", "s"}, "name the same file"},
      {{"--txt", "t", "--pdf", "sub/../t"}, "name the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    Outcome o = w.Run(QStringList{"run", "--step", "20"} + c.options);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("steps")) << "no run began";
    EXPECT_EQ(w.Read("kept.kvr"), "earlier");
    EXPECT_EQ(QDir(w.Path("")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"kavro-station.json", "kept.kvr", "link.txt"}));
  }
  // Extensions are compared without regard to case.
  Outcome o = w.Run({"run", "--step", "20", "--out", "S.KVR", "--txt", "S.TXT"});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
}

// The output of export, render and print is compared with the measurement
// as a file: another spelling of its name or a link to it is refused.
TEST(CliFileSafety, AnOutputThatIsTheMeasurementIsRefused) {
  Workplace w;
  WriteMeasurement(w.File("m.kvr"), 20);
  const QByteArray measurement = w.Read("m.kvr");
  ASSERT_EQ(::symlink("m.kvr", w.File("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("m.kvr", w.File("link.pdf").c_str()), 0);
  const QString full = w.Path("m.kvr");
  const QStringList cases[] = {
      {"export", "m.kvr", "-o", "./m.kvr"},   {"export", "m.kvr", "-o", full},
      {"export", "m.kvr", "-o", "link.txt"},  {"render", "m.kvr", "-o", "./m.kvr"},
      {"render", "m.kvr", "--output", full},  {"print", "m.kvr", "-o", "link.pdf"},
      {"print", "./m.kvr", "-o", "m.kvr"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Outcome o = w.Run(args);
    EXPECT_EQ(o.exitCode, 2) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("replace the measurement file")) << o.err.toStdString();
    EXPECT_EQ(w.Read("m.kvr"), measurement);
  }
}

// The report goes through the writer of the other files: a link is
// followed to the file it names, a FIFO (standing in for a device) is
// written in place and its failure reported; neither is replaced.
TEST(CliFileSafety, ReportFollowsALinkAndNeverReplacesADevice) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  WriteMeasurement(w.File("m.kvr"), 20);
  ASSERT_TRUE(QDir(w.Path("")).mkdir("reports"));
  ASSERT_EQ(::symlink("reports/real.pdf", w.File("link.pdf").c_str()), 0);
  Outcome o = w.Run({"print", "m.kvr", "-o", "link.pdf"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(KindAt(w.Path("link.pdf")), S_IFLNK);
  EXPECT_TRUE(w.Read("reports/real.pdf").startsWith("%PDF"));

  ASSERT_EQ(::mkfifo(w.File("device.pdf").c_str(), 0600), 0);
  const QStringList failing[] = {{"print", "m.kvr", "-o", "device.pdf"},
                                 {"run", "--step", "20", "--out", "r.kvr", "--pdf", "device.pdf"}};
  for (const QStringList& args : failing) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Outcome f = w.Run(args);
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_TRUE(f.err.contains("Cannot write device.pdf: it is a FIFO that nothing reads"))
        << f.err.toStdString();
    EXPECT_FALSE(f.out.contains("Wrote device.pdf")) << f.out.toStdString();
    EXPECT_EQ(KindAt(w.Path("device.pdf")), S_IFIFO);
  }
  // No scratch copy of a report is left in the temporary folder.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({".report.pdf.kavro-*"}, QDir::Hidden | QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(w.Path("")).entryList({"*.part"}, QDir::Hidden | QDir::Files).isEmpty());
}

// A folder that is not there and one that may not be written each get
// their own reason; neither is a full disk.
TEST(CliFileSafety, MissingAndLockedFoldersAreNamed) {
  Workplace w;
  WriteMeasurement(w.File("m.kvr"), 20);
  Outcome o = w.Run({"export", "m.kvr", "-o", "/nonexistent/x.txt"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains("Cannot write /nonexistent/x.txt: the folder /nonexistent does not exist."))
      << o.err.toStdString();
  EXPECT_FALSE(o.err.contains("Full disk")) << o.err.toStdString();

  // A folder of root's that another user may read but not write.
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root, setpriv and a build a second user can reach";
  OpenFolder open(0755);
  WriteMeasurement(open.Path("m.kvr").toStdString(), 20);
  ASSERT_EQ(::chmod(open.Path("m.kvr").toStdString().c_str(), 0644), 0);
  ASSERT_TRUE(QDir(open.path()).mkdir("locked"));
  ASSERT_EQ(::chmod(open.Path("locked").toStdString().c_str(), 0755), 0);
  Outcome locked = RunIn(w, open.path(), {"export", "m.kvr", "-o", "locked/x.txt"}, true);
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_TRUE(locked.err.contains("Cannot write locked/x.txt: there is no permission to write in the "
                                  "folder locked."))
      << locked.err.toStdString();
  EXPECT_FALSE(QFile::exists(open.Path("locked/x.txt")));
}

// Another user plants links in a shared sticky folder, toward the victim's
// thesis: under the journal's name, under the name the victim's run will
// write, and under kavro.ini. The victim's run refuses each, names it,
// and the thesis stays whole.
TEST(CliFileSafety, LinksPlantedByAnotherUserInASharedFolderAreNotFollowed) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root, setpriv and a build a second user can reach";
  Workplace w;
  w.Write("thesis.tex", "the thesis");
  const QString thesis = w.Path("thesis.tex");
  OpenFolder shared(01777);
  {
    QFile f(shared.Path("kavro-station.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kVirtualClock);
  }
  struct Case {
    const char* planted;
    QStringList options;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {"kavro.journal", {}, 1, "kavro.journal cannot be used: it is a symbolic link"},
      {"out.kvr", {"--out", "out.kvr"}, 1, "it is a symbolic link of another user in a shared folder"},
      {"out.txt", {"--out", "m.kvr", "--txt", "out.txt"}, 1, "it is a symbolic link of another user"},
      {"kavro.ini", {"--out", "m.kvr"}, 0, "kavro.ini was not loaded: it is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    Outcome planted = RunIn(w, shared.path(), {"-s", thesis, c.planted}, true, "/bin/ln");
    ASSERT_EQ(planted.exitCode, 0) << planted.err.toStdString();
    Outcome o = RunIn(w, shared.path(), QStringList{"run", "--step", "20"} + c.options);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_EQ(w.Read("thesis.tex"), "the thesis");
    EXPECT_EQ(KindAt(shared.Path(c.planted)), S_IFLNK);
    ASSERT_TRUE(QFile::remove(shared.Path(c.planted)));
    QFile::remove(shared.Path("m.kvr"));
  }
}

// A link another user planted in a shared folder for a folder of the
// victim's redirects no output written through it.
TEST(CliFileSafety, ALinkPlantedAboveTheLastNameRedirectsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user";
  Workplace w;
  WriteMeasurement(w.File("m.kvr"), 20);
  w.Write("thesis.txt", "the thesis");
  w.Write("thesis.png", "the figure");
  OpenFolder shared(01777);
  const std::string link = shared.Path("d").toStdString();
  ASSERT_EQ(::symlink(w.File("").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  const QString through = shared.Path("d/");
  const QStringList commands[] = {{"export", "m.kvr", "-o", through + "thesis.txt"},
                                  {"render", "m.kvr", "-o", through + "thesis.png"}};
  for (const QStringList& args : commands) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Outcome o = w.Run(args);
    EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("the folder " + shared.Path("d") + " on its way is a symbolic link of another user"))
        << o.err.toStdString();
  }
  EXPECT_EQ(w.Read("thesis.txt"), "the thesis");
  EXPECT_EQ(w.Read("thesis.png"), "the figure");
}

// The start folder made read-only during a run: the points are saved in
// the output elsewhere, the journal that cannot be removed is said to be
// stale and marked so, and the next run says where its points are instead
// of taking them for points that were never saved.
TEST(CliFileSafety, AStartFolderMadeReadOnlyMidRunLeavesAStaleJournalThatSaysWhereThePointsAre) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root, setpriv and a build a second user can reach";
  OpenFolder open(0755);
  const QString start = open.Path("start"), out = open.Path("out");
  for (const QString& folder : {start, out}) {
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(folder.toStdString().c_str(), 65534, 65534), 0);
  }
  {
    QFile f(start + "/kavro-station.json");  // the real clock
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
  }
  ASSERT_EQ(::chown((start + "/kavro-station.json").toStdString().c_str(), 65534, 65534), 0);
  const auto startAsOther = [&](QProcess& p, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KAVRO_STATION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      env.remove(name);
    env.insert("TMPDIR", out);
    env.insert("HOME", "/nonexistent");
    env.insert("KAVRO_STATION_STATE", out + "/station.state");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(start);
    p.start("/usr/bin/setpriv",
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", test::KavroBinary()} + args);
    ASSERT_TRUE(p.waitForStarted(10000));
  };
  const QString saved = out + "/m.kvr";
  QProcess run;
  startAsOther(run, {"run", "--out", saved, "--sweep-speed", "200 mV/s"});
  QString progress;
  ASSERT_TRUE(test::WaitForMeasuring(run, progress)) << progress.toStdString();
  ASSERT_EQ(::chmod(start.toStdString().c_str(), 0555), 0);
  Outcome o = Workplace::Finish(run);
  ASSERT_EQ(::chmod(start.toStdString().c_str(), 0755), 0);
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  const QString journal = start + "/kavro.journal";
  EXPECT_TRUE(o.err.contains("The run journal " + journal + " cannot be removed: Permission denied. It is marked "
                             "as stale: its points are saved in " + saved + "."))
      << o.err.toStdString();
  PointCollection points;
  MethodParameters parameters;
  std::string error;
  ASSERT_TRUE(LoadMeasurementFile(saved.toStdString(), points, parameters, error)) << error;
  ASSERT_TRUE(QFile::exists(journal));

  QProcess next;
  startAsOther(next, {"run", "--out", out + "/n.kvr", "--step", "20", "--sweep-speed", "200 mV/s"});
  Outcome again = Workplace::Finish(next);
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(again.err.contains("The run journal " + journal + " is stale: its " + QString::number(points.size()) +
                                 " points are saved in " + saved + ". It is removed."))
      << again.err.toStdString();
  EXPECT_FALSE(again.err.contains("never saved")) << again.err.toStdString();
  EXPECT_TRUE(QFile::exists(out + "/n.kvr"));
}

// A FIFO (or a link) under one of the program's own names is refused with
// a message before the station is claimed, never waited on. The station is
// held by another program here: a claim tried first would say so instead.
TEST(CliFileSafety, OwnNamesThatAreNotRegularFilesAreRefusedBeforeTheClaim) {
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"kavro.journal", "kavro.journal cannot be used: it is a FIFO"},
      {"kavro-station.json", "kavro-station.json cannot be used: it is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workplace w;
    if (std::string(c.name) != "kavro-station.json") w.Write("kavro-station.json", kVirtualClock);
    ASSERT_EQ(::mkfifo(w.File(c.name).c_str(), 0600), 0);
    const QByteArray held = "SAMPL " + QByteArray::number(qint64(::getpid())) + " =Other\n";
    {
      QFile state(w.StatePath());
      ASSERT_TRUE(state.open(QIODevice::WriteOnly));
      state.write(held);
    }
    QElapsedTimer t;
    t.start();
    Outcome o = w.Run({"run", "--out", "m.kvr"});
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains("System is used by other program.")) << o.err.toStdString();
    EXPECT_EQ(KindAt(w.Path(c.name)), S_IFIFO);
    EXPECT_FALSE(w.Exists("m.kvr"));
  }
  // Read at every start: a FIFO kavro.ini or posta.cal is named and the
  // defaults are used.
  for (const char* name : {"kavro.ini", "posta.cal"}) {
    SCOPED_TRACE(name);
    Workplace w;
    WriteMeasurement(w.File("m.kvr"), 5);
    ASSERT_EQ(::mkfifo(w.File(name).c_str(), 0600), 0);
    Outcome o = w.Run({"info", "m.kvr"});
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString(name) + " was not loaded: it is a FIFO")) << o.err.toStdString();
  }
}

// A temporary of a save that a kill cut short is removed at the next
// start; one of a process that still runs stays.
TEST(CliFileSafety, StaleTemporariesAreRemovedAtStart) {
  Workplace w;
  WriteMeasurement(w.File("m.kvr"), 5);
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const QString dead = QString::number(gone);
  const QString living = QString::number(::getpid());
  const QString stale = ".kavro.ini.kavro-" + dead + "-1", running = ".kavro.ini.kavro-" + living + "-1";
  w.Write(stale, "half");
  w.Write(running, "busy");
  Outcome o = w.Run({"info", "m.kvr"});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_FALSE(w.Exists(stale));
  EXPECT_TRUE(w.Exists(running));
}

// SIGTERM while an export is being written ends the program and takes the
// temporary file with it; the earlier export stays whole.
TEST(CliFileSafety, SigtermDuringAnExportLeavesNoTemporary) {
  Workplace w;
  WriteMeasurement(w.File("m.kvr"), 16000);
  w.Write("m.txt", "earlier");
  // Any hidden name beside m.txt is a temporary of its write.
  auto temporaries = [&w] { return QDir(w.Path("")).entryList({".m.txt.*"}, QDir::Hidden | QDir::Files); };
  int caught = 0;
  for (int attempt = 0; attempt < 30 && caught < 3; ++attempt) {
    QProcess p;
    w.Start(p, {"export", "m.kvr"});
    // Kill as soon as the temporary is there.
    QElapsedTimer t;
    t.start();
    bool seen = false;
    while (!seen && t.elapsed() < 20000) {
      seen = !temporaries().isEmpty();
      if (!seen && p.waitForFinished(0)) break;
    }
    if (seen) test::SignalKavro(p, SIGTERM);
    p.waitForFinished(20000);
    if (seen && p.exitStatus() == QProcess::CrashExit) ++caught;
    EXPECT_TRUE(temporaries().isEmpty()) << "attempt " << attempt << ": "
                                         << temporaries().join(' ').toStdString();
    const QByteArray text = w.Read("m.txt");
    EXPECT_TRUE(text == "earlier" || text.endsWith("\r\n")) << "attempt " << attempt;
    w.Write("m.txt", "earlier");
  }
  std::printf("kills while the export was written: %d\n", caught);
  if (caught == 0) GTEST_SKIP() << "no kill arrived while the export was being written";
}

// Without XDG_RUNTIME_DIR the simulated station keeps its holders in
// /tmp/kavro-<uid>, which any user may make first. A user of a number of
// its own (no other test meets its folder) finds the folder made by
// another user, open to others or a link, and is told which; without one,
// it is made with mode 0700.
TEST(CliFileSafety, TheFallbackStateFolderMustBeTheUsersOwn) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root, setpriv and a build a second user can reach";
  const uid_t user = 60000 + uid_t(::getpid() % 5000);
  const std::string folder = "/tmp/kavro-" + std::to_string(user);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  OpenFolder work(0755);
  ASSERT_EQ(::chown(work.path().toStdString().c_str(), user, user), 0);
  {
    QFile f(work.Path("kavro-station.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kVirtualClock);
  }
  auto asUser = [&](const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "KAVRO_STATION_STATE", "KAVRO_STATION_CONFIG", "DISPLAY",
                             "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(name);
    env.insert("TMPDIR", "/tmp");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work.path());
    const QString id = QString::number(user);
    p.start("/usr/bin/setpriv",
            QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", test::KavroBinary()} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    return Workplace::Finish(p, 30000);
  };

  Outcome fresh = asUser({"station"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
  EXPECT_TRUE(fresh.out.contains("No stale holders.")) << fresh.out.toStdString();
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::filesystem::remove_all(folder, ec);

  const std::string elsewhere = folder + "-elsewhere";
  struct Case {
    const char* says;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"belongs to another user (uid 0)", [&] { ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0); }},
      {"has mode 0755; it must be 0700",
       [&] {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
         ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
       }},
      {"is a symbolic link",
       [&] {
         ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
         ASSERT_EQ(::chown(elsewhere.c_str(), user, user), 0);
         ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    c.plant();
    const QString named = "The station's state folder " + QString::fromStdString(folder) + " " + c.says;
    Outcome station = asUser({"station"});
    EXPECT_EQ(station.exitCode, 1);
    EXPECT_TRUE(station.err.contains(named)) << station.err.toStdString();
    EXPECT_FALSE(station.out.contains("No stale holders")) << station.out.toStdString();
    Outcome run = asUser({"run", "--step", "20", "--out", "m.kvr"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("System not ready. " + named)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(work.Path("m.kvr")));
    std::filesystem::remove(folder, ec);
    std::filesystem::remove_all(folder, ec);
    std::filesystem::remove_all(elsewhere, ec);
  }
}

// The journal of an interrupted run of `n` points, as the run writes it.
QByteArray JournalOf(int n) {
  std::vector<uint8_t> j(kJournalHeaderSize + std::size_t(n) * kJournalRecordSize);
  EncodeJournalHeader(1715072703, 4242, MethodParameters::Defaults(), j.data());
  for (int i = 0; i < n; ++i)
    EncodeJournalRecord(MeasurePoint{1, -0.2L + 1e-3L * i, 1e-7L, 5e6L},
                        j.data() + kJournalHeaderSize + std::size_t(i) * kJournalRecordSize);
  return QByteArray(reinterpret_cast<const char*>(j.data()), qsizetype(j.size()));
}

// No output reaches one of the program's own files, by any spelling or
// through a link: each is refused as a usage error naming what it is, and
// every file stays as it was (the journal of an interrupted run too).
TEST(CliFileSafety, NoOutputReachesTheProgramsOwnFiles) {
  Workplace w;
  const QString folder = QFileInfo(w.Path("")).fileName();
  const std::pair<const char*, QByteArray> own[] = {
      {"kavro.journal", JournalOf(28)},
      {"kavro-station.json", kVirtualClock},
      {"kavro-crystal.json", "{}"},
  };
  for (const auto& [name, bytes] : own) w.Write(name, bytes);
  WriteMeasurement(w.File("m.kvr"), 20);
  struct Target {
    QString name;
    const char* says;
  };
  const Target targets[] = {
      {"kavro.journal", "it is the run journal"},
      {"./kavro.journal", "it is the run journal"},
      {w.Path("kavro.journal"), "it is the run journal"},
      {"../" + folder + "/kavro.journal", "it is the run journal"},
      {"journal.kvr", "it is the run journal"},  // a link
      {"kavro.ini", "it is the methods and settings file"},  // not there: its place
      {"posta.cal", "it is the calibration file"},
      {"kavro-station.json", "it is the station's settings file"},
      {"station.png", "it is the station's settings file"},  // a link
      {"kavro-crystal.json", "it is the crystal settings file"},
      {"crystal.pdf", "it is the crystal settings file"},  // a link
      {"kavro-view.json", "it is the graph's view settings file"},
  };
  for (const char* link : {"journal.kvr", "station.png", "crystal.pdf"})
    ASSERT_EQ(::symlink(link[0] == 'j' ? "kavro.journal" : link[0] == 's' ? "kavro-station.json" : "kavro-crystal.json",
                        w.File(link).c_str()),
              0);
  const QStringList before = QDir(w.Path("")).entryList(QDir::Files | QDir::Hidden | QDir::System);
  const QByteArray measurement = w.Read("m.kvr");
  for (const Target& t : targets) {
    const QStringList commands[] = {
        {"recover", "--out", t.name},        {"export", "m.kvr", "-o", t.name},
        {"render", "m.kvr", "-o", t.name},   {"print", "m.kvr", "-o", t.name},
        {"run", "--step", "20", "--out", t.name}, {"run", "--step", "20", "--out", "r.kvr", "--txt", t.name},
    };
    for (const QStringList& args : commands) {
      SCOPED_TRACE(args.join(' ').toStdString());
      Outcome o = w.Run(args);
      EXPECT_EQ(o.exitCode, 2) << o.err.toStdString();
      // A run's output whose name says another format is refused for that first.
      if (args[0] != "run" || t.name.endsWith(args.contains("--txt") ? ".txt" : ".kvr")) {
        EXPECT_TRUE(o.err.contains(t.name + ": " + t.says)) << o.err.toStdString();
      }
      EXPECT_FALSE(o.out.contains("Recovered")) << o.out.toStdString();
      for (const auto& [name, bytes] : own) EXPECT_EQ(w.Read(name), bytes) << name;
      EXPECT_EQ(w.Read("m.kvr"), measurement);
      EXPECT_EQ(QDir(w.Path("")).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }
  }
}

// A measurement is never measured over: run --out and recover --out
// refuse an existing file unless --force; export, render and print refuse
// a file that holds a measurement whatever its name, and check every
// target before writing the first; other files are replaced as ever.
TEST(CliFileSafety, AnExistingMeasurementIsReplacedOnlyWhenForced) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  WriteMeasurement(w.File("m.kvr"), 20);
  WriteMeasurement(w.File("m.txt"), 30);  // a measurement under a text's name
  WriteMeasurement(w.File("old.png"), 40);
  w.Write("notes.txt", "not a measurement");
  const QByteArray m = w.Read("m.kvr"), mtxt = w.Read("m.txt"), png = w.Read("old.png");
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case refused[] = {
      {{"run", "--step", "20", "--out", "m.kvr"}, "--out m.kvr: the file exists; give another name, or --force"},
      {{"run", "--step", "20", "--out", "notes.txt"}, "--out writes a .kvr file"},
      {{"run", "--step", "20", "--out", "r.kvr", "--txt", "m.txt"}, "--txt m.txt: the file holds a measurement"},
      {{"recover", "--out", "m.kvr"}, "--out m.kvr: the file exists; give another name, or --force"},
      {{"export", "m.kvr", "-o", "m.txt"}, "m.txt: the file holds a measurement, which is not replaced"},
      {{"export", "m.kvr", "m.txt"}, "m.kvr: the text export would replace the measurement file m.txt"},
      {{"render", "m.kvr", "-o", "old.png"}, "old.png: the file holds a measurement"},
      {{"print", "m.kvr", "-o", "m.txt"}, "m.txt: the file holds a measurement"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Outcome o = w.Run(c.args);
    EXPECT_EQ(o.exitCode, 2) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_EQ(w.Read("m.kvr"), m);
    EXPECT_EQ(w.Read("m.txt"), mtxt);
    EXPECT_EQ(w.Read("old.png"), png);
    EXPECT_FALSE(w.Exists("r.kvr"));
  }
  Outcome text = w.Run({"export", "m.kvr", "-o", "notes.txt"});
  EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
  EXPECT_TRUE(w.Read("notes.txt").contains("\r\n"));
  Outcome forced = w.Run({"run", "--step", "20", "--out", "m.kvr", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
  EXPECT_NE(w.Read("m.kvr"), m);
  w.Write("kavro.journal", JournalOf(28));
  Outcome recovered = w.Run({"recover", "--out", "m.kvr", "--force"});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err.toStdString();
  EXPECT_TRUE(recovered.out.contains("Recovered 28 points")) << recovered.out.toStdString();
  EXPECT_FALSE(w.Exists("kavro.journal"));
}

// A FIFO named as an input, as a settings file or in the environment is
// refused at once with what it is; nothing waits for a writer. Nothing
// of the workplace is read, claimed or written.
TEST(CliFileSafety, FifosNamedAsInputsAreRefusedAtOnce) {
  Workplace w;
  w.Write("kavro-station.json", kVirtualClock);
  WriteMeasurement(w.File("m.kvr"), 20);
  ASSERT_EQ(::mkfifo(w.File("f.kvr").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(w.File("f.json").c_str(), 0600), 0);
  struct Case {
    QStringList args;
    const char* environment;  // KAVRO_STATION_CONFIG, when given
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{"info", "f.kvr"}, nullptr, 2, "The file f.kvr could not be opened: it is a FIFO, not a file."},
      {{"export", "f.kvr"}, nullptr, 2, "f.kvr could not be opened: it is a FIFO, not a file"},
      {{"render", "f.kvr"}, nullptr, 2, "f.kvr could not be opened: it is a FIFO, not a file"},
      {{"print", "f.kvr"}, nullptr, 2, "f.kvr could not be opened: it is a FIFO, not a file"},
      {{"peaks", "f.kvr"}, nullptr, 2, "f.kvr could not be opened: it is a FIFO, not a file"},
      {{"info", "m.kvr", "--crystal-config", "f.json"}, nullptr, 1, "f.json: it is a FIFO, not a file"},
      {{"run", "--step", "20", "--station-config", "f.json"}, nullptr, 1,
       "f.json: cannot be read: it is a FIFO, not a file"},
      {{"run", "--step", "20"}, "f.json", 1, "f.json: cannot be read: it is a FIFO, not a file"},
      {{"run", "--step", "20", "--station-config", "/dev/zero"}, nullptr, 1,
       "/dev/zero: cannot be read: it is a character device, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QElapsedTimer t;
    t.start();
    Outcome o = c.environment ? RunIn(w, w.Path(""), QStringList{"KAVRO_STATION_CONFIG=" + QString(c.environment),
                                                                 test::KavroBinary()} + c.args,
                                      false, "/usr/bin/env")
                              : w.Run(c.args);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_EQ(QDir(w.Path("")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"f.json", "f.kvr", "kavro-station.json", "m.kvr"}));
  }
}

// Another user's file under one of the program's own names (left or
// planted in a shared folder) is not taken as the user's: the settings and
// the calibration fall back to their defaults, the station's settings stop
// the start, the journal is neither recovered, nor discarded, nor replaced
// by a run; each refusal says whose the file is and what to do.
TEST(CliFileSafety, AnotherUsersOwnNamedFilesAreNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const QByteArray journal = JournalOf(28);
  const std::vector<uint8_t> ini = SettingsRecord::Defaults().Encode();
  std::vector<uint8_t> cal(CalibrationTables::kSize);
  CalibrationTables::Neutral().Encode(cal.data());
  const auto bytes = [](const std::vector<uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList args;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {"kavro.ini", bytes(ini), {"info", "m.kvr"}, 0, "kavro.ini was not loaded: it belongs to"},
      {"posta.cal", bytes(cal), {"info", "m.kvr"}, 0, "posta.cal was not loaded: it belongs to"},
      {"kavro-crystal.json", R"({"f0": 6e6})", {"info", "m.kvr"}, 1, "kavro-crystal.json: it belongs to"},
      {"kavro-station.json", kVirtualClock, {"run", "--out", "r.kvr"}, 1, "kavro-station.json cannot be used: it belongs to"},
      {"kavro.journal", journal, {"run", "--out", "r.kvr"}, 1, "kavro.journal cannot be used: it belongs to"},
      {"kavro.journal", journal, {"run", "--out", "r.kvr", "--discard-journal"}, 1, "kavro.journal cannot be used"},
      {"kavro.journal", journal, {"recover", "--out", "r.kvr"}, 1, "kavro.journal cannot be used: it belongs to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " with " + c.name);
    Workplace w;
    WriteMeasurement(w.File("m.kvr"), 5);
    if (std::string(c.name) != "kavro-station.json") w.Write("kavro-station.json", kVirtualClock);
    w.Write(c.name, c.bytes);
    const QByteArray before = w.Read(c.name);
    ASSERT_EQ(::chown(w.File(c.name).c_str(), 65534, 65534), 0);
    Outcome o = w.Run(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("it belongs to the user nobody (uid 65534), not to you")) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains("ask nobody or root to remove it, or start Kavro in a folder of your own"))
        << o.err.toStdString();
    EXPECT_EQ(w.Read(c.name), before);
    EXPECT_FALSE(w.Exists("r.kvr"));
  }
}

}  // namespace
}  // namespace kavro
