// SPDX-License-Identifier: GPL-3.0-or-later
// The run (201), the description (203) and the base frequency (204).
#include "app/RunCommands.h"

#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cmath>
#include <optional>
#include <utility>

#include "app/Commands.h"
#include "app/Messages.h"
#include "app/Recovery.h"
#include "session/WorkbenchRun.h"
#include "data/QuantityParser.h"
#include "data/Readouts.h"
#include "dialogs/DescriptionDialog.h"
#include "resources/StatusField.h"

namespace kavro {

bool ClaimInstrument(Context& c, const SweepSettings* run) {
  std::vector<std::string> said;
  const bool claimed = ClaimStation(c.station, c.wb.run.timerChannel, c.wb.crystal.f0, run, said);
  for (const std::string& text : said) ShowError(c, QString::fromStdString(text));
  return claimed;
}

void ReleaseInstrument(Context& c) { ReleaseInstrument(c.station, c.wb.run.timerChannel); }

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }
// The read-outs' numbers and units are 8-bit texts.
QString Latin1(const std::string& s) { return QString::fromLatin1(s); }

// Commands stay refused for exactly as long as this lives.
class CommandLock {
 public:
  explicit CommandLock(Shell& shell) : shell_(shell) { shell_.LockCommands(true); }
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;
  ~CommandLock() { shell_.LockCommands(false); }

 private:
  Shell& shell_;
};

// The progress field at the right of the status strip.
QLabel* MakeProgressField(Shell& shell) {
  QWidget* window = shell.Window();
  if (!window) return nullptr;
  QWidget* parent = window;
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
    parent = main->centralWidget();
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("runProgress"));
  label->setGeometry(kRunProgressX, kRunProgressY, kRunProgressWidth, kRunProgressHeight);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->show();
  label->raise();
  return label;
}

// The run as the window shows it: its refusals and what it has to say in
// message boxes, its questions as the window's, the latest step in status
// fields 903..907 and the progress field, the points in the live trace.
class WindowRun : public RunProgress, public RunQuestions, public RunMessages {
 public:
  explicit WindowRun(Context& c) : c_(c) {}

  void Begin(const RunStart& start, RunWatch& watch) override {
    c_.shell.SetWaitCursor(true);
    c_.shell.SetStatus(Id(StatusField::Activity), QStringLiteral("Measuring"));
    c_.shell.SetCaption(QStringLiteral("Kavro"));
    const uint64_t planned = start.plannedSteps;
    const long double tpp = start.timePerPoint;
    watch_ = &watch;
    progress_ = MakeProgressField(c_.shell);
    if (progress_) progress_->setText(Latin1(RunProgressText(0, planned, (long double)planned * tpp)));
    c_.shell.BeginLiveTrace([this, &watch, planned, tpp] {  // frame, grid, labels; firstPoint
      const SweepReadout r = watch.Look();
      ShowReadouts(r);
      const long double left = SecondsLeft(r.step, planned, r.elapsed, tpp);
      if (progress_)
        progress_->setText(r.overload ? QString::fromLatin1(kCurrentOverload)
                                      : Latin1(RunProgressText(r.step, planned, left)));
    });
    lock_.emplace(c_.shell);
  }

