// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriverTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kavro::test {

// Gives the driver tests their private directories, linked station directories, probe processes
// and a bound simulated station. Start forks a probe with its output on a pipe, and Finish reads
// that pipe to its end and then collects the exit status. RunProbe does one after the other, while
// RunProbesTogether starts all its probes on a shared gate pipe before finishing any. The fixture
// binds and configures the station before each test and clears the holders after it.
TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kavro-drivers-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer. If it
  // fails, path_ stays empty and the destructor removes nothing.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(File(name), std::ios::binary) << content;
}

void MakeStationDir(const TempDir& dir, const std::string& module, const std::string& library) {
  for (const char* m : {"SAMPL", "VOUT", "POSTA", "CLOKK", "HERZA"}) {
    std::string link = dir.File(std::string("lib") + m + ".so");
    std::string target = TestDriverDir() + "/lib" + m + ".so";
    if (m == module) {
      // No link is made, so binding meets a missing library.
      if (library.empty()) continue;
      target = library;
    }
    std::filesystem::create_symlink(target, link);
  }
}

namespace {

struct Running {
  pid_t pid = -1;
  int out = -1;
};

Running Start(const std::vector<std::string>& args, int stdinFd) {
  // Everything the child needs is made before fork: after it, only calls
  // that are safe in a child of a threaded program.
  std::string probe = ProbePath();
  // execv wants pointers to non-const characters; they point into this copy, which must outlive
  // the call.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(probe.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(stdinFd >= 0 ? stdinFd : devNull, 0);
    dup2(pipeFd[1], 1);
    // Nothing else inherited: a probe holding the gate's write end would
    // never see the end of its input.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(probe.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the parent's copied stdio buffers unflushed.
    _exit(127);
  }
  close(devNull);
  // While the parent held this end open, the read in Finish would never see the end of the output.
  close(pipeFd[1]);
  return {pid, pipeFd[0]};
}

ProbeResult Finish(const Running& r) {
  ProbeResult result;
  if (r.pid < 0) return result;
  // Output is drained before waitpid: a probe blocked on a full pipe would never exit.
  char buf[256];
  ssize_t n;
  while ((n = read(r.out, buf, sizeof buf)) > 0) result.output.append(buf, size_t(n));
  close(r.out);
  int status = 0;
  waitpid(r.pid, &status, 0);
  // A probe ended by a signal gives -1, as does one that never started.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result;
}

}  // namespace

ProbeResult RunProbe(const std::vector<std::string>& args) { return Finish(Start(args, -1)); }

std::vector<ProbeResult> RunProbesTogether(const std::vector<std::vector<std::string>>& argsEach) {
  int gate[2];
  std::vector<ProbeResult> results;
  if (pipe(gate) != 0) return results;
  std::vector<Running> running;
  for (const auto& args : argsEach) {
    std::vector<std::string> withWait = {"--wait"};
    withWait.insert(withWait.end(), args.begin(), args.end());
    running.push_back(Start(withWait, gate[0]));
  }
  close(gate[0]);
  close(gate[1]);  // end of input: every probe goes at once
  for (const auto& r : running) results.push_back(Finish(r));
  return results;
}

void SimStationFixture::SetUpTestSuite() {
  setenv("KAVRO_STATION_STATE", StatePath().c_str(), 1);
}

void SimStationFixture::TearDownTestSuite() {}

std::string SimStationFixture::StatePath() {
  // One directory for the whole process, so the path is the same for every suite.
  static TempDir dir;  // removed when the test program ends
  return dir.File("station.state");
}

void SimStationFixture::SetUp() {
  bound = DriverStation::Bind(SimStationDir(), &error);
  ASSERT_TRUE(bound) << error;
  ASSERT_TRUE(bound->Configure("", &error)) << error;
}

void SimStationFixture::TearDown() {
  // TearDown runs even when SetUp failed to bind.
  if (!bound) return;
  Station& s = bound->station();
  for (Module* m : {static_cast<Module*>(&s.sampl), static_cast<Module*>(&s.vout),
                    static_cast<Module*>(&s.posta), static_cast<Module*>(&s.herza)})
    m->SetUser("");
  for (uint8_t ch = 1; ch <= 4; ++ch) s.clokk.SetChannelUser(ch, "");
}

bool SimStationFixture::Settings(const std::string& json) {
  files.Write("kavro-station.json", json);
  return bound->Configure(files.File("kavro-station.json"), &error);
}

}  // namespace kavro::test
