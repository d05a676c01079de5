#include "app/StartupHelper.h"

#include <sched.h>

namespace kavro {

namespace {

// The CPUs the process may use but the one the calling thread is on. A new
// thread is otherwise started on its creator's CPU and, for the few
// milliseconds its work takes, often shares it with the main thread
// instead of running beside it. false on a single CPU.
bool OtherCpus(cpu_set_t& cpus) {
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return false;
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &cpus);
  return CPU_COUNT(&cpus) > 0;
}

}  // namespace

void* StartupHelper::Run(void* helper) {
  auto* h = static_cast<StartupHelper*>(helper);
  h->work_(h->argument_);
  return nullptr;
}

bool StartupHelper::Start(void (*work)(void*), void* argument) {
  if (running_) return false;
  work_ = work;
  argument_ = argument;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (cpu_set_t cpus; OtherCpus(cpus)) pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
  running_ = pthread_create(&thread_, &attr, Run, this) == 0;
  pthread_attr_destroy(&attr);
  return running_;
}

void StartupHelper::Join() {
  if (running_) pthread_join(thread_, nullptr);
  running_ = false;
}

}  // namespace kavro
