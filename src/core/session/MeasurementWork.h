// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement in memory and its files, the same for the window and the
// command line: a file read in its place, the measurement written, the
// text and CSV exports, the files drawn beside it, the points of an
// interrupted run taken over from their journal. Each says why it failed
// in the words the user reads; showing it is the caller's.

#include <cstdint>
#include <string>

#include "acquisition/Station.h"
#include "data/Journal.h"
#include "data/SafeFile.h"
#include "export/CsvExport.h"
#include "session/Workbench.h"

namespace kavro {

// Room a measurement save asks for: the parameter item and its header.
inline constexpr uint64_t kSaveFreeSpace = 1244;

// Forgets the measurement in memory and lets its journal go (New, Open).
void ForgetMeasurement(Workbench& wb, RunJournal& journal);

// Reads the measurement file `path`. When it reads, it replaces the
// measurement in memory (forgotten first, its journal let go): the file's
// points and parameters, titled with its name, the numbers derived from
// its texts (a text that does not parse keeps the number it had), its
// first frequency as the latest. When it does not, nothing changes and
// `error` says why.
bool ReadMeasurementInto(Workbench& wb, RunJournal& journal, const std::string& path, std::string& error);

// Why `needed` bytes cannot be written at `path`, as the message says it;
// empty when they can. An output that reaches one of the program's own
// files, a folder that is not there or may not be written are named; the
// full-disk message when the folder has less room than `needed` or its
// free space cannot be determined.
std::string WriteProblem(const Workbench& wb, Station& station, const std::string& path, uint64_t needed);

// The measurement written to `path` (its parameters as measured,
// MeasurementParameters). Written: it is titled with that name and saved,
// and its journal, needless now, is let go; a journal that cannot be
// removed is marked stale and `stale` says so. A device written in place
// (/dev/null) keeps nothing, so the journal stays then. Not written: the
// flags and the journal are as they were and `reason` says why.
bool WriteMeasurementOf(Workbench& wb, Station& station, RunJournal& journal, const std::string& path,
                        Naming naming, std::string& reason, std::string& stale);

// The text export and the comma-separated values of the measurement into
// `path`; false with the reason. The measurement's flags and name stay as
// they were: a later Save still writes the measurement, never over them.
bool WriteTextExportOf(const Workbench& wb, Station& station, const std::string& path, std::string& reason);
// The comment lines, when asked for, name the station of a measurement
// that knows it.
bool WriteCsvExportOf(const Workbench& wb, Station& station, const std::string& path, CsvOptions options,
                      std::string& reason);

// Why no other measurement can be drawn beside the one in memory (the list
// holds kMaxOverlays); empty when one can.
std::string OverlaysFull(const Workbench& wb);
// Reads `path` as a measurement drawn beside the one in memory (at most
// kMaxOverlays); false with the reason when it cannot be read or the list
// is full.
bool ReadOverlayInto(Workbench& wb, const std::string& path, std::string& reason);

// The start of a run as its recovery names it: "14.05.2024 09:05:03",
// local time.
std::string RunTimeText(int64_t startTime);

// The journal's points and parameters as the current measurement: unsaved,
// untitled, the numbers derived from the parameters, as after a run. The
// journal's points are taken out of `journal`.
void AdoptRecovered(Workbench& wb, JournalContents& journal);

}  // namespace kavro
