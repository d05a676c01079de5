// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "DataTestSupport.h"
#include "data/SafeFile.h"

namespace kavro {
namespace {

using namespace testing_data;

TEST(Paths, JoinWithoutDoubledSeparator) {
  struct Case {
    const char* directory;
    const char* joined;
  };
  const Case cases[] = {{"/", "/kavro.ini"}, {"/home/lab", "/home/lab/kavro.ini"},
                        {"/home/lab/", "/home/lab/kavro.ini"}, {"", "kavro.ini"}, {"rel", "rel/kavro.ini"}};
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.directory, "kavro.ini"), c.joined) << c.directory;
  EXPECT_EQ(DirectoryOf("/data/run.kvr"), "/data");
  EXPECT_EQ(DirectoryOf("/run.kvr"), "/");
  EXPECT_EQ(DirectoryOf("run.kvr"), "");
  EXPECT_EQ(FileNameOf("/data/run.kvr"), "run.kvr");
  EXPECT_EQ(FileNameOf("run.kvr"), "run.kvr");
}

class SafeFileTest : public ScratchDir {
 protected:
  // A folder "shared" that everyone may write, sticky as /tmp is.
  std::string SharedFolder() {
    const std::string shared = Path("shared");
    EXPECT_EQ(::mkdir(shared.c_str(), 0777), 0);
    EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
    return shared;
  }
};

TEST_F(SafeFileTest, ReplacesTheFileAndKeepsItsMode) {
  std::string path = Path("a.bin"), reason;
  WriteAll(path, Bytes{1, 2, 3});
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileSafely(path, "new", reason)) << reason;
  EXPECT_EQ(ReadAll(path), (Bytes{'n', 'e', 'w'}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(OtherFiles(dir, {"a.bin"}).empty());
}

// A save leaves no file open behind it (the replaced file's blocks are
// released with its last name), however many saves come in a row.
TEST_F(SafeFileTest, ReplacedFilesAreReleased) {
  auto openFiles = [] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
  };
  std::string path = Path("a.bin"), reason;
  ASSERT_TRUE(WriteFileSafely(path, "first", reason)) << reason;
  const int before = openFiles();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteFileSafely(path, std::string(1000 + i, 'x'), reason)) << reason;
  EXPECT_EQ(ReadAll(path).size(), 1199u);
  EXPECT_EQ(openFiles(), before);
  EXPECT_TRUE(OtherFiles(dir, {"a.bin"}).empty());
}

TEST_F(SafeFileTest, FaultAtEveryOperationLeavesTheEarlierFile) {
  std::string path = Path("a.bin"), reason;
  const Bytes earlier{9, 8, 7};
  std::string content(3 * file_faults::kWriteBlock + 5, 'x');  // four blocks
  WriteAll(path, earlier);
  ASSERT_TRUE(WriteFileSafely(path, content, reason));
  // create, four blocks, flush, close, rename, directory sync
  const int operations = file_faults::LastOperationCount();
  ASSERT_EQ(operations, 9);
  const int rename = operations - 1;
  for (int n = 1; n < rename + 1; ++n) {
    WriteAll(path, earlier);
    file_faults::FailAt(n);
    reason.clear();
    EXPECT_FALSE(WriteFileSafely(path, content, reason)) << n;
    EXPECT_EQ(reason, std::strerror(EIO)) << n;
    EXPECT_EQ(ReadAll(path), earlier) << "operation " << n;
    EXPECT_TRUE(OtherFiles(dir, {"a.bin"}).empty()) << n;
  }
  // The directory sync comes after the rename: reported, new file in place.
  WriteAll(path, earlier);
  file_faults::FailAt(operations);
  EXPECT_FALSE(WriteFileSafely(path, content, reason));
  EXPECT_EQ(ReadAll(path).size(), content.size());
}

