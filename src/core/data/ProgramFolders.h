// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's own files live. A start folder that holds any of them
// (a lab's old working folder) keeps them all, as it always has; otherwise
// the settings go to $XDG_CONFIG_HOME/kavro/ and the calibration and the
// run journal to $XDG_DATA_HOME/kavro/, so that a menu launch and a shell in
// any folder see the same methods and calibration.

#include <string>
#include <vector>

namespace kavro {

struct ProgramFolders {
  std::string config;  // kavro.ini, kavro-crystal.json, the stations' and the view's JSON
  std::string data;    // posta.cal, kavro.journal
  bool startFolder = true;
};

// The names whose presence in the start folder keeps the files there.
const std::vector<std::string>& OwnFileNames();

// The decision on given values: `home`, `xdgConfig` and `xdgData` as the
// environment holds them (null or empty when unset). A relative XDG value
// is ignored, as the base-directory rules ask; without HOME either, the
// start folder is used.
ProgramFolders ChooseProgramFolders(const std::string& start, const char* home, const char* xdgConfig,
                                    const char* xdgData);

// The decision for `start` on this process's environment. The XDG folders
// chosen are made where missing, each folder on the way with mode 0700; a
// folder that cannot be made is named in `problem` (the files' own writes
// then say so too).
ProgramFolders DecideProgramFolders(const std::string& start, std::string* problem = nullptr);

// The process's current folder ("." when it cannot be named).
std::string CurrentFolder();
// The folder for temporary files: $TMPDIR without trailing slashes, else /tmp.
std::string TemporaryFolder();
// `path` made absolute against the current folder, with "." and ".."
// taken out by name and doubled slashes joined (links are not followed).
std::string AbsolutePath(const std::string& path);

}  // namespace kavro
