// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "app/Commands.h"
#include "app/Messages.h"
#include "app/MethodDifferences.h"
#include "app/Recovery.h"
#include "app/Startup.h"
#include "views/GraphView.h"
#include "views/PlotWindows.h"
#include "resources/MainMenu.h"
#include "resources/Resources.h"
#include "resources/StatusField.h"

namespace kavro {

namespace {

constexpr int kButtonY = 22;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 25;
// A first size that shows the whole status strip (the last frame ends at
// x = 1209).
constexpr int kInitialWidth = 1210;
constexpr int kInitialHeight = 720;
// Room for a window manager's title bar and borders: the frame is not known
// before the window is on the screen, and some managers never report it.
constexpr QMargins kFrameAllowance(4, 30, 4, 4);

bool IsMouseClick(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
         t == QEvent::MouseButtonRelease;
}

// The icon, read by the PNG reader alone: QIcon(fileName) asks every
// image-format plugin whether it knows the file, loading each of them, at
// a cost larger than the rest of the window's set-up. The pixmap is the
// same one; a file the reader does not take goes the general way.
QIcon ProgramIcon() {
  const QString file = QStringLiteral(":/icons/ICON_1.png");
  QImageReader reader(file, "png");
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (reader.read(&image)) return QIcon(QPixmap::fromImage(image));
  return QIcon(file);
}

// The windows of View > Mass against charge and Against time read the
// points and change nothing: they open during a run too, to follow it.
bool AnyTime(Command command) {
  return command == Command::MassAgainstCharge || command == Command::AgainstTime;
}

// A key as the menus show it: "F2", "Ctrl+O", "Shift+Esc".
QString KeyName(int key) {
  QString name = QKeySequence(key).toString(QKeySequence::NativeText);
  // Break is the Pause key with Ctrl; its key cap says Break.
  if ((key & ~int(Qt::KeyboardModifierMask)) == Qt::Key_Pause)
    name.replace(QStringLiteral("Pause"), QStringLiteral("Break"));
  return name;
}

// The item's text and, after a tab (the menu's column of keys), every key
// that sends its command.
QString MenuLabel(const MenuEntry& e) {
  QStringList keys;
  for (const Accelerator& a : MainAccelerators())
    if (a.command == e.command) keys << KeyName(a.key);
  QString label = QString::fromLatin1(e.text);
  if (!keys.isEmpty()) label += QLatin1Char('\t') + keys.join(QStringLiteral(", "));
  return label;
}

}  // namespace

QSize StartSize(const QRect& available, const QMargins& frame) {
  const int width = available.width() - frame.left() - frame.right();
  const int height = available.height() - frame.top() - frame.bottom();
  return QSize(std::clamp(width, 1, kInitialWidth), std::clamp(height, 1, kInitialHeight));
}

MainWindow::MainWindow(Desk& desk, Station& station, QWidget* parent,
                       const std::string& crystalSettingsFile)
    : QMainWindow(parent), context_{wb_, desk, station, *this, journal_} {
  wb_.crystalSettingsFile = crystalSettingsFile;
  InitResources();
  setObjectName(QStringLiteral("KAVRO"));
  SetCaption(QStringLiteral("Kavro"));
  setWindowIcon(ProgramIcon());

  BuildMenu();
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  graph_ = CreateGraph(client_);
  graph_->setGeometry(client_->rect());
  graph_->installEventFilter(this);
  client_->installEventFilter(this);
  BuildStatusStrip();
  BuildToolbar();
  BuildAccelerators();
  qApp->installEventFilter(this);
  // Sizes are device-independent pixels: on a screen scaled to 150 % or
  // 200 % the start size may not fit, and a window larger than the screen
  // leaves its axis labels off it.
  const QScreen* where = screen();
  resize(where ? StartSize(where->availableGeometry(), kFrameAllowance)
               : QSize(kInitialWidth, kInitialHeight));

  ConstructState(context_);
  SetUpWindow(context_);
  OfferRecovery(context_);
  MarkMethod();
}

MainWindow::~MainWindow() {
  if (qApp) qApp->removeEventFilter(this);
  SetWaitCursor(false);
}

QWidget* MainWindow::CreateGraph(QWidget* parent) {
  GraphSources sources{&wb_.measurement.points, &wb_.derived,          &wb_.parameters,
                       &wb_.displaySettings,    &wb_.run.latestFrequency, &wb_.run.timePerPoint,
                       &wb_.crystal,            &wb_.view,
                       &wb_.overlays,           &wb_.measurement.fileName,
                       &wb_.measurement.measuredWith, &wb_.measurement.background};
  auto* w = new GraphView(
      sources, [this](int field, const QString& text) { SetStatus(field, text); },
      [this](Command command) { PerformCommand(command); }, parent);
  w->setObjectName(QStringLiteral("graph"));
  w->setFocusPolicy(Qt::StrongFocus);
  return w;
}

QAction* MainWindow::AddCommand(QMenu* menu, Command command, const QString& text) {
  auto* a = new QAction(text, menu);
  a->setData(Id(command));
  connect(a, &QAction::triggered, this, [this, a, command] {
    // The check marks belong to the handlers: undo the toggle Qt made.
    if (a->isCheckable()) a->setChecked(!a->isChecked());
    OnCommand(command);
  });
  actions_[command] = a;
  return a;
}

void MainWindow::BuildMenu() {
  QMenu* menu = nullptr;
  for (const MenuEntry& e : MainMenu()) {
    if (e.command == kPopup) {
      menu = menuBar()->addMenu(QString::fromLatin1(e.text));
    } else if (e.command == kSeparator) {
      menu->addSeparator();
    } else {
      menu->addAction(AddCommand(menu, e.command, MenuLabel(e)));
    }
  }
  // The simulated station gets its settings dialog after the calibrations,
  // a station with devices to find the detection there.
  auto addAfterCalibrations = [this](Command command, const QString& text) {
    QAction* last = menuAction(Command::CurrentCalibration);
    if (!last) return;
    auto* setup = qobject_cast<QMenu*>(last->parent());
    const QList<QAction*> items = setup->actions();
    const qsizetype next = items.indexOf(last) + 1;
    QAction* item = AddCommand(setup, command, text);
    if (next < items.size())
      setup->insertAction(items[next], item);
    else
      setup->addAction(item);
  };
  if (HasSimulatedStationSettings(context_.station))
    addAfterCalibrations(Command::SimulatedStation, QStringLiteral("S&imulated station..."));
  if (context_.station.services.CanDetectDevices())
    addAfterCalibrations(Command::DetectDevices, QStringLiteral("De&tect devices..."));
}

void MainWindow::BuildAccelerators() {
  // Window shortcuts: active while the main window is the active window,
  // whatever child has the focus, and never while a dialog (its own
  // window) takes the typing.
  for (const Accelerator& a : MainAccelerators()) {
    auto* s = new QShortcut(QKeySequence(a.key), this);
    s->setContext(Qt::WindowShortcut);
    s->setAutoRepeat(false);
    const Command command = a.command;
    connect(s, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
}

void MainWindow::BuildStatusStrip() {
  for (const StripRect& r : StatusFrames()) {
    auto* f = new QFrame(client_);
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setLineWidth(1);
    QPalette p = f->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    f->setPalette(p);
    f->setGeometry(r.x, r.y, r.w, r.h);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_.push_back(f);
  }
  int id = Id(StatusField::Activity);
  for (const StripRect& r : StatusFields()) {
    auto* l = new QLabel(client_);
    l->setObjectName(QStringLiteral("id%1").arg(id));
    l->setGeometry(r.x, r.y, r.w, r.h);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setTextFormat(Qt::PlainText);
    fields_[id++] = l;
  }
}

void MainWindow::BuildToolbar() {
  for (const ToolbarButton& b : Toolbar()) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption), client_);
    button->setObjectName(QStringLiteral("id%1").arg(Id(b.command)));
    button->setAutoDefault(false);
    button->setDefault(false);
    // The keyboard stays with the graph, where the accelerators and the
    // Escape key of a run are read.
    button->setFocusPolicy(Qt::NoFocus);
    // The underlined letters of "&Run", "&Measur" and "&Descr" are the plain
    // accelerator keys; as Alt shortcuts they would clash with the menu bar's
    // "&Range" and "&Methods" and leave both dead.
    button->setShortcut(QKeySequence());
    button->setGeometry(b.x, kButtonY, kButtonWidth, kButtonHeight);
    const Command command = b.command;
    connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
    buttons_[command] = button;
  }
  LockCommands(false);  // Stop greyed and its button hidden
}