TEST_F(SafeFileTest, FaultOnceOrAlways) {
  std::string path = Path("a.bin"), reason;
  file_faults::FailAt(2);
  EXPECT_FALSE(WriteFileSafely(path, "x", reason));
  EXPECT_TRUE(WriteFileSafely(path, "x", reason));
  file_faults::FailAt(2, true);
  EXPECT_FALSE(WriteFileSafely(path, "y", reason));
  EXPECT_FALSE(WriteFileSafely(path, "y", reason));
  file_faults::Clear();
  EXPECT_TRUE(WriteFileSafely(path, "y", reason));
  EXPECT_EQ(ReadAll(path), Bytes{'y'});
}

TEST_F(SafeFileTest, RealFailures) {
  std::string reason;
  // A full device is written in place (never renamed over) and reports it.
  EXPECT_FALSE(WriteFileSafely("/dev/full", "data", reason));
  EXPECT_EQ(reason, std::strerror(ENOSPC));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  reason.clear();
  EXPECT_FALSE(WriteFileSafely(Path("missing/a.bin"), "data", reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));
}

// What a name in the folder is, for the tables below.
enum class Planted { LinkToVictim, DanglingLink, Fifo, Folder };

void Plant(Planted what, const std::string& at, const std::string& victim) {
  switch (what) {
    case Planted::LinkToVictim: ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0); break;
    case Planted::DanglingLink: ASSERT_EQ(::symlink((victim + ".none").c_str(), at.c_str()), 0); break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Planted::Folder: ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); break;
  }
}

mode_t KindAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The program's own names are written and read only as regular files:
// whatever else is planted under them is refused, named, and left as it
// is, and so is what a link points to. Nothing waits on a FIFO.
TEST_F(SafeFileTest, OwnNamesAreNeverFollowedNorWaitedOn) {
  const struct {
    Planted what;
    const char* kind;
  } cases[] = {{Planted::LinkToVictim, "symbolic link"},
               {Planted::DanglingLink, "symbolic link"},
               {Planted::Fifo, "FIFO"},
               {Planted::Folder, "folder"}};
  const Bytes thesis{'t', 'h', 'e', 's', 'i', 's'};
  const std::string victim = Path("thesis.tex");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    WriteAll(victim, thesis);
    const std::string own = Path("kavro.journal");
    Plant(c.what, own, victim);
    const mode_t kind = KindAt(own);
    std::string reason;
    EXPECT_FALSE(WriteFileSafely(own, "journal", reason, Naming::Own));
    EXPECT_NE(reason.find(c.kind), std::string::npos) << reason;
    std::vector<uint8_t> read;
    reason.clear();
    EXPECT_EQ(ReadFileStart(own, 100, read, reason, Naming::Own), ReadStatus::Failed);
    EXPECT_NE(reason.find(c.kind), std::string::npos) << reason;
    const std::string problem = OwnFileProblem(own);
    EXPECT_NE(problem.find(own), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.kind), std::string::npos) << problem;
    EXPECT_EQ(KindAt(own), kind);
    EXPECT_EQ(ReadAll(victim), thesis);
    EXPECT_FALSE(std::filesystem::exists(victim + ".none"));
    EXPECT_TRUE(OtherFiles(dir, {"kavro.journal", "thesis.tex"}).empty());
    std::filesystem::remove(own);
  }
  // Absent and regular are the two kinds that are used.
  EXPECT_EQ(OwnFileProblem(Path("kavro.ini")), "");
  std::string reason;
  ASSERT_TRUE(WriteFileSafely(Path("kavro.ini"), "ini", reason, Naming::Own)) << reason;
  EXPECT_EQ(OwnFileProblem(Path("kavro.ini")), "");
  EXPECT_EQ(ReadAll(Path("kavro.ini")), (Bytes{'i', 'n', 'i'}));
}

// Who owns a link and the shared sticky folder it is in, and whether the
// kernel's protected_symlinks rule follows it: not another user's link,
// unless the folder is that user's too.
struct LinkRuleCase {
  uid_t linkOwner;
  uid_t folderOwner;
  bool followed;
};
constexpr uid_t kOtherUser = 65534;
constexpr LinkRuleCase kLinkRuleCases[] = {{kOtherUser, 0, false}, {0, 0, true}, {kOtherUser, kOtherUser, true}};

