// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own files in use (the run journal, kavro.ini, posta.cal,
// the station's, the crystal's and the graph view's settings) and the check that keeps
// every output off them: an output that reaches one of them, by any
// spelling or through a link, would destroy what it protects.

#include <string>
#include <vector>

#include "acquisition/Station.h"
#include "session/Workbench.h"

namespace kavro {

struct ProgramFile {
  const char* what;  // "the run journal"
  std::string path;
};

// Where each of the program's files is, whether it is there or not.
std::vector<ProgramFile> ProgramFiles(const Workbench& wb, Station& station);

// Why `output` may not be written ("it is the run journal /w/kavro.journal"),
// compared as files (device and inode, after links) with the program's
// files and with `inputs`; empty when it may be.
std::string ProtectedOutputReason(const Workbench& wb, Station& station, const std::string& output,
                                  const std::vector<std::string>& inputs = {});

// Whether `path` is a file that holds a measurement (a .kvr stream,
// whatever its name).
bool HoldsMeasurement(const std::string& path);

}  // namespace kavro