void MainWindow::OnCommand(Command command) {
  // Stop is the one command of a run, beside the plots that only look.
  if (!AnyTime(command) && locked_ != (command == Command::Stop)) return;
  if (handler_) handler_(command);
  else Dispatch(context_, command);
  MarkCaption();
  MarkMethod();
  if (closeAfterRun_ && !locked_) {
    closeAfterRun_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void MainWindow::MarkCaption() {
  // A file's measurement with changes Save would write: "*" after its name.
  const Measurement& m = wb_.measurement;
  if (m.untitled) return;
  QString caption = QStringLiteral("Kavro - [") + QFile::decodeName(QByteArray::fromStdString(m.fileName)) +
                    QStringLiteral("]");
  if (Unsaved(m, wb_.parameters)) caption += QStringLiteral(" *");
  SetCaption(caption);  // with the station's name, as every caption
}

void MainWindow::MarkMethod() {
  // During a run the method is the one being measured, and the activity
  // field says "Measuring".
  if (locked_) return;
  const std::string tip = MethodDifferencesText(MethodDifferences(wb_.measurement, wb_.parameters));
  const bool differs = !tip.empty();
  QLabel* activity = statusField(Id(StatusField::Activity));
  QLabel* speed = statusField(Id(StatusField::SweepSpeed));
  if (!activity || !speed) return;
  // The mark takes the activity field only while it is idle, and gives it
  // back empty.
  if (differs && (activity->text().isEmpty() || methodMarked_)) activity->setText(QString::fromLatin1(kNextRunMark));
  else if (!differs && methodMarked_ && activity->text() == QLatin1String(kNextRunMark)) activity->clear();
  methodMarked_ = differs;
  QFont font = speed->font();
  font.setBold(differs);
  speed->setFont(font);
  const QString text = QString::fromStdString(tip);
  activity->setToolTip(text);
  speed->setToolTip(text);
}

bool MainWindow::ShowStatusTip(const QHelpEvent* event) {
  // The fields let the mouse through to the graph (a double-click on the
  // sweep speed is the graph's), so the graph's tip event brings it here;
  // the graph covers the client area, so its points are the fields'.
  for (const auto& [field, l] : fields_) {
    if (!l || l->toolTip().isEmpty() || !l->geometry().contains(event->pos())) continue;
    QToolTip::showText(event->globalPos(), l->toolTip(), graph_, l->geometry());
    return true;
  }
  return false;
}

void MainWindow::StopRun() {
  if (locked_) stopPressed_.store(true, std::memory_order_relaxed);
}

void MainWindow::PerformCommand(Command command) { OnCommand(command); }

QPushButton* MainWindow::toolbarButton(Command command) const {
  auto it = buttons_.find(command);
  return it == buttons_.end() ? nullptr : it->second;
}

QLabel* MainWindow::statusField(int field) const {
  auto it = fields_.find(field);
  return it == fields_.end() ? nullptr : it->second;
}

QAction* MainWindow::menuAction(Command command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::SetStatus(int field, const QString& text) {
  if (QLabel* l = statusField(field)) l->setText(text);
}

QString MainWindow::Status(int field) const {
  QLabel* l = statusField(field);
  return l ? l->text() : QString();
}

// Shown by ShowStatusTip: the fields let the mouse through to the graph.
void MainWindow::SetStatusToolTip(int field, const QString& text) {
  if (QLabel* l = statusField(field)) l->setToolTip(text);
}

QString MainWindow::StatusToolTip(int field) const {
  QLabel* l = statusField(field);
  return l ? l->toolTip() : QString();
}

// The program's name in a caption becomes its display name, with the
// station in use: "Kavro – simulated station - [A.KVR]".
void MainWindow::SetCaption(const QString& caption) {
  const QString program = QStringLiteral("Kavro");
  if (!caption.startsWith(program)) return setWindowTitle(caption);
  setWindowTitle(QString::fromStdString(DisplayName(context_.station.services)) + caption.mid(program.size()));
}

void MainWindow::CheckMenuItem(Command command, bool checked) {
  QAction* a = menuAction(command);
  if (!a) return;
  // An item without its mark is not checkable, so it shows no empty check
  // box and looks as it did before it was ever checked.
  a->setCheckable(checked);
  a->setChecked(checked);
}

bool MainWindow::IsMenuItemChecked(Command command) const {
  QAction* a = menuAction(command);
  return a && a->isCheckable() && a->isChecked();
}

bool MainWindow::HasMenuItem(Command command) const { return menuAction(command) != nullptr; }

void MainWindow::InsertMenuItemBefore(Command before, Command command, const QString& text) {
  QAction* b = menuAction(before);
  if (!b || HasMenuItem(command)) return;
  auto* menu = qobject_cast<QMenu*>(b->parent());
  if (!menu) return;
  menu->insertAction(b, AddCommand(menu, command, text));
}

void MainWindow::DeleteMenuItem(Command command) {
  auto it = actions_.find(command);
  if (it == actions_.end()) return;
  QAction* a = it->second;
  actions_.erase(it);
  if (auto* menu = qobject_cast<QMenu*>(a->parent())) menu->removeAction(a);
  // Later: the item may be the one whose command is running.
  a->deleteLater();
}

void MainWindow::SetMenuItemText(Command command, const QString& text) {
  if (QAction* a = menuAction(command)) a->setText(text);
}

QString MainWindow::MenuItemText(Command command) const {
  QAction* a = menuAction(command);
  return a ? a->text() : QString();
}

void MainWindow::RepaintGraph() {
  // Before the window is first shown the graph has no size of its own yet;
  // showing it sizes it, and the graph paints itself whole on every size.
  if (!isVisible()) return;
  static_cast<GraphView*>(graph_)->RepaintGraph();
  RefreshPlotWindows(true);
}

void MainWindow::TogglePointCrosses(const std::vector<int>& indices) {
  if (isVisible()) static_cast<GraphView*>(graph_)->TogglePointCrosses(indices);
}

std::optional<std::pair<int, int>> MainWindow::MarkedStretch() const {
  const CursorState& marks = static_cast<GraphView*>(graph_)->graph().cursor();
  if (!marks.cursorShown || !marks.markerShown) return std::nullopt;
  return std::pair<int, int>(marks.cursorIndex, marks.markerIndex);
}

void MainWindow::FitGraphToData() { static_cast<GraphView*>(graph_)->FitToData(); }

bool MainWindow::ExportGraphImage(const std::string& path, int kind, std::string& reason) {
  return static_cast<GraphView*>(graph_)->graph().ExportImage(path, static_cast<ImageKind>(kind), reason);
}

void MainWindow::ResetGraphView() { static_cast<GraphView*>(graph_)->ResetView(); }

void MainWindow::CreateTracePen() { static_cast<GraphView*>(graph_)->graph().CreateTracePen(); }

void MainWindow::BeginLiveTrace(std::function<void()> onFrame) {
  RefreshPlotWindows(true);
  static_cast<GraphView*>(graph_)->BeginLiveTrace([this, onFrame = std::move(onFrame)] {
    if (onFrame) onFrame();
    RefreshPlotWindows(false);
  });
}

void MainWindow::EndLiveTrace() {
  static_cast<GraphView*>(graph_)->EndLiveTrace();
  RefreshPlotWindows(true);
}

void MainWindow::ShowPlotWindow(Command command) {
  PlotWindow*& w = plotWindows_[command];
  if (!w) {
    const Graph& graph = static_cast<GraphView*>(graph_)->graph();
    if (command == Command::MassAgainstCharge)
      w = new MassChargeWindow(graph, this);
    else
      w = new TimeWindow(graph, this);
  }
  w->Refresh();
  w->show();
  w->raise();
  w->activateWindow();
}

PlotWindow* MainWindow::plotWindow(Command command) const {
  const auto it = plotWindows_.find(command);
  return it == plotWindows_.end() ? nullptr : it->second;
}

void MainWindow::RefreshPlotWindows(bool now) {
  for (const auto& [command, w] : plotWindows_)
    if (w && w->isVisible()) w->Refresh(now);
}

void MainWindow::SetWaitCursor(bool wait) {
  if (wait == waitCursor_) return;
  waitCursor_ = wait;
  if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void MainWindow::LockCommands(bool locked) {
  if (locked) stopPressed_.store(false, std::memory_order_relaxed);
  locked_ = locked;
  // While a run goes on its items are grey and the toolbar buttons with
  // them, but for Stop, which is there only then.
  for (auto& [command, action] : actions_)
    action->setEnabled(AnyTime(command) || locked == (command == Command::Stop));
  for (auto& [command, button] : buttons_) {
    const bool stop = command == Command::Stop;
    button->setEnabled(locked == stop);
    if (stop) button->setVisible(locked);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (locked_) {
    // Closed during a run: stopped on Yes, and closed once it has ended.
    event->ignore();
    if (!stopPressed_.load(std::memory_order_relaxed) &&
        context_.desk.Message(this, QStringLiteral("Stop the run?"), QStringLiteral("Kavro"),
                              Icon::Question, Buttons::YesNo) == Answer::Yes) {
      StopRun();
      closeAfterRun_ = true;
    }
    return;
  }
  // Points let go with No keep their journal until the window really
  // closes: Cancel to the question about the methods keeps them open.
  if (!QuerySave(context_, LetGo::WhenReplaced) || !QueryWriteSettings(context_)) {
    event->ignore();
    return;
  }
  journal_.Finish();
  wb_.measurement.points.Clear();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (watched == client_ && t == QEvent::Resize) {
    graph_->setGeometry(client_->rect());
    return false;
  }
  if (watched == graph_ && locked_ && IsMouseClick(t)) return true;  // refused during a run
  if (watched == graph_ && t == QEvent::ToolTip && ShowStatusTip(static_cast<QHelpEvent*>(event))) return true;
  if (t == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    // The press is taken here (nothing else in the window uses Escape), so
    // that it does not reach this filter again on its way up to the
    // focus widget's parents and count twice.
    // With Shift it is Stop's key, not a segment's end.
    if (k->key() == Qt::Key_Escape && !(k->modifiers() & Qt::ShiftModifier) && w &&
        w->window() == this) {
      if (!k->isAutoRepeat()) escapePresses_.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

}  // namespace kavro
