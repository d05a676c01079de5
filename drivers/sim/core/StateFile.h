// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The holder texts of the simulated station, shared by every program on
// the machine through one small text file. Each access opens the file,
// takes an exclusive flock, reads, writes back what changed and closes
// it; Lock() keeps the file open and locked across several accesses so
// that a holder check and the claim after it are one atomic step.
//
// Stored layout, one line per slot, in any order, unknown lines ignored:
//   <slot> <pid>[/<start>] =<holder>
// slot is SAMPL, VOUT, POSTA, HERZA or CLOKK1..CLOKK4; pid is the process
// that wrote the holder (0 when free) and start its start time (clock
// ticks after boot, field 22 of /proc/<pid>/stat), so that a process that
// later got the same number is not taken for the holder; a line without
// it (an older program's) is matched by the number alone. The holder is
// percent-encoded
// (bytes below 0x21, '%' and 0x7F as %XX), so a line never breaks.

#include <string>
#include <sys/types.h>

#include "Ranges.h"

namespace kavro::sim {

using driver::kTimerChannels;
// Slots 0..3: SAMPL, VOUT, POSTA, HERZA; 4..7: timer channels 1..4.
constexpr int kSlotCount = 4 + kTimerChannels;
constexpr size_t kMaxHolderLength = 255;

struct Holders {
  std::string text[kSlotCount];
  long pid[kSlotCount] = {};
  unsigned long long start[kSlotCount] = {};  // 0: not recorded
};

class StateFile {
 public:
  // The path: $KAVRO_STATION_STATE when set, else
  // $XDG_RUNTIME_DIR/kavro-station.state, else
  // /tmp/kavro-<uid>/station.state (a private directory made on demand).
  // Empty when that directory cannot be trusted (another user may have
  // made it first): `problem` then says why, naming it.
  static std::string DefaultPath(std::string* problem = nullptr);

  explicit StateFile(std::string path);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  const std::string& path() const { return path_; }
  // Reads all slots. False when the file cannot be opened or locked.
  bool Read(Holders* out);
  // Sets one slot's holder (truncated to 255 bytes) with this process's
  // id, or frees it when `holder` is empty.
  bool Write(int slot, const std::string& holder);
  // Frees every slot whose holder's process has ended (kill(pid, 0) says
  // ESRCH, a zombie, or a process of that number that started at another
  // time than the holder's) and, when `release`, stores the result; `stale` gets one line
  // "SLOT holder (process PID)" per such slot. One locked step.
  bool Stale(bool release, std::string* stale);
  static const char* SlotName(int slot);
  // The lowest timer channel (1..4) with no holder, 0 when none.
  int FreeChannel();

  // Nested calls count; the file stays locked until the outermost
  // Unlock. A Lock that fails leaves nothing held; Unlock without a Lock
  // does nothing.
  void Lock();
  void Unlock();

 private:
  int Acquire();             // fd locked, or -1
  void Release(int fd);
  bool Load(int fd, Holders* out);
  bool Store(int fd, const Holders& h);

  std::string path_;
  int heldFd_ = -1;
  int lockDepth_ = 0;
  pid_t heldBy_ = 0;         // process that took heldFd_ (a fork child must not use it)
};

}  // namespace kavro::sim
