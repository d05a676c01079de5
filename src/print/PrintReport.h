// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report page (report/ReportPage.h) sent to a printer as one print job,
// with the abort box and the message box of a failed request.

#include <optional>
#include <string>

#include "report/ReportPage.h"

class QPaintDevice;
class QWidget;

namespace kavro {

class Desk;
class Spooler;

// The inks of the device a job draws on: a printer's colour mode; any
// other device the plain ones.
ReportInk ReportInkOf(const QPaintDevice& device);

// Prints the report as one job: start, draw, page, end. Failures of the
// spooler reach the user as a message box owned by `mainWindow`.
void PrintReportPage(Spooler& spooler, Desk& desk, QWidget* mainWindow,
                     const std::optional<std::string>& profileEntry, const ReportInput& in);

}  // namespace kavro
