// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/ProgramFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/CalibrationFile.h"
#include "data/CrystalSettings.h"
#include "data/Journal.h"
#include "data/SafeFile.h"
#include "data/SettingsFile.h"
#include "data/ViewSettings.h"

namespace kavro {

namespace {

// Chooses the folders for the program's own files and provides the path helpers around that
// choice. DecideProgramFolders hands the environment to ChooseProgramFolders, which only looks at
// the disk, and then makes the folders unless the start folder was chosen. AbsolutePath builds on
// CurrentFolder and works on the text of the path alone.
bool Absolute(const char* value) { return value && value[0] == '/'; }

bool Present(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so even a link whose target is gone counts as present.
  return lstat(path.c_str(), &st) == 0;
}

// mkdir -p with 0700 for every folder it makes; existing ones keep their mode.
bool MakeFolders(const std::string& path, std::string& problem) {
  // Starting at 1 skips the root slash: "/a/b" makes "/a" at 2 and "/a/b" at 4, the end of the
  // path.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    problem = "The folder " + part + " cannot be made: " + std::strerror(errno) + ".";
    return false;
  }
  struct stat st;
  // EEXIST above is also given for a plain file, so the last part is checked here; stat follows
  // links, so a link to a folder passes.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem = "The folder " + path + " cannot be made: a file of that name is in the way.";
    return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& OwnFileNames() {
  static const std::vector<std::string> names{kSettingsFileName,  kCalibrationFileName, kJournalFileName,
                                              kCrystalSettingsName, "kavro-station.json", "kavro-openhw.json",
                                              kViewSettingsName};
  return names;
}

ProgramFolders ChooseProgramFolders(const std::string& start, const char* home, const char* xdgConfig,
                                    const char* xdgData) {
  for (const std::string& name : OwnFileNames())
    if (Present(JoinPath(start, name))) return {start, start, true};
  const bool hasHome = home && *home;
  // HOME matters only when at least one XDG value has to be replaced by its default; two absolute
  // values do without it.
  if ((!Absolute(xdgConfig) || !Absolute(xdgData)) && !hasHome) return {start, start, true};
  const std::string h = hasHome ? home : "";
  const std::string config = Absolute(xdgConfig) ? std::string(xdgConfig) : JoinPath(h, ".config");
  const std::string data = Absolute(xdgData) ? std::string(xdgData) : JoinPath(h, ".local/share");
  return {JoinPath(config, "kavro"), JoinPath(data, "kavro"), false};
}

ProgramFolders DecideProgramFolders(const std::string& start, std::string* problem) {
  ProgramFolders f = ChooseProgramFolders(start, std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"),
                                          std::getenv("XDG_DATA_HOME"));
  if (!f.startFolder) {
    std::string why;
    for (const std::string& folder : {f.config, f.data})
      if (!MakeFolders(folder, why) && problem && problem->empty()) *problem = why;
  }
  return f;
}

std::string CurrentFolder() {
  std::vector<char> cwd(4096);
  while (!getcwd(cwd.data(), cwd.size())) {
    // ERANGE means the buffer is too small, so it is doubled and tried again; any other error ends
    // the search.
    if (errno != ERANGE) return ".";
    cwd.resize(cwd.size() * 2);
  }
  return cwd.data();
}

std::string TemporaryFolder() {
  std::string folder;
  if (const char* env = std::getenv("TMPDIR"); env && *env) folder = env;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/tmp" : folder;
}

std::string AbsolutePath(const std::string& path) {
  const std::string whole = !path.empty() && path[0] == '/' ? path : CurrentFolder() + "/" + path;
  std::vector<std::string> names;
  std::size_t at = 0;
  // A trailing slash leaves one empty name at the end, which is dropped like those between doubled
  // slashes. "/a/./b/../c" becomes "/a/c".
  while (at <= whole.size()) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string name = whole.substr(at, end - at);
    if (name == "..") {
      // At the root there is nothing to take off, so "/../a" gives "/a".
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& name : names) out += "/" + name;
  return out.empty() ? "/" : out;
}

}  // namespace kavro
