// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::sim {
namespace {

// The index is the slot number used throughout, and FreeChannel counts on CLOKK1 standing at index
// 4. The names are also the keys written to the file, so a renamed slot no longer finds its stored
// line.
const char* const kSlotNames[kSlotCount] = {"SAMPL",  "VOUT",   "POSTA",  "HERZA",
                                            "CLOKK1", "CLOKK2", "CLOKK3", "CLOKK4"};

// The file holds eight short lines; more than this is not ours.
constexpr size_t kMaxFileSize = 64 * 1024;

// Escaping the space and control bytes keeps a holder within one line: "A b%" becomes "A%20b%25".
// The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, pass unchanged
// instead of comparing as negative.
std::string Encode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x21 || c == '%' || c == 0x7F) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Encode. `out` is assigned only on success, so a malformed text leaves it as it was.
bool Decode(const std::string& s, std::string* out) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r.push_back(s[i]);
      continue;
    }
    // Both hex digits must be present: in "%4" the size is 2, so i + 2 reaches it and the text is
    // refused.
    if (i + 2 >= s.size()) return false;
    int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    r.push_back(char(hi * 16 + lo));
    i += 2;
  }
  *out = std::move(r);
  return true;
}

// Private directory under /tmp: ours, a real directory, mode 0700. Anyone
// may create /tmp/kavro-<uid> first; the holders in a directory of another
// user's could be read, changed or withheld by that user. Empty when it
// can be used, else why not.
std::string PrivateDirectory(const std::string& dir) {
  const std::string what = "The station's state folder " + dir;
  const std::string remedy = " Remove it, or set XDG_RUNTIME_DIR to a folder of your own.";
  // A folder that already exists is no error here; it has to pass the same checks below as a new
  // one.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return what + " cannot be made: " + std::strerror(errno) + ".";
  struct stat st;
  // lstat examines the name itself. stat would follow a symbolic link and report its target, and
  // the link test below could never hold.
  if (lstat(dir.c_str(), &st) != 0) return what + " cannot be examined: " + std::strerror(errno) + ".";
  if (S_ISLNK(st.st_mode)) return what + " is a symbolic link, not a folder of its own." + remedy;
  if (!S_ISDIR(st.st_mode)) return what + " is not a folder." + remedy;
  if (st.st_uid != getuid())
    return what + " belongs to another user (uid " + std::to_string(st.st_uid) + ")." + remedy;
  // The mask includes the setuid, setgid and sticky bits, so a folder of mode 1700 is refused too.
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return what + " has mode " + mode + "; it must be 0700, open to its owner only." + remedy;
  }
  return {};
}

bool ProcessStat(long pid, char* state, unsigned long long* start);

// This process's start time as /proc gives it; 0 where it cannot be read.
unsigned long long ProcessStart(long pid) {
  char state = 0;
  unsigned long long start = 0;
  return ProcessStat(pid, &state, &start) ? start : 0;
}

}  // namespace

// The first variable that is set and not empty wins, and its path is taken unchecked; only the
// /tmp fallback goes through PrivateDirectory. An empty result makes Acquire fail, and with it
// every access.
std::string StateFile::DefaultPath(std::string* problem) {
  if (const char* p = std::getenv("KAVRO_STATION_STATE"); p && *p) return p;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
    return std::string(r) + "/kavro-station.state";
  std::string dir = "/tmp/kavro-" + std::to_string(getuid());
  if (std::string why = PrivateDirectory(dir); !why.empty()) {
    if (problem) *problem = why;
    return {};
  }
  return dir + "/station.state";
}

StateFile::StateFile(std::string path) : path_(std::move(path)) {}

StateFile::~StateFile() {
  if (heldFd_ >= 0 && heldBy_ == getpid()) close(heldFd_);
}

int StateFile::Acquire() {
  // Within Lock the held descriptor must be reused. flock belongs to the open file, so a second
  // open here would wait forever for this process's own lock.
  if (heldFd_ >= 0 && heldBy_ == getpid()) return heldFd_;
  if (path_.empty()) return -1;
  // O_NOFOLLOW refuses a symbolic link in place of the file, and O_CLOEXEC keeps the descriptor,
  // and so the lock, out of programs started by exec.
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

void StateFile::Release(int fd) {
  // The descriptor held by Lock stays open until the outermost Unlock.
  if (fd == heldFd_) return;
  close(fd);  // closing drops the flock
}

bool StateFile::Load(int fd, Holders* out) {
  Holders h;
  std::string content;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    content.append(buf, size_t(n));
    at += n;
    if (content.size() > kMaxFileSize) return false;
  }
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || b + 1 >= line.size() || line[b + 1] != '=') continue;
    std::string name = line.substr(0, a);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (name != kSlotNames[slot]) continue;
      std::string text;
      if (!Decode(line.substr(b + 2), &text) || text.size() > kMaxHolderLength) break;
      h.text[slot] = text;
      char* end = nullptr;
      h.pid[slot] = std::strtol(line.c_str() + a + 1, &end, 10);
      if (end && *end == '/') h.start[slot] = std::strtoull(end + 1, nullptr, 10);
    }
  }
  *out = h;
  return true;
}

