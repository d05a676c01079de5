// SPDX-License-Identifier: GPL-3.0-or-later
// A second program on the simulated station, for tests across processes.
// It binds the driver libraries of DIR through the C entry points only.
//   station_probe DIR get MODULE        prints the holder text of MODULE
//   station_probe DIR set MODULE TEXT   sets it
//   station_probe DIR claim NAME        under the station lock: if SAMPL,
//       VOUT, POSTA and HERZA are free and a timer channel is free, writes
//       NAME into all of them and prints "won <channel>" (exit 0), else
//       prints "lost" (exit 1)
//   station_probe DIR release CHANNEL   frees the four modules and CHANNEL
//   station_probe DIR ready MODULE      prints 1 when MODULE is ready, else 0
// With --wait first, the command waits for end of input before it acts,
// so that a test can start several probes at one moment.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "kavro_driver.h"

namespace {

kavro_operation_fn Entry(const std::string& dir, const char* module) {
  std::string path = dir + "/lib" + module + ".so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "%s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<kavro_operation_fn>(dlsym(h, KAVRO_ENTRY_NAME));
}

template <typename F>
F* Get(kavro_operation_fn entry, uint16_t ordinal) {
  kavro_op op = entry ? entry(ordinal) : nullptr;
  return reinterpret_cast<F*>(op);
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
  if (wait) ++a;
  if (argc - a < 2) return 2;
  std::string dir = argv[a], command = argv[a + 1];
  const char* holders[] = {"SAMPL", "VOUT", "POSTA", "HERZA"};
  kavro_operation_fn entries[4];
  for (int i = 0; i < 4; ++i)
    if (!(entries[i] = Entry(dir, holders[i]))) return 2;
  kavro_operation_fn clokk = Entry(dir, "CLOKK");
  auto index = [&](const char* m) {
    for (int i = 0; i < 4; ++i)
      if (std::strcmp(holders[i], m) == 0) return i;
    return -1;
  };
  if (wait) {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  }
  using GetUserFn = const char*(void);
  using SetUserFn = void(const char*);
  if (command == "get" && argc - a == 3 && index(argv[a + 2]) >= 0) {
    auto* get = Get<GetUserFn>(entries[index(argv[a + 2])], KAVRO_GET_USER);
    if (!get) return 2;
    std::printf("%s\n", get());
    return 0;
  }
  if (command == "ready" && argc - a == 3) {
    kavro_operation_fn e = std::strcmp(argv[a + 2], "CLOKK") == 0 ? clokk
                           : index(argv[a + 2]) >= 0           ? entries[index(argv[a + 2])]
                                                               : nullptr;
    auto* ready = Get<uint8_t(void)>(e, KAVRO_IS_READY);
    if (!ready) return 2;
    std::printf("%d\n", ready() ? 1 : 0);
    return 0;
  }
  if (command == "set" && argc - a == 4 && index(argv[a + 2]) >= 0) {
    auto* set = Get<SetUserFn>(entries[index(argv[a + 2])], KAVRO_SET_USER);
    if (!set) return 2;
    set(argv[a + 3]);
    return 0;
  }
  auto* lock = Get<void(void)>(entries[2], KAVRO_LOCK);
  auto* unlock = Get<void(void)>(entries[2], KAVRO_UNLOCK);
  auto* alloc = Get<uint8_t(void)>(clokk, CLOKK_ALLOC_CHANNEL);
  auto* setChannel = Get<void(uint8_t, const char*)>(clokk, CLOKK_SET_CHANNEL_USER);
  if (!lock || !unlock || !alloc || !setChannel) return 2;
  if (command == "claim" && argc - a == 3) {
    lock();
    bool free = true;
    for (auto* e : entries)
      if (std::strlen(Get<GetUserFn>(e, KAVRO_GET_USER)()) != 0) free = false;
    uint8_t channel = free ? alloc() : 0;
    if (channel != 0) {
      for (auto* e : entries) Get<SetUserFn>(e, KAVRO_SET_USER)(argv[a + 2]);
      setChannel(channel, argv[a + 2]);
    }
    unlock();
    if (channel == 0) {
      std::printf("lost\n");
      return 1;
    }
    std::printf("won %d\n", channel);
    return 0;
  }
  if (command == "release" && argc - a == 3) {
    for (auto* e : entries) Get<SetUserFn>(e, KAVRO_SET_USER)("");
    setChannel(uint8_t(std::atoi(argv[a + 2])), "");
    return 0;
  }
  return 2;
}