// A user's name follows a link, but not one that another user planted in a
// shared sticky folder (the kernel's protected_symlinks rule); a FIFO
// without a reader is refused at once.
TEST_F(SafeFileTest, UserNamesFollowLinksAsTheKernelRuleWould) {
  const Bytes thesis{'t', 'h', 'e', 's', 'i', 's'};
  const std::string victim = Path("thesis.tex");
  WriteAll(victim, thesis);
  std::string reason;
  // The user's own link in a private folder: written through, link kept.
  ASSERT_EQ(::symlink("thesis.tex", Path("mine.txt").c_str()), 0);
  ASSERT_TRUE(WriteFileSafely(Path("mine.txt"), "new", reason)) << reason;
  EXPECT_EQ(KindAt(Path("mine.txt")), S_IFLNK);
  EXPECT_EQ(ReadAll(victim), (Bytes{'n', 'e', 'w'}));

  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(WriteFileSafely(fifo, "data", reason));
  EXPECT_NE(reason.find("FIFO"), std::string::npos) << reason;
  EXPECT_EQ(KindAt(fifo), S_IFIFO);

  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to plant";
  const std::string shared = SharedFolder();
  for (const LinkRuleCase& c : kLinkRuleCases) {
    SCOPED_TRACE(testing::Message() << "link of " << c.linkOwner << " in a folder of " << c.folderOwner);
    WriteAll(victim, thesis);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    const std::string link = JoinPath(shared, "out.txt");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
    reason.clear();
    EXPECT_EQ(WriteFileSafely(link, "over", reason), c.followed) << reason;
    const Bytes over{'o', 'v', 'e', 'r'};
    EXPECT_EQ(ReadAll(victim), c.followed ? over : thesis);
    EXPECT_EQ(KindAt(link), S_IFLNK);
    if (!c.followed) {
      EXPECT_NE(reason.find("shared folder"), std::string::npos) << reason;
    }
    std::filesystem::remove(link);
  }
}

// The same rule holds for every folder on the way: a link that another
// user planted in a shared sticky folder, standing for a folder of the
// victim's, is not followed, whether the path names it or reaches it
// through a link of the user's own.
TEST_F(SafeFileTest, ALinkOnTheWayIsFollowedOnlyAsTheKernelRuleWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to plant";
  const Bytes thesis{'t', 'h', 'e', 's', 'i', 's'};
  ASSERT_EQ(::mkdir(Path("victim").c_str(), 0700), 0);
  const std::string victim = Path("victim/thesis.kvr");
  const std::string shared = SharedFolder();
  ASSERT_EQ(::symlink(Path("victim").c_str(), JoinPath(shared, "d").c_str()), 0);
  ASSERT_EQ(::symlink("shared/d", Path("mine").c_str()), 0);  // the user's own link toward it
  for (const LinkRuleCase& c : kLinkRuleCases) {
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(::lchown(JoinPath(shared, "d").c_str(), c.linkOwner, 0), 0);
    for (const std::string& path : {JoinPath(shared, "d/thesis.kvr"), Path("mine/thesis.kvr"),
                                    JoinPath(shared, "d/../victim/thesis.kvr")}) {
      for (Naming naming : {Naming::User, Naming::Own}) {
        SCOPED_TRACE(testing::Message() << path << (naming == Naming::Own ? " (own name)" : "") << ", link of "
                                        << c.linkOwner << " in a folder of " << c.folderOwner);
        WriteAll(victim, thesis);
        std::string reason, target;
        EXPECT_EQ(ResolveForWriting(path, target, reason), c.followed) << reason;
        if (c.followed) {
          EXPECT_TRUE(SameFile(target, victim)) << target;
        }
        reason.clear();
        EXPECT_EQ(WriteFileSafely(path, "over", reason, naming), c.followed) << reason;
        EXPECT_EQ(ReadAll(victim), c.followed ? (Bytes{'o', 'v', 'e', 'r'}) : thesis);
        if (!c.followed) {
          EXPECT_EQ(reason, "the folder " + JoinPath(shared, "d") +
                                " on its way is a symbolic link of another user in a shared folder (sticky and "
                                "writable by everyone), which Kavro does not follow");
        }
        EXPECT_EQ(KindAt(JoinPath(shared, "d")), S_IFLNK);
      }
    }
  }
}

