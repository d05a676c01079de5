// SPDX-License-Identifier: GPL-3.0-or-later
// `kavro recover`: the journal of an interrupted run in the current
// directory written as a measurement file, without a display.
#include <QDateTime>
#include <cstdio>

#include "cli/Cli.h"
#include "data/MeasurementFile.h"
#include "session/MeasurementWork.h"

namespace kavro {

int RecoverCommand(const ParsedArguments& a, CliSession& s) {
  if (!a.files.empty()) return UsageError("recover", "unexpected argument " + a.files.front());
  Workbench& wb = s.wb();
  // Never over the journal it reads, nor another of the program's files,
  // nor an existing file unless --force.
  if (int status = 0; a.Has("--out") && OutputRefused(s, "recover", "--out", a.Value("--out"), {},
                                                      ExistingOutput::AnyKept, a.Flag("--force"), status))
    return status;
  const std::string directory = wb.folders.data;
  JournalContents journal;
  std::string error;
  switch (FindJournal(directory, journal, error)) {
    case JournalState::Absent:
      s.terminal().Message("There is no interrupted run to recover in " + directory + ".");
      return kExitFailed;
    case JournalState::Busy:
      s.terminal().Message("The run journal " + JournalPath(directory) + " belongs to a run that is still going.");
      return kExitFailed;
    case JournalState::Unreadable:
      s.terminal().Message(error);
      return kExitUsage;
    case JournalState::Foreign:
      s.terminal().Message(error);
      return kExitFailed;
    case JournalState::Found:
      if (JournalIsStale(journal)) {
        s.terminal().Message(DropStaleJournal(directory, journal));
        return kExitDone;
      }
      break;
  }
  // A name of the program's own choosing is never written through a link.
  const Naming naming = a.Has("--out") ? Naming::User : Naming::Own;
  // After the run's start, as the run itself would have named it.
  const std::string out = a.Has("--out") ? a.Value("--out")
                                         : DefaultMeasurementName(QDateTime::fromSecsSinceEpoch(journal.startTime));
  const std::size_t points = journal.points.size();
  const std::string when = RunTimeText(journal.startTime);
  const std::string damage = DamageReport(journal);
  AdoptRecovered(wb, journal);
  if (!damage.empty()) s.terminal().Message(damage);
  // The journal goes only once the file reads back as what was written.
  std::string reason, stale;
  if (!WriteMeasurementOf(wb, s.station(), s.journal(), out, naming, reason, stale)) {
    s.Tell(reason);
    return kExitFailed;
  }
  if (!stale.empty()) s.Tell(stale);
  if (!MeasurementFileHolds(out, wb.measurement.points, wb.parameters, reason)) {
    s.terminal().Message("The file " + out + " does not read back: " + reason + ". The run journal " +
                         JournalPath(directory) + " is kept.");
    return kExitFailed;
  }
  if (!RemoveJournal(directory, error)) s.terminal().Message(error);
  std::printf("Recovered %zu points of the run of %s into %s\n", points, when.c_str(), out.c_str());
  std::fflush(stdout);
  return kExitDone;
}

}  // namespace kavro
