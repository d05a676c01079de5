// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: a private scratch directory for the readers
// that take a path, and a check that aborts (a finding) when it fails.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/SafeFile.h"

namespace kavro::fuzz {

// A directory of this process, made once (in memory where /dev/shm exists,
// so a run of millions of inputs does not wear a disk).
inline const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/kavro-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

// The input as the file `name` in the scratch directory.
inline void PutFile(const std::string& name, const uint8_t* data, std::size_t size) {
  std::string reason;
  file_faults::Clear();
  if (!WriteFileSafely(JoinPath(ScratchDirectory(), name), data, size, reason)) std::abort();
}

#define KAVRO_FUZZ_CHECK(condition)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

}  // namespace kavro::fuzz
