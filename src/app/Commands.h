// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command handlers by menu number, one file per area of the program.

#include <map>
#include <string>
#include <vector>

#include "app/Context.h"
#include "data/SafeFile.h"
#include "export/CsvExport.h"
#include "resources/Command.h"

namespace kavro {

// Routes a command to its handler; false for a number that is no command.
bool Dispatch(Context& c, Command command);

// Shell: New, Exit, Help index, About, Config write (ShellCommands.cpp).
void NewMeasurement(Context& c);               // 101
void HelpIndex(Context& c);                    // 701
void About(Context& c);                        // 703
void WriteSettings(Context& c);                // 107
// At Exit: when the methods or settings differ from kavro.ini, asks "Write
// the changed methods and settings?"; Yes writes them as Config write does,
// No leaves the file. false: Cancel, or the write failed (said).
bool QueryWriteSettings(Context& c);

// Files (FileCommands.cpp).
void OpenMeasurement(Context& c);              // 102
// Open on a file named already (the window's command line, a file
// manager): the unsaved points offered for saving first, as by Open, and
// let go only once the file has been read.
void OpenGivenMeasurement(Context& c, const std::string& path);
void SaveCommand(Context& c);                  // 103
void SaveAs(Context& c);                       // 104
// The Save command's work. Written: the measurement was written (or, after
// Save as with the text filter, exported). A measurement that cannot be
// written is offered again and again for Save as with the reason, until it
// is written or the user says Discard (Discarded: nothing is let go yet,
// the caller lets the points go). NotWritten: the user cancelled the first
// dialog, or an export failed (said).
enum class SaveResult { Written, NotWritten, Discarded };
SaveResult SaveCurrentOrDiscard(Context& c);
// Whether SaveCurrentOrDiscard wrote.
bool SaveCurrent(Context& c);
// The file work behind Open, Save and the text export, on a path chosen
// already (the command line names its files): the free-space check with
// the FullDisk message, the status texts, failures reported through the desk. false
// when nothing was read or written. A measurement read replaces the one in
// memory (ClearMeasurement); one that cannot be read leaves it as it was.
bool LoadMeasurement(Context& c, const std::string& path);
// File > Overlay...: a measurement file chosen in the open dialog is drawn
// beside the measurement (at most kMaxOverlays); File > Clear overlays.
// Reads `path` as an overlay; false (the reason shown) when it cannot be
// read or the list is full.
bool LoadOverlay(Context& c, const std::string& path);
void AddOverlay(Context& c);
void ClearOverlays(Context& c);
// File > Export image...: the graph as shown as a PNG image (at the
// screen's resolution or 300 dpi, by the filter) or an SVG drawing, the
// type taken from the name's extension.
void ExportGraphImage(Context& c);
// A name the program chose itself (a measurement named after the time) is
// written as Naming::Own: never through a link planted under it.
bool SaveMeasurement(Context& c, const std::string& path, Naming naming = Naming::User);
// false, with the message shown, when `path` reaches one of the program's
// own files (the run journal, kavro.ini, ...): no output is written there.
bool OutputAllowed(Context& c, const std::string& path);
bool ExportText(Context& c, const std::string& path);

// Printing (PrintCommands.cpp).
void EditPageSetup(Context& c);                // 105
void PrintReport(Context& c);                  // 106

// The run (RunCommands.cpp).
void Run(Context& c);                          // 201
void EditDescription(Context& c);              // 203
void SetBaseFrequency(Context& c);             // 204
// The scan-rate series (SeriesCommands.cpp).
void ScanRateSeries(Context& c);               // 207

// Parameters (ParameterCommands.cpp).
void EditMeasurementParameters(Context& c);    // 202
void RangeDialog(Context& c, Command command);  // 301..308
void OptionCommand(Context& c, Command command);  // 401..410
void ChooseCurrentInput(Context& c);           // 601
void EditFrequencyInputs(Context& c);          // 602
void ModuleInfo(Context& c);                   // 702

// Methods: selection (Methods.cpp), insert and delete (MethodEditing.cpp).
void InsertMethod(Context& c);                 // 501
void DeleteMethod(Context& c);                 // 502
void MethodCommand(Context& c, Command command);  // 510..519
void SelectMethod(Context& c);

// Graph (GraphCommands.cpp).
void GraphSetup(Context& c);                   // 603
// Range > Follow the run: on or off, kept in the view settings.
void ToggleFollowRun(Context& c);
// View > Legend: shown or hidden, kept in the view settings.
void ToggleLegend(Context& c);

// Calibration (CalibrationCommands.cpp).
void PotentialCalibration(Context& c);         // 604
void CurrentCalibration(Context& c);           // 605

// The simulated station's settings file (StationCommands.cpp); nothing on
// another station, even one with a settings file of its own (a real
// station's ports).
void SimulatedStationSettings(Context& c);     // 606
// A simulated station with its settings file: it has the voltmeter at the
// cell leads that no real station offers.
bool HasSimulatedStationSettings(Station& station);

void EditCrystalSettings(Context& c);          // 607
void DetectDevices(Context& c);                // 608

void ShowPeaks(Context& c);                    // 205
// The comma-separated values of the measurement (export/CsvExport.h) into
// `path`; false when it could not be written (reported). The comment lines,
// when asked for, name the station of a measurement that knows it.
bool ExportCsv(Context& c, const std::string& path, CsvOptions options = {});
// Where the crystal settings are written: --crystal-config's file, else
// kavro-crystal.json in the settings folder.
std::string CrystalSettingsTarget(const Workbench& wb);

}  // namespace kavro
