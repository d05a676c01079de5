#pragma once
// Shared by the two start-up probes: once the window is shown and the
// first events are processed, print the monotonic clock in nanoseconds
// and leave at once (the teardown is not part of the start-up).

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

inline void ReportShownAndExit(QWidget& window) {
  while (!window.isVisible()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}
