#include "app/FontPreload.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

namespace kavro {

namespace {

using FcInitFunction = int (*)();

// The helper of this process; joined by AwaitFontPreload or, when the
// program leaves early, at exit.
struct Preload {
  pthread_t helper{};
  bool running = false;
  bool begun = false;
  FcInitFunction fcInit = nullptr;
  ~Preload() { Join(); }
  void Join() {
    if (running) pthread_join(helper, nullptr);
    running = false;
  }
};

Preload& ThePreload() {
  static Preload preload;
  return preload;
}

void* LoadConfiguration(void* preload) {
  static_cast<Preload*>(preload)->fcInit();
  return nullptr;
}

// The CPUs the process may use but the one the main thread is on. A new
// thread is otherwise started on its creator's CPU and, for the few
// milliseconds the loading takes, often shares it with the main thread
// instead of running beside it. false on a single CPU.
bool OtherCpus(cpu_set_t& cpus) {
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return false;
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &cpus);
  return CPU_COUNT(&cpus) > 0;
}

}  // namespace

void BeginFontPreload() {
  Preload& p = ThePreload();
  if (p.begun) return;
  p.begun = true;
  // fontconfig is Qt's own dependency, already in the process, so it is
  // looked up there rather than linked a second time; a Qt without it
  // loads no configuration to preload. FcInit loads the current
  // configuration once per process and is thread-safe: Qt's later call
  // finds it loaded.
  p.fcInit = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
  if (!p.fcInit) return;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  if (cpu_set_t cpus; OtherCpus(cpus)) pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
  p.running = pthread_create(&p.helper, &attr, LoadConfiguration, &p) == 0;
  pthread_attr_destroy(&attr);
}

void AwaitFontPreload() { ThePreload().Join(); }

}  // namespace kavro
