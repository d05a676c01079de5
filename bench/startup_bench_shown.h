// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the start-up probes: once the window's first frame is on the
// screen (the window exposed and its paint flushed to the server), print
// the monotonic clock in nanoseconds and leave at once (the teardown is
// not part of the start-up).

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <unistd.h>

inline void ReportFirstFrameAndExit(QWidget& window) {
  while (!window.windowHandle() || !window.windowHandle()->isExposed()) QCoreApplication::processEvents();
  // The expose event paints and flushes the backing store; what it posted
  // runs here.
  QCoreApplication::processEvents();
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}
