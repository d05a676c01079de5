#pragma once
// A helper thread of the program's start: work that Qt would otherwise do
// on the main thread later, done beside the main thread's own set-up.
//
// Threading rule: Start and Join are called from one thread (the main
// thread); the work itself touches nothing of the caller's but its
// argument.

#include <pthread.h>

namespace kavro {

class StartupHelper {
 public:
  StartupHelper() = default;
  StartupHelper(const StartupHelper&) = delete;
  StartupHelper& operator=(const StartupHelper&) = delete;
  ~StartupHelper() { Join(); }

  // Runs `work(argument)` on a new thread, placed on another CPU than the
  // caller's where there is one. false when no thread could be started.
  bool Start(void (*work)(void*), void* argument);
  // Waits for the work to finish; at once when none is running.
  void Join();
  bool running() const { return running_; }

 private:
  static void* Run(void* helper);

  pthread_t thread_{};
  bool running_ = false;
  void (*work_)(void*) = nullptr;
  void* argument_ = nullptr;
};

}  // namespace kavro
