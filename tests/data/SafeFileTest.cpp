#include <gtest/gtest.h>
#include <sys/stat.h>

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

class SafeFileTest : public ScratchDir {};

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