  // The window stays live (moves, repaints, draws the trace) while the
  // sweep runs; the lock refuses every command meanwhile. The loop looks
  // for the sweep's end every 5 ms rather than being woken by an event
  // posted from the sweep thread: Qt's event queue is locked inside Qt,
  // where the thread sanitizer cannot see it, and a posted event read here
  // was reported as a race now and then.
  void Wait(RunWatch& watch) override {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (watch.Finished()) loop.quit();
    });
    poll.start(5);
    while (!watch.Finished()) loop.exec();
  }

  void End() override {
    ShowTemperature(watch_->Latest());
    watch_ = nullptr;
    lock_.reset();
    c_.shell.EndLiveTrace();  // repaints the whole graph
    delete progress_;
    progress_ = nullptr;
    for (StatusField field : {StatusField::Activity, StatusField::Potential, StatusField::Current,
                               StatusField::Frequency, StatusField::Cycle, StatusField::Point,
                               StatusField::Analysis})
      c_.shell.SetStatus(Id(field), QString());
    c_.shell.SetWaitCursor(false);
  }

  RunAnswer Ask(RunQuestion& q) override {
    if (q.kind == RunQuestionKind::kSaveMeasurement) return QuerySave(c_) ? RunAnswer::kGoOn : RunAnswer::kCancel;
    return AskJournalForRun(c_, q);
  }

  void Say(const RunMessage& m) override {
    switch (m.kind) {
      case RunMessageKind::kWarning: c_.shell.Warn(Text(m.brief), Text(m.text)); return;
      case RunMessageKind::kJournalDiscarded: return;  // the user's own answer
      // How the run is timed, said before the claim: in the status strip
      // while it runs.
      case RunMessageKind::kTiming: c_.shell.SetStatus(Id(StatusField::Analysis), Text(m.brief)); return;
      default: ShowError(c_, Text(m.text)); return;
    }
  }
  bool WarnsInFull() const override { return c_.shell.WarnsInFull(); }

 private:
  // The frequency read-out's tooltip: the crystal's temperature at the
  // microbalance's latest reading, when it sends one. It stays after the
  // run (the read-out then shows the points under the cursor) until the
  // next.
  void ShowTemperature(const SweepReadout& r) {
    QString tip;
    if (std::isfinite(r.temperature))
      tip = QStringLiteral("Crystal temperature %1 \u00B0C at the microbalance's latest reading")
                .arg(r.temperature, 0, 'f', 1);
    if (c_.shell.StatusToolTip(Id(StatusField::Frequency)) != tip)
      c_.shell.SetStatusToolTip(Id(StatusField::Frequency), tip);
  }

  // Status fields 903..907 from the latest step.
  void ShowReadouts(const SweepReadout& r) {
    ShowTemperature(r);
    const ReadoutTexts t = ReadoutTextsOf(r, c_.wb.derived, c_.wb.displaySettings.frequencySource);
    c_.shell.SetStatus(Id(StatusField::Cycle), Latin1(t.cycle));
    if (!r.anyStep) return;
    c_.shell.SetStatus(Id(StatusField::Potential), Latin1(t.potential));
    c_.shell.SetStatus(Id(StatusField::Current), Latin1(t.current));
    c_.shell.SetStatus(Id(StatusField::Frequency), Latin1(t.frequency));
    c_.shell.SetStatus(Id(StatusField::Point), Latin1(t.point));
  }

  Context& c_;
  RunWatch* watch_ = nullptr;
  QLabel* progress_ = nullptr;
  std::optional<CommandLock> lock_;
};

}  // namespace

RunOutcome RunMethod(Context& c) {
  WindowRun view(c);
  return RunWorkbench(c.wb, c.station, c.journal, WorkbenchRunRequest(c.wb, &c.shell.EscapePresses(), c.shell.StopPressed()),
                      view, view, view);
}

void Run(Context& c) { RunMethod(c); }

void EditDescription(Context& c) {
  DescriptionDialog dialog(c.desk, c.wb.parameters.description, c.shell.Window());
  c.desk.Exec(dialog);
  c.wb.table.methods[c.wb.table.currentMethod] = c.wb.parameters;
  c.shell.RepaintGraph();
}

void SetBaseFrequency(Context& c) {
  if (c.wb.measurement.noPointFrequency) {
    ShowError(c, QStringLiteral("The measurement holds no point: there is no frequency to take as the base frequency."));
    return;
  }
  const AxisScale& f = c.wb.derived.frequencyAxis;
  std::string text =
      ReadoutText(c.wb.run.latestFrequency, f,
                  FrequencyReadoutDecimals(f, c.wb.displaySettings.frequencySource));
  c.wb.parameters.baseFrequencyText.set(text);
  ParseFrequency(c.wb.parameters.baseFrequencyText.str(), c.wb.derived.baseFrequency);
  c.shell.RepaintGraph();
}

}  // namespace kavro
