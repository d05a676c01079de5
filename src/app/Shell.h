// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command handlers may do to the main window. MainWindow
// implements it; handlers never reach into the window otherwise.

#include <QString>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/Command.h"
#include "resources/StatusField.h"

class QWidget;

namespace kavro {

class Shell {
 public:
  virtual ~Shell() = default;
  // Status fields 901..908.
  virtual void SetStatus(int field, const QString& text) = 0;
  virtual QString Status(int field) const = 0;
  // The tooltip of a status field (the empty text: none); nothing where
  // no status strip is shown.
  virtual void SetStatusToolTip(int field, const QString& text) {
    (void)field;
    (void)text;
  }
  virtual QString StatusToolTip(int field) const {
    (void)field;
    return {};
  }
  virtual void SetCaption(const QString& caption) = 0;
  // Menu items by their command; a command the menu has no item of is
  // ignored (false, an empty text).
  virtual void CheckMenuItem(Command command, bool checked) = 0;
  virtual bool IsMenuItemChecked(Command command) const = 0;
  virtual bool HasMenuItem(Command command) const = 0;
  virtual void InsertMenuItemBefore(Command before, Command command, const QString& text) = 0;
  virtual void DeleteMenuItem(Command command) = 0;
  virtual void SetMenuItemText(Command command, const QString& text) = 0;
  virtual QString MenuItemText(Command command) const = 0;
  // Redraws the whole graph from the points (frame, grid, labels, traces).
  virtual void RepaintGraph() = 0;
  // Makes the graph's trace pen again in the current traceColour.
  virtual void CreateTracePen() = 0;
  // The graph's view: the axes fitted to the points, or back to the
  // method's. Nothing where no graph is shown.
  virtual void FitGraphToData() {}
  // The graph as shown written to `path` as `kind` (ImageKind); false with
  // `reason` when it is not written (or no graph is shown).
  virtual bool ExportGraphImage(const std::string& path, int kind, std::string& reason) {
    (void)path;
    (void)kind;
    reason = "no graph is shown";
    return false;
  }
  virtual void ResetGraphView() {}
  // Shows (and raises) the window of a View command's plot beside the
  // graph: MassAgainstCharge or AgainstTime.
  virtual void ShowPlotWindow(Command command) { (void)command; }
  // Invert-mode crosses at the points `indices` on the current trace; the
  // same call again takes them away. Nothing where no graph is shown.
  virtual void TogglePointCrosses(const std::vector<int>& indices) { (void)indices; }
  // The points (0-based) of the cursor and of the marker while both are
  // shown on the graph: the stretch the analyses take.
  virtual std::optional<std::pair<int, int>> MarkedStretch() const { return std::nullopt; }
  // The live trace of a run, on the GUI thread. BeginLiveTrace: after the
  // points have been emptied and before the sweep thread starts; it draws
  // the frame (cursor forgotten, read-outs 903..907 emptied) and from then
  // on, at 25 frames a second, draws only the segments of the points
  // published since the previous frame and then calls onFrame (e.g. to
  // show the read-outs). EndLiveTrace: after the sweep thread has ended;
  // stops the frames and repaints the whole graph.
  virtual void BeginLiveTrace(std::function<void()> onFrame) = 0;
  virtual void EndLiveTrace() = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  // Performs a command as if it had been chosen from the menu.
  virtual void PerformCommand(Command command) = 0;
  virtual QWidget* Window() = 0;
  // While a run goes: every command, accelerator, click and close of the
  // window is refused; the window still moves and repaints.
  virtual void LockCommands(bool locked) = 0;
  // Presses of the Escape key so far, counted from key press events (its
  // auto-repeat is no new press): each ends one segment of a run.
  virtual const std::atomic<uint64_t>& EscapePresses() const = 0;
  // Work > Stop while a run goes on: the run ends at once, its points kept
  // and the station released. Nothing when no run goes on.
  virtual void StopRun() {}
  // Set by StopRun and cleared when the next run locks the commands;
  // nullptr where there is no Stop (the command line stops on Ctrl-C).
  virtual const std::atomic<bool>* StopPressed() const { return nullptr; }
  // A problem said at once, while a run goes on: `brief` in the status
  // strip (field 908), `text` as a line on standard error.
  virtual void Warn(const QString& brief, const QString& text) {
    SetStatus(Id(StatusField::Analysis), brief);
    std::fprintf(stderr, "kavro: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
  }
  // Whether Warn's `text` is where the user reads it (a terminal), so that
  // it needs no repeat after the run; the window's standard error is not.
  virtual bool WarnsInFull() const { return false; }
};

}  // namespace kavro
