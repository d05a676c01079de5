// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliShell.h"
#include "resources/StatusField.h"

#include <QDialog>

namespace kavro {

CliShell::CliShell(CliTerminal& terminal) : terminal_(terminal) {
  frames_.setInterval(kFrameIntervalMs);
  QObject::connect(&frames_, &QTimer::timeout, [this] { Frame(false); });
}

void CliShell::SetPlan(uint64_t plannedSteps, long double timePerPoint, bool frequencyIsChange) {
  planned_ = plannedSteps;
  timePerPoint_ = timePerPoint;
  frequencyIsChange_ = frequencyIsChange;
}

void CliShell::BeginLiveTrace(std::function<void()> onFrame) {
  runStarted_ = true;
  timeLeft_ = -1;
  onFrame_ = std::move(onFrame);
  for (int field = Id(StatusField::Potential); field <= Id(StatusField::Point); ++field) status_.remove(field);
  clock_.start();
  Frame(false);
  frames_.start();
}

void CliShell::EndLiveTrace() {
  frames_.stop();
  Frame(true);
  onFrame_ = {};
}

void CliShell::Frame(bool final) {
  if (onFrame_) onFrame_();
  ProgressState s;
  s.step = Status(Id(StatusField::Point)).toULongLong();
  s.planned = planned_;
  s.elapsedSeconds = double(clock_.elapsed()) / 1000.0;
  s.remainingSeconds = timeLeft_ >= 0 ? timeLeft_
                                      : double((long double)(s.planned > s.step ? s.planned - s.step : 0) * timePerPoint_);
  s.potential = Status(Id(StatusField::Potential)).toStdString();
  s.current = Status(Id(StatusField::Current)).toStdString();
  s.frequencyChange = Status(Id(StatusField::Frequency)).toStdString();
  s.frequencyIsChange = frequencyIsChange_;
  terminal_.Progress(s, final);
}

Answer CliDesk::Message(QWidget*, const QString& text, const QString&, Icon, Buttons buttons) {
  ++messages_;
  terminal_.Message(text.toStdString());
  return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

int CliDesk::Exec(QDialog&) { return QDialog::Rejected; }

}  // namespace kavro
