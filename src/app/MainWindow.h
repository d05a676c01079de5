// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: menu MENU_1, the plain-key accelerators MAIN_ACCEL, the
// toolbar and the status strip at their fixed client geometry, and the
// graph filling the client area beneath them. Every command, whatever it
// came from, goes through one door (OnCommand) to Dispatch.
//
// Client coordinates are those of the central widget, i.e. below the menu
// bar. The graph widget covers the whole central widget; the frames, status
// fields and toolbar buttons are its siblings on top of it. Frames and
// status fields let the mouse through to the graph (a double-click on the
// area of field 902 reaches the graph, as it does in the original layout).

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "app/Context.h"
#include "app/Shell.h"
#include "session/Workbench.h"

class QAction;
class QFrame;
class QHelpEvent;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;

namespace kavro {

class PlotWindow;

// The window's first size: 1210 x 720, or less where the screen's
// available area less the window frame is smaller (device-independent
// pixels, as Qt gives screen geometry).
QSize StartSize(const QRect& available, const QMargins& frame);

class MainWindow : public QMainWindow, public Shell {
  Q_OBJECT

 public:
  // Constructs and sets up the window from the files in the current
  // directory (kavro.ini, posta.cal, kavro-crystal.json or the crystal
  // settings file `crystalSettingsFile`). Not shown yet.
  MainWindow(Desk& desk, Station& station, QWidget* parent = nullptr,
             const std::string& crystalSettingsFile = {});
  ~MainWindow() override;

  Context& context() { return context_; }
  Workbench& workbench() { return wb_; }

  // The child controls, for tests and the graph.
  QWidget* client() const { return client_; }
  QWidget* graph() const { return graph_; }
  QPushButton* toolbarButton(Command command) const;
  QLabel* statusField(int field) const;
  const std::vector<QFrame*>& frames() const { return frames_; }
  QAction* menuAction(Command command) const;
  bool commandsLocked() const { return locked_; }
  // Replaces the routing to the command handlers (Dispatch) by `handler`,
  // so tests of the wiring see which command arrived without running it.
  void SetCommandHandler(std::function<void(Command)> handler) { handler_ = std::move(handler); }

  // Shell
  void SetStatus(int field, const QString& text) override;
  void SetStatusToolTip(int field, const QString& text) override;
  QString StatusToolTip(int field) const override;
  QString Status(int field) const override;
  void SetCaption(const QString& caption) override;
  void CheckMenuItem(Command command, bool checked) override;
  bool IsMenuItemChecked(Command command) const override;
  bool HasMenuItem(Command command) const override;
  void InsertMenuItemBefore(Command before, Command command, const QString& text) override;
  void DeleteMenuItem(Command command) override;
  void SetMenuItemText(Command command, const QString& text) override;
  QString MenuItemText(Command command) const override;
  void RepaintGraph() override;
  void CreateTracePen() override;
  void FitGraphToData() override;
  bool ExportGraphImage(const std::string& path, int kind, std::string& reason) override;
  void ResetGraphView() override;
  void ShowPlotWindow(Command command) override;
  // The window of View > Mass against charge or Against time; null until
  // first shown.
  PlotWindow* plotWindow(Command command) const;
  void TogglePointCrosses(const std::vector<int>& indices) override;
  std::optional<std::pair<int, int>> MarkedStretch() const override;
  void BeginLiveTrace(std::function<void()> onFrame) override;
  void EndLiveTrace() override;
  void SetWaitCursor(bool wait) override;
  void PerformCommand(Command command) override;
  QWidget* Window() override { return this; }
  void LockCommands(bool locked) override;
  const std::atomic<uint64_t>& EscapePresses() const override { return escapePresses_; }
  void StopRun() override;
  const std::atomic<bool>* StopPressed() const override { return &stopPressed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The one door for menu, accelerator, toolbar and PerformCommand.
  void OnCommand(Command command);
  // The caption of a file's measurement, marked "*" while Save would write
  // a change.
  void MarkCaption();
  // The status strip's mark of a method (for the next run) that differs
  // from the measurement's parameters: the activity field, idle, reads
  // kNextRunMark before the method's sweep speed, which is bold, and both
  // list the differences in their tip.
  void MarkMethod();
  // The tip of the status field the mouse rests on (the mark's, the
  // crystal's temperature).
  bool ShowStatusTip(const QHelpEvent* event);
  QAction* AddCommand(QMenu* menu, Command command, const QString& text);
  void BuildMenu();
  void BuildAccelerators();
  void BuildStatusStrip();
  void BuildToolbar();
  // The graph widget of the client area; the graph's own widget goes in
  // here, and RepaintGraph forwards to it.
  QWidget* CreateGraph(QWidget* parent);
  // The shown plot windows drawn anew (without `now`: a live frame's,
  // at most four times a second).
  void RefreshPlotWindows(bool now);

  Workbench wb_;
  RunJournal journal_;
  Context context_;
  QWidget* client_ = nullptr;
  QWidget* graph_ = nullptr;
  std::map<Command, PlotWindow*> plotWindows_;
  std::map<Command, QAction*> actions_;
  std::map<Command, QPushButton*> buttons_;
  std::map<int, QLabel*> fields_;
  std::vector<QFrame*> frames_;
  std::function<void(Command)> handler_;
  bool locked_ = false;
  bool waitCursor_ = false;
  std::atomic<uint64_t> escapePresses_{0};
  std::atomic<bool> stopPressed_{false};
  // The window was closed during a run and the user chose to stop it: it
  // closes (asking about the points) once the run has ended.
  bool closeAfterRun_ = false;
  // The activity field holds kNextRunMark.
  bool methodMarked_ = false;
};

}  // namespace kavro