TEST_F(SafeFileTest, SameFileComparesFilesNotNames) {
  WriteAll(Path("m.kvr"), Bytes{1});
  WriteAll(Path("other.kvr"), Bytes{1});
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("m.kvr", Path("link.kvr").c_str()), 0);
  ASSERT_EQ(::symlink("new.kvr", Path("ahead.kvr").c_str()), 0);  // dangling
  ASSERT_EQ(::link(Path("m.kvr").c_str(), Path("hard.kvr").c_str()), 0);
  ASSERT_EQ(::symlink(dir.c_str(), Path("here").c_str()), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {Path("m.kvr"), Path("m.kvr"), true},
      {Path("m.kvr"), dir + "/./m.kvr", true},
      {Path("m.kvr"), Path("sub/../m.kvr"), true},
      {Path("m.kvr"), Path("link.kvr"), true},
      {Path("m.kvr"), Path("hard.kvr"), true},
      {Path("m.kvr"), Path("here/m.kvr"), true},
      {Path("m.kvr"), Path("other.kvr"), false},
      {Path("new.kvr"), Path("sub/../new.kvr"), true},  // neither there yet
      {Path("new.kvr"), Path("here/new.kvr"), true},
      {Path("new.kvr"), Path("ahead.kvr"), true},
      {Path("new.kvr"), Path("new.txt"), false},
      {Path("new.kvr"), Path("m.kvr"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
  // Relative names against absolute ones.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_TRUE(SameFile("m.kvr", Path("m.kvr")));
  EXPECT_TRUE(SameFile("./new.kvr", Path("new.kvr")));
  EXPECT_FALSE(SameFile("new.kvr", "m.kvr"));
  std::filesystem::current_path(cwd);
}

TEST_F(SafeFileTest, FolderProblemNamesTheReason) {
  WriteAll(Path("file"), Bytes{1});
  EXPECT_EQ(FolderProblem(Path("a.txt")), "");
  EXPECT_EQ(FolderProblem(Path("missing/a.txt")), "the folder " + Path("missing") + " does not exist");
  EXPECT_EQ(FolderProblem(Path("file/a.txt")), Path("file") + " is not a folder");
  // Root writes in every folder; the command line's tests lock one for a
  // second user.
  if (::geteuid() != 0) {
    ASSERT_EQ(::mkdir(Path("locked").c_str(), 0500), 0);
    EXPECT_EQ(FolderProblem(Path("locked/a.txt")),
              "there is no permission to write in the folder " + Path("locked"));
  }
}

// A temporary left by a process that is gone (killed in the middle of a
// write) is removed; one of a living process, a name that is not of this
// program's naming and a link of that naming are left.
TEST_F(SafeFileTest, StaleTemporariesOfEndedProcessesAreRemoved) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string living = std::to_string(::getppid());
  const std::vector<std::string> stale = {".kavro.ini.kavro-" + dead + "-1", ".run.kvr.kavro-" + dead + "-17",
                                          ".kavro.journal.kavro-" + dead + "-Ab3dE9fGh2Jk"};
  const std::vector<std::string> kept = {".kavro.ini.kavro-" + living + "-1", ".notes.kavro-" + dead,
                                         ".x.kavro-" + dead + "-2.b", ".z.kavro-" + dead + "-", "kavro.ini"};
  for (const auto& name : stale) WriteAll(Path(name), Bytes{1});
  for (const auto& name : kept) WriteAll(Path(name), Bytes{1});
  const std::string link = ".y.kavro-" + dead + "-3";
  ASSERT_EQ(::symlink("kavro.ini", Path(link).c_str()), 0);
  EXPECT_EQ(RemoveStaleTemporaries(dir), stale.size());
  std::vector<std::string> left = kept;
  left.push_back(link);
  EXPECT_TRUE(OtherFiles(dir, left).empty());
  for (const auto& name : left) EXPECT_NE(KindAt(Path(name)), 0u) << name;
}

// A kill in the middle of a write ends the process as it would have, and
// takes the temporary with it; the earlier file stays.
TEST_F(SafeFileTest, SignalDuringAWriteRemovesItsTemporary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Bytes earlier{9, 8, 7};
  const std::string path = Path("run.txt");
  // The child runs the test afresh, with a scratch folder of its own: it
  // writes into this one, named in the environment it inherits.
  ::setenv("KAVRO_TEST_WRITE_TARGET", path.c_str(), 0);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE}) {
    WriteAll(path, earlier);
    EXPECT_EXIT(
        {
          InstallTemporaryCleanup();
          file_faults::RaiseAt(3, signal);  // after the first block
          std::string reason;
          WriteFileSafely(std::getenv("KAVRO_TEST_WRITE_TARGET"),
                          std::string(2 * file_faults::kWriteBlock, 'x'), reason);
          std::_Exit(0);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_TRUE(OtherFiles(dir, {"run.txt"}).empty()) << signal;
  }
  ::unsetenv("KAVRO_TEST_WRITE_TARGET");
}

// Temporary names cannot be planted: another user who fills the folder
// with every name of this process's counter does not stop the write.
TEST_F(SafeFileTest, PlantedTemporaryNamesDoNotStopAWrite) {
  const std::string pid = std::to_string(::getpid());
  for (int n = 1; n <= 1200; ++n) WriteAll(Path(".kavro.journal.kavro-" + pid + "-" + std::to_string(n)), Bytes{1});
  std::string reason;
  ASSERT_TRUE(WriteFileSafely(Path("kavro.journal"), std::string("header"), reason, Naming::Own)) << reason;
  EXPECT_EQ(ReadAll(Path("kavro.journal")), (Bytes{'h', 'e', 'a', 'd', 'e', 'r'}));
  ScratchFile scratch;
  ASSERT_TRUE(scratch.Create(dir, "kavro.journal", reason)) << reason;
  // The random part: two writes never share a name.
  const std::string a = FileNameOf(scratch.path());
  ScratchFile other;
  ASSERT_TRUE(other.Create(dir, "kavro.journal", reason)) << reason;
  EXPECT_NE(a, FileNameOf(other.path()));
}

TEST_F(SafeFileTest, ScratchFileGoesWithItsOwner) {
  std::string name, reason;
  {
    ScratchFile scratch;
    ASSERT_TRUE(scratch.Create(dir, "report.pdf", reason)) << reason;
    name = scratch.path();
    EXPECT_EQ(DirectoryOf(name), dir);
    EXPECT_EQ(KindAt(name), S_IFREG);
    EXPECT_EQ(FileNameOf(name).rfind(".report.pdf.kavro-", 0), 0u) << name;
  }
  EXPECT_EQ(KindAt(name), 0u);
}

TEST_F(SafeFileTest, ReadFileStart) {
  std::vector<uint8_t> out{42};
  std::string reason;
  EXPECT_EQ(ReadFileStart(Path("none"), 10, out, reason), ReadStatus::Absent);
  EXPECT_EQ(out, Bytes{42});
  EXPECT_EQ(ReadFileStart(dir, 10, out, reason), ReadStatus::Failed);
  EXPECT_EQ(reason, std::strerror(EISDIR));
  Bytes big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  WriteAll(Path("big"), big);
  ASSERT_EQ(ReadFileStart(Path("big"), 1000000, out, reason), ReadStatus::Ok);
  EXPECT_EQ(out, big);
  ASSERT_EQ(ReadFileStart(Path("big"), 384, out, reason), ReadStatus::Ok);
  EXPECT_EQ(out, Bytes(big.begin(), big.begin() + 384));
}

TEST_F(SafeFileTest, FreeSpaceRealAndOverridden) {
  uint64_t bytes = 0;
  EXPECT_TRUE(FreeSpace(dir, bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(FreeSpace(Path("missing"), bytes));
  file_faults::SetFreeSpace(1243);
  ASSERT_TRUE(FreeSpace(dir, bytes));
  EXPECT_EQ(bytes, 1243u);
  file_faults::SetFreeSpace(std::nullopt);
  EXPECT_FALSE(FreeSpace(dir, bytes));
}

}  // namespace
}  // namespace kavro
