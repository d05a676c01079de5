// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way this program writes and reads its files.
//
// A write goes to a temporary file in the target's directory, is flushed to
// disk, renamed over the target and the directory is synced, so a failed
// write never leaves a half-written file in place of the earlier one.
// Failures come back as a reason text (the system's error text) for the
// caller's message; nothing throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

// directory + "/" + name without a doubled separator ("/" + "kavro.ini" is
// "/kavro.ini"); an empty directory gives the name alone.
std::string JoinPath(const std::string& directory, const std::string& name);
// The directory part of a path ("" for a bare name, "/" for "/name").
std::string DirectoryOf(const std::string& path);
// The name without its directory.
std::string FileNameOf(const std::string& path);

// Whose name a file goes by.
//   Own: a name the program chooses itself (kavro.ini, posta.cal, the run
//   journal, the station's settings file, a measurement named after the
//   time). Such a file is used only when it is absent or a regular file:
//   never through a symbolic link, never a FIFO or a device, which another
//   user could plant in a shared folder to redirect or block the program.
//   User: a name the user gave (Save as, --out, -o). A symbolic link is
//   followed, except where the kernel's protected_symlinks rule would not:
//   a link in a sticky folder writable by everyone that belongs neither to
//   the user nor to the folder's owner.
enum class Naming { User, Own };

// Replaces the file at `path` by `bytes`. A user-named target that is not a
// regular file (a device such as /dev/full) is written in place, since it
// cannot be replaced by a rename, and never waits for a reader (a FIFO
// without one is refused); a symbolic link is followed to the file it
// names. The temporary file is removed on every way out, a signal that
// ends the process included (InstallTemporaryCleanup).
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason,
                     Naming naming = Naming::User);
inline bool WriteFileSafely(const std::string& path, const uint8_t* data, std::size_t size,
                            std::string& reason, Naming naming = Naming::User) {
  return WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(data), size), reason,
                         naming);
}

// The file a user-named `path` would be written to, its links followed by
// the rule above; false (with the reason) where the rule refuses a link.
bool ResolveForWriting(const std::string& path, std::string& target, std::string& reason);

// Empty when `path` is absent or a regular file of the user's or root's;
// else the message that refuses it, naming the file and what it is, or
// whose it is and what to do. For the program's own names, checked before
// anything is claimed.
std::string OwnFileProblem(const std::string& path);
// Whether `path` is a regular file that belongs to neither the user nor
// root: under an own name it is refused as above, and never removed.
bool OwnedByAnother(const std::string& path);

// Empty when the folder `path` would be written into exists and may be
// written by this process; else why not ("the folder /data does not exist",
// "there is no permission to write in the folder /data").
std::string FolderProblem(const std::string& path);

// Whether two names reach one file: its device and inode, after following
// every link; for a file that is not there yet, the place it would be
// created at (the folder resolved, "." and ".." gone).
bool SameFile(const std::string& a, const std::string& b);

// Temporary files are named ".NAME.kavro-PID-RANDOM" beside NAME, so that
// the program knows its own and nobody can plant the name a write takes.
// InstallTemporaryCleanup makes every signal that would end the process
// (SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGPIPE, ...) remove those of
// writes under way before the process ends; RemoveStaleTemporaries deletes those in
// `directory` that belong to this user and to processes that no longer
// run (a kill, a crash), and returns how many.
void InstallTemporaryCleanup();
std::size_t RemoveStaleTemporaries(const std::string& directory);

// A file of this program's temporary naming in `directory`, for a writer
// that needs a name (the PDF printer) or a copy to be tried (a station's
// settings): created on Create holding `contents` (written as they are,
// no test fault counted), removed when this goes and by the cleanup on a
// signal.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool Create(const std::string& directory, const std::string& name, std::string& reason,
              std::string_view contents = {});
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int slot_ = -1;
};

enum class ReadStatus { Ok, Absent, Failed };
// What a load of one of the program's files came to. Refused: the file is
// there but was not used; the error text says why.
enum class LoadResult { Loaded, Absent, Refused };
// Reads at most `limit` bytes from the start of the file. Absent: there is
// no file of that name (reason stays empty).
// Every file is opened without waiting (O_NONBLOCK) and read only when it
// is a regular file ("it is a FIFO, not a file"); an own-named one is
// also opened without following a link (O_NOFOLLOW) and read only when it
// belongs to the user or to root (the reason names its owner).
ReadStatus ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& out,
                         std::string& reason, Naming naming = Naming::User);

// The same into the caller's buffer of `capacity` bytes; `size` is set on
// Ok. A file reader that moves large files keeps a buffer aligned to a
// cache line: the kernel's copy into a buffer 16 bytes off a 32-byte
// boundary runs several times slower. `length`, when given, is set on Ok to
// the length of the file, which may exceed what the buffer took.
ReadStatus ReadFileInto(const std::string& path, uint8_t* buffer, std::size_t capacity, std::size_t& size,
                        std::string& reason, uint64_t* length = nullptr);

// Free bytes for an unprivileged writer on the file system of `directory`;
// false when it cannot be determined.
bool FreeSpace(const std::string& directory, uint64_t& bytes);

// Test hooks. A write counts its operations from 1: creating the temporary
// file, each write of a block of at most kWriteBlock bytes, the flush to
// disk, the close, the rename, the sync of the directory. A fault makes
// operation N fail with an I/O error, in the next write only (once) or in
// every write until cleared. Operations before the rename leave the earlier
// file as it was; a failed directory sync is reported although the new file
// is already in place.
namespace file_faults {
constexpr std::size_t kWriteBlock = 64 * 1024;
void FailAt(int operation, bool always = false);
// Raises `signal` in the writing thread at operation N of the next write
// (once), as a user's kill arriving in the middle of it.
void RaiseAt(int operation, int signal);
void Clear();
// How many operations the last write performed (up to a failure).
int LastOperationCount();
// The operations of one write that does not replace a whole file (the run
// journal's appends), counted and failed under the same fault as above.
class Operations {
 public:
  Operations();
  // false (errno = EIO) when this operation is the one to fail.
  bool Next();

 private:
  int operation_ = 0;
  bool always_ = false;
  int count_ = 0;
};
// Free space as the program will see it: a number of bytes, or nullopt for
// "cannot be determined". ClearFreeSpace() returns to the real query.
void SetFreeSpace(std::optional<uint64_t> bytes);
void ClearFreeSpace();
}  // namespace file_faults

}  // namespace kavro
