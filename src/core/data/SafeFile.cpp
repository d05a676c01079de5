// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace kavro {

namespace {

// Fault injection state; writes may come from any thread.
std::mutex faultMutex;
int faultOperation = 0;  // 0: none
bool faultAlways = false;
int signalOperation = 0;  // 0: none
int signalToRaise = 0;
int lastOperations = 0;
bool freeSpaceOverridden = false;
std::optional<uint64_t> freeSpaceOverride;

std::string ErrorText(int error) { return std::strerror(error); }

using OperationCounter = file_faults::Operations;

// The temporaries of writes under way, for the signal handler: a slot is
// free (0), being filled (1) or holds a path to remove (2). Only
// async-signal-safe calls touch them from the handler.
constexpr int kPendingSlots = 16;
struct PendingTemporary {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
PendingTemporary pending[kPendingSlots];

int Track(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    int expected = 0;
    if (!pending[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
    pending[i].state.store(2);
    return i;
  }
  return -1;  // more writes at once than slots: that one is not tracked
}

void Untrack(int slot) {
  if (slot >= 0) pending[slot].state.store(0);
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
  for (PendingTemporary& t : pending)
    if (t.state.load() == 2) ::unlink(t.path);
  // The handler was installed to run once (SA_RESETHAND): the signal,
  // blocked until the handler returns, then ends the process as before.
  ::raise(signal);
}

constexpr const char* kTemporaryMark = ".kavro-";

// ".NAME.kavro-PID-RANDOM" beside `target`: the random part (12 letters
// and digits from the kernel's generator) keeps another user from planting
// the names a write will take, which would make its create fail.
std::string TemporaryFor(const std::string& target) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[12] = {};
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n > 0) got += std::size_t(n);
    else if (errno != EINTR) break;
  }
  static std::atomic<unsigned> sequence{0};
  // Without the generator (never on Linux 3.17 and later): time and a count.
  if (got < sizeof random) {
    const unsigned long mix = static_cast<unsigned long>(::time(nullptr)) * 2654435761u + ++sequence;
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i % 8 * 8));
  }
  std::string hidden = ".";
  hidden.append(FileNameOf(target)).append(kTemporaryMark).append(std::to_string(::getpid())).append("-");
  for (unsigned char r : random) hidden.push_back(kAlphabet[r % (sizeof kAlphabet - 1)]);
  return JoinPath(DirectoryOf(target), hidden);
}

// The process id of a temporary's name, 0 when the name is not one.
long TemporaryOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark < 2) return 0;
  const char* at = name.c_str() + mark + std::strlen(kTemporaryMark);
  char* end = nullptr;
  const long pid = std::strtol(at, &end, 10);
  if (end == at || *end != '-' || pid <= 0) return 0;
  // The random part (or an older program's counter): letters and digits.
  const char* part = end + 1;
  if (*part == '\0') return 0;
  for (const char* c = part; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return 0;
  return pid;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

// Why an own-named file of this mode is not used.
std::string OwnKindReason(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link, and Kavro follows none under its own file names";
  return std::string("it is ") + KindOf(mode) + ", not a regular file";
}

// Whose a file is, by login name where the system knows one: "the user
// bob (uid 1001)", else "the user with uid 1001".
std::string OwnerText(uid_t uid) {
  std::vector<char> buffer(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return std::string("the user ") + found->pw_name + " (uid " + std::to_string(uid) + ")";
  return "the user with uid " + std::to_string(uid);
}

// Another user's file under one of the program's own names, planted or
// left in a shared folder, is not this user's settings, calibration or
// measurement: only the user's own files and root's are used.
bool ForeignOwner(const struct stat& st) { return st.st_uid != ::geteuid() && st.st_uid != 0; }

// Why another user's file under an own name is not used, and what to do.
std::string ForeignReason(uid_t owner) {
  std::string who = OwnerText(owner);
  std::string login = who.substr(std::strlen("the user "));
  if (const std::size_t paren = login.find(" (uid "); paren != std::string::npos) login.resize(paren);
  return "it belongs to " + who + ", not to you, and Kavro uses its own files only when they are yours or "
         "root's: ask " + login + " or root to remove it, or start Kavro in a folder of your own";
}

// The folder part of a path for the system calls ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const std::string d = DirectoryOf(path);
  return d.empty() ? std::string(".") : d;
}

// The next name along the link at `link`.
bool FollowLink(const std::string& link, std::string& next) {
  std::vector<char> text(PATH_MAX);
  const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
  if (n < 0 || std::size_t(n) >= text.size()) return false;
  const std::string to(text.data(), std::size_t(n));
  next = !to.empty() && to[0] == '/' ? to : JoinPath(DirectoryOf(link), to);
  return true;
}

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// A descriptor, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where a write goes: its folder, opened a name at a time, and the name in
// it. `folderText` spells the folder with every link on the way replaced by
// its text, for the messages and for the cleanup after a signal.
struct Destination {
  Descriptor folder;
  std::string folderText;
  std::string name;
  std::string Path() const { return JoinPath(folderText, name); }
};

// The names of a path, without the empty ones and ".".
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    std::string name = path.substr(from, slash - from);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    from = slash + 1;
  }
  return names;
}