bool StateFile::Store(int fd, const Holders& h) {
  std::string content;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    content += kSlotNames[slot];
    content += ' ';
    content += std::to_string(h.text[slot].empty() ? 0 : h.pid[slot]);
    if (!h.text[slot].empty() && h.start[slot] != 0) content += "/" + std::to_string(h.start[slot]);
    content += " =";
    content += Encode(h.text[slot]);
    content += '\n';
  }
  // Written over the old content, then cut to its length: a file cut to
  // nothing and written again is flushed to disk at its close by ext4,
  // some milliseconds for every holder text a claim or release writes.
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = pwrite(fd, content.data() + done, content.size() - done, off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return ftruncate(fd, off_t(content.size())) == 0;
}

bool StateFile::Read(Holders* out) {
  int fd = Acquire();
  if (fd < 0) return false;
  bool ok = Load(fd, out);
  Release(fd);
  return ok;
}

bool StateFile::Write(int slot, const std::string& holder) {
  if (slot < 0 || slot >= kSlotCount) return false;
  int fd = Acquire();
  if (fd < 0) return false;
  Holders h;
  bool ok = Load(fd, &h);
  if (ok) {
    h.text[slot] = holder.substr(0, kMaxHolderLength);
    h.pid[slot] = long(getpid());
    h.start[slot] = ProcessStart(long(getpid()));
    ok = Store(fd, h);
  }
  Release(fd);
  return ok;
}

namespace {

// Fields of /proc/PID/stat: the state (3rd) and the start time after boot
// in clock ticks (22nd); false when the process is not there.
bool ProcessStat(long pid, char* state, unsigned long long* start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return false;
  // "pid (name) S ...": the name may hold blanks and ')'; the fields
  // follow the last ')'.
  const char* close = std::strrchr(line, ')');
  if (!close || close[1] != ' ') return false;
  *state = close[2];
  // From the state (field 3) on to field 22.
  const char* at = close + 2;
  for (int field = 3; field < 22 && at; ++field) {
    at = std::strchr(at, ' ');
    if (at) ++at;
  }
  *start = at ? std::strtoull(at, nullptr, 10) : 0;
  return true;
}

// Whether process `pid` has ended. A process that has died but was not yet
// reaped by its parent (a zombie) has ended too: it holds nothing. So has
// the holder when a process of its number started at another time (the
// number was given again to an unrelated process).
bool ProcessEnded(long pid, unsigned long long start) {
  if (::kill(pid_t(pid), 0) != 0) return errno == ESRCH;  // EPERM: alive, another user's
  char state = 0;
  unsigned long long now = 0;
  if (!ProcessStat(pid, &state, &now)) return false;
  return state == 'Z' || (start != 0 && now != 0 && now != start);
}

}  // namespace

const char* StateFile::SlotName(int slot) { return slot >= 0 && slot < kSlotCount ? kSlotNames[slot] : ""; }

bool StateFile::Stale(bool release, std::string* stale) {
  int fd = Acquire();
  if (fd < 0) return false;
  Holders h;
  bool ok = Load(fd, &h);
  bool changed = false;
  for (int slot = 0; ok && slot < kSlotCount; ++slot) {
    if (h.text[slot].empty() || h.pid[slot] <= 0) continue;
    if (!ProcessEnded(h.pid[slot], h.start[slot])) continue;
    stale->append(kSlotNames[slot]).append(" ").append(h.text[slot]);
    stale->append(" (process ").append(std::to_string(h.pid[slot])).append(")\n");
    if (release) {
      h.text[slot].clear();
      h.pid[slot] = 0;
      h.start[slot] = 0;
      changed = true;
    }
  }
  if (ok && changed) ok = Store(fd, h);
  Release(fd);
  return ok;
}

// Returns 0 also when the file can't be read. The answer holds only while the caller keeps Lock;
// otherwise another process may claim the channel first.
int StateFile::FreeChannel() {
  Holders h;
  if (!Read(&h)) return 0;
  for (int ch = 1; ch <= kTimerChannels; ++ch)
    if (h.text[4 + ch - 1].empty()) return ch;
  return 0;
}

void StateFile::Lock() {
  if (heldFd_ >= 0 && heldBy_ != getpid()) {
    // Inherited across fork: the descriptor shares its lock with the parent.
    heldFd_ = -1;
    // With the parent's depth kept, the child would only count up below and never take a lock of
    // its own.
    lockDepth_ = 0;
  }
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return;
  }
  int fd = Acquire();
  // The depth stays 0, so the matching Unlock returns at once.
  if (fd < 0) return;
  heldFd_ = fd;
  heldBy_ = getpid();
  lockDepth_ = 1;
}

void StateFile::Unlock() {
  if (lockDepth_ == 0 || heldBy_ != getpid()) return;
  if (--lockDepth_ > 0) return;
  int fd = heldFd_;
  heldFd_ = -1;
  close(fd);
}

}  // namespace kavro::sim