// Whether the kernel's protected_symlinks rule lets this process follow
// the link of `link` in `folder`: not in a sticky folder writable by all,
// or the link belongs to the user or to the folder's owner.
bool MayFollow(int folder, const struct stat& link) {
  struct stat f {};
  if (::fstat(folder, &f) != 0) return true;  // the write itself will fail
  const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == f.st_uid;
}

constexpr const char* kForeignLink =
    "a symbolic link of another user in a shared folder (sticky and writable by everyone), which Kavro does "
    "not follow";

// Walks `path` from the start folder (the root for an absolute path) one
// name at a time with openat, never letting the kernel follow a link: a
// link on the way to the folder, and the last name's when `followLast`,
// is checked by the rule above and its text put in its place. So a link
// that another user planted anywhere on the way redirects nothing. The
// last name itself is not opened; it is absent or not a link to follow.
bool Walk(const std::string& path, bool followLast, Destination& to, std::string& reason) {
  const auto startAt = [&to](bool root) {
    to.folder.Reset(::open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    to.folderText = root ? "/" : "";
    return to.folder.get() >= 0;
  };
  if (!startAt(!path.empty() && path[0] == '/')) {
    reason = ErrorText(errno);
    return false;
  }
  const std::vector<std::string> names = NamesOf(path);
  std::deque<std::string> rest(names.begin(), names.end());
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    struct stat st {};
    const bool there = ::fstatat(to.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (last && (!there || !S_ISLNK(st.st_mode) || !followLast)) {
      to.name = std::move(name);
      return true;
    }
    if (!there) {
      reason = ErrorText(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!MayFollow(to.folder.get(), st)) {
        reason = last ? std::string("it is ") + kForeignLink
                      : "the folder " + JoinPath(to.folderText, name) + " on its way is " + kForeignLink;
        return false;
      }
      std::vector<char> text(PATH_MAX);
      const ssize_t n = ::readlinkat(to.folder.get(), name.c_str(), text.data(), text.size());
      if (n <= 0 || std::size_t(n) >= text.size() || ++links > kMaxLinks) {
        reason = ErrorText(n < 0 ? errno : links > kMaxLinks ? ELOOP : ENAMETOOLONG);
        return false;
      }
      const std::string target(text.data(), std::size_t(n));
      const std::vector<std::string> inner = NamesOf(target);
      rest.insert(rest.begin(), inner.begin(), inner.end());
      if (target[0] == '/' && !startAt(true)) {
        reason = ErrorText(errno);
        return false;
      }
      if (rest.empty()) break;  // a link to the root
      continue;
    }
    // A folder on the way, ".." included: opened without following a link
    // put in its place meanwhile.
    const int next = ::openat(to.folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      reason = ErrorText(errno);
      return false;
    }
    to.folder.Reset(next);
    to.folderText = JoinPath(to.folderText, name);
  }
  reason = ErrorText(names.empty() && path.empty() ? ENOENT : EISDIR);
  return false;
}

// Every byte, in blocks of kWriteBlock; each block one of `ops`' operations
// where the write is counted (a scratch file's is not).
bool WriteAll(int fd, std::string_view bytes, OperationCounter* ops) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t block = std::min(bytes.size() - done, file_faults::kWriteBlock);
    if (ops && !ops->Next()) return false;
    ssize_t n;
    do {
      n = ::write(fd, bytes.data() + done, block);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A device or pipe: written in place, then flushed.
bool WriteInPlace(const Destination& to, std::string_view bytes, OperationCounter& ops, std::string& reason) {
  // A FIFO without a reader is refused (ENXIO) instead of waiting for one.
  int fd = ops.Next() ? ::openat(to.folder.get(), to.name.c_str(),
                                 O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                      : -1;
  if (fd < 0) {
    reason = errno == ENXIO ? "it is a FIFO that nothing reads" : ErrorText(errno);
    return false;
  }
  // The writes themselves wait for a slow device as ever.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = WriteAll(fd, bytes, &ops);
  int error = errno;
  if (ok) {
    // Devices without a cache to flush answer EINVAL.
    bool flushed = ops.Next() && (::fsync(fd) == 0 || errno == EINVAL);
    if (!flushed) {
      ok = false;
      error = errno;
    }
  }
  if ((!ops.Next() || ::close(fd) != 0) && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) reason = ErrorText(error);
  return ok;
}

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ResolveForWriting(const std::string& path, std::string& target, std::string& reason) {
  Destination to;
  if (!Walk(path, true, to, reason)) return false;
  target = to.Path();
  return true;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& reason,
                     Naming naming) {
  OperationCounter ops;
  // A user's name follows its last link too; under an own name the rename
  // below replaces whatever is there, never what a link there points to,
  // and a FIFO or device is refused.
  Destination to;
  if (!Walk(path, naming == Naming::User, to, reason)) return false;
  const int folder = to.folder.get();
  struct stat st {};
  bool exists = false;
  if (::fstatat(folder, to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    exists = true;
    if (!S_ISREG(st.st_mode)) {
      if (naming == Naming::Own) {
        reason = OwnKindReason(st.st_mode);
        return false;
      }
      return WriteInPlace(to, bytes, ops, reason);
    }
  } else if (errno != ENOENT && naming == Naming::Own) {
    reason = ErrorText(errno);
    return false;
  }
  mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();

  std::string temporary, temporaryName;
  int slot = -1, fd = -1;
  if (ops.Next()) {
    // A name taken already (by chance, the random part makes it so) is
    // tried again under another.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      Untrack(slot);
      temporary = TemporaryFor(to.Path());
      temporaryName = FileNameOf(temporary);
      // Tracked before it exists: a signal right after the create must find it.
      slot = Track(temporary);
      fd = ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    reason = ErrorText(errno);
    Untrack(slot);
    return false;
  }
  if (::fchmod(fd, mode) != 0) {
    // Keeping the earlier file's mode is a courtesy; not a reason to fail.
  }
  bool ok = WriteAll(fd, bytes, &ops) && ops.Next() && ::fsync(fd) == 0;
  int error = errno;
  if ((!ops.Next() || ::close(fd) != 0) && ok) {
    ok = false;
    error = errno;
  }
  if (ok && (!ops.Next() || ::renameat(folder, temporaryName.c_str(), folder, to.name.c_str()) != 0)) {
    ok = false;
    error = errno;
  }
  if (!ok) ::unlinkat(folder, temporaryName.c_str(), 0);
  Untrack(slot);
  if (!ok) {
    reason = ErrorText(error);
    return false;
  }
  // The rename is durable only once the directory entry is on disk.
  int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    bool synced = ops.Next() && (::fsync(dir) == 0 || errno == EINVAL);
    error = errno;
    ::close(dir);
    if (!synced) {
      reason = "the new file may not be on disk: " + ErrorText(error);
      return false;
    }
  }
  return true;
}

namespace {

// Opens a file to read it whole; fd and its stat on Ok. Never waits in
// the open (a FIFO without a writer would block it for good) and reads
// regular files only: a FIFO, a socket or a device named as an input is
// refused with what it is.
ReadStatus OpenToRead(const std::string& path, int& fd, struct stat& st, std::string& reason,
                      Naming naming = Naming::User) {
  const bool own = naming == Naming::Own;
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (own ? O_NOFOLLOW : 0));
  if (fd < 0) {
    if (errno == ENOENT) return ReadStatus::Absent;
    reason = own && errno == ELOOP ? OwnKindReason(S_IFLNK) : ErrorText(errno);
    return ReadStatus::Failed;
  }
  st = {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!known)
      reason = ErrorText(errno);
    else if (own)
      reason = OwnKindReason(st.st_mode);
    else if (S_ISDIR(st.st_mode))
      reason = ErrorText(EISDIR);
    else
      reason = std::string("it is ") + KindOf(st.st_mode) + ", not a file";
    return ReadStatus::Failed;
  }
  if (own && ForeignOwner(st)) {
    ::close(fd);
    reason = ForeignReason(st.st_uid);
    return ReadStatus::Failed;
  }
  return ReadStatus::Ok;
}

// One read, retried when a signal interrupts it; on an error the reason is
// set and the file closed.
bool ReadBlock(int fd, uint8_t* at, std::size_t room, std::size_t& got, std::string& reason) {
  ssize_t n;
  do {
    n = ::read(fd, at, room);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    reason = ErrorText(errno);
    ::close(fd);
    return false;
  }
  got = static_cast<std::size_t>(n);
  return true;
}

}  // namespace

ReadStatus ReadFileInto(const std::string& path, uint8_t* buffer, std::size_t capacity, std::size_t& size,
                        std::string& reason, uint64_t* length) {
  int fd = -1;
  struct stat st;
  if (ReadStatus status = OpenToRead(path, fd, st, reason); status != ReadStatus::Ok) return status;
  std::size_t done = 0;
  bool ended = false;
  while (done < capacity) {
    std::size_t got = 0;
    if (!ReadBlock(fd, buffer + done, capacity - done, got, reason)) return ReadStatus::Failed;
    if (got == 0) {
      ended = true;
      break;
    }
    done += got;
  }
  // A full buffer: the file's length is known without reading the rest.
  if (length) *length = !ended ? std::max<uint64_t>(done, static_cast<uint64_t>(st.st_size)) : done;
  ::close(fd);
  size = done;
  return ReadStatus::Ok;
}

ReadStatus ReadFileStart(const std::string& path, std::size_t limit, std::vector<uint8_t>& out,
                         std::string& reason, Naming naming) {
  int fd = -1;
  struct stat st;
  if (ReadStatus status = OpenToRead(path, fd, st, reason, naming); status != ReadStatus::Ok) return status;
  // Read straight into the caller's buffer: a caller that keeps it between
  // reads saves the allocation (and the page faults of a fresh one).
  std::vector<uint8_t>& data = out;
  data.clear();
  std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  data.resize(std::min(limit, expected > 0 ? expected : std::size_t{4096}));
  std::size_t done = 0;
  while (done < limit) {
    if (done == data.size()) data.resize(std::min(limit, data.size() * 2 + 4096));
    std::size_t got = 0;
    if (!ReadBlock(fd, data.data() + done, data.size() - done, got, reason)) return ReadStatus::Failed;
    if (got == 0) break;
    done += got;
  }
  ::close(fd);
  data.resize(done);
  return ReadStatus::Ok;
}

std::string OwnFileProblem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode))
    return "The file " + path + " cannot be used: " + OwnKindReason(st.st_mode) +
           ". Remove it or give it another name.";
  if (ForeignOwner(st)) return "The file " + path + " cannot be used: " + ForeignReason(st.st_uid) + ".";
  return {};
}

bool OwnedByAnother(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ForeignOwner(st);
}

std::string FolderProblem(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string named = DirectoryOf(path).empty() ? std::string("the current folder")
                                                      : "the folder " + folder;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return named + " does not exist";
    return named + " cannot be reached: " + ErrorText(errno);
  }
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EPERM) return "there is no permission to write in " + named;
    if (errno == EROFS) return named + " is on a read-only file system";
    return named + " cannot be written: " + ErrorText(errno);
  }
  return {};
}

namespace {

// Where a name leads: the file (device and inode) when it is there, else
// the resolved place it would be created at.
struct Place {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string where;
};

Place Locate(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !FollowLink(current, current)) break;
  }
  Place p;
  struct stat st {};
  if (::stat(current.c_str(), &st) == 0) {
    p.exists = true;
    p.device = st.st_dev;
    p.inode = st.st_ino;
    return p;
  }
  char folder[PATH_MAX];
  const std::string name = FileNameOf(current);
  if (::realpath(FolderOf(current).c_str(), folder) != nullptr && name != "." && name != "..")
    p.where = JoinPath(folder, name);
  else
    p.where = current;  // a folder that is not there either: the name as given
  return p;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const Place x = Locate(a), y = Locate(b);
  if (x.exists != y.exists) return false;
  return x.exists ? x.device == y.device && x.inode == y.inode : x.where == y.where;
}

void InstallTemporaryCleanup() {
  // Every signal whose default ends the process (a stray SIGUSR1, an alarm,
  // a closed pipe) takes the temporaries with it.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
                     SIGXCPU, SIGXFSZ}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0) continue;
    // An ignored signal (nohup) or a handler of the caller's stays.
    if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &sa, nullptr);
  }
}

std::size_t RemoveStaleTemporaries(const std::string& directory) {
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!d) return 0;
  std::size_t removed = 0;
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const long pid = TemporaryOwner(e->d_name);
    if (pid == 0 || pid == ::getpid()) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    // A process of that number that still runs may be the writer.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

ScratchFile::~ScratchFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
  Untrack(slot_);
}

bool ScratchFile::Create(const std::string& directory, const std::string& name, std::string& reason,
                         std::string_view contents) {
  const std::string path = TemporaryFor(JoinPath(directory, name));
  const int slot = Track(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, contents, nullptr)) {
    reason = ErrorText(errno);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    Untrack(slot);
    return false;
  }
  ::close(fd);
  path_ = path;
  slot_ = slot;
  return true;
}

bool FreeSpace(const std::string& directory, uint64_t& bytes) {
  {
    std::lock_guard lock(faultMutex);
    if (freeSpaceOverridden) {
      if (!freeSpaceOverride) return false;
      bytes = *freeSpaceOverride;
      return true;
    }
  }
  struct statvfs vfs {};
  if (::statvfs(directory.empty() ? "." : directory.c_str(), &vfs) != 0) return false;
  bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

namespace file_faults {
void FailAt(int operation, bool always) {
  std::lock_guard lock(faultMutex);
  faultOperation = operation;
  faultAlways = always;
}
void RaiseAt(int operation, int signal) {
  std::lock_guard lock(faultMutex);
  signalOperation = operation;
  signalToRaise = signal;
}
void Clear() {
  FailAt(0, false);
  RaiseAt(0, 0);
}
Operations::Operations() {
  std::lock_guard lock(faultMutex);
  operation_ = faultOperation;
  always_ = faultAlways;
  lastOperations = 0;
}
bool Operations::Next() {
  std::unique_lock lock(faultMutex);
  ++count_;
  lastOperations = count_;
  if (signalOperation != 0 && count_ == signalOperation) {
    const int signal = signalToRaise;
    signalOperation = 0;
    lock.unlock();
    ::raise(signal);
    lock.lock();
  }
  if (operation_ != 0 && count_ == operation_) {
    if (!always_) faultOperation = 0;
    errno = EIO;
    return false;
  }
  return true;
}
int LastOperationCount() {
  std::lock_guard lock(faultMutex);
  return lastOperations;
}
void SetFreeSpace(std::optional<uint64_t> bytes) {
  std::lock_guard lock(faultMutex);
  freeSpaceOverridden = true;
  freeSpaceOverride = bytes;
}
void ClearFreeSpace() {
  std::lock_guard lock(faultMutex);
  freeSpaceOverridden = false;
  freeSpaceOverride.reset();
}
}  // namespace file_faults

}  // namespace kavro
