#include "app/Program.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "app/Commands.h"
#include "kavro/Version.h"
#include "app/MainWindow.h"
#include "ui/QtDesk.h"

namespace kavro {

namespace {

constexpr const char* kUsage =
    "usage: kavro [--station NAME|DIR] [--station-config FILE] [--crystal-config FILE] "
    "[FILE.kvr]\n";

// Says why the program does not start: always on stderr, and in a box when
// there is a screen to show it on.
void ReportStartFailure(const std::string& text) {
  std::fprintf(stderr, "kavro: %s\n", text.c_str());
  if (qApp && QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal")) {
    QMessageBox::critical(nullptr, QStringLiteral("Kavro"), QString::fromStdString(text));
  }
}

}  // namespace

void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setDesktopFileName(QStringLiteral(KAVRO_APP_ID));
}

bool ParseWindowArguments(const QStringList& args, WindowArguments& out) {
  WindowArguments o;
  const struct {
    QString name;
    std::string* value;
  } known[] = {{QStringLiteral("--station"), &o.stationDirectory},
               {QStringLiteral("--station-config"), &o.stationSettings},
               {QStringLiteral("--crystal-config"), &o.crystalSettings}};
  for (qsizetype i = 1; i < args.size(); ++i) {
    bool understood = false;
    for (const auto& k : known) {
      if (args[i] == k.name && i + 1 < args.size() && !args[i + 1].isEmpty()) {
        *k.value = args[++i].toStdString();
        understood = true;
      } else if (const QString prefix = k.name + QLatin1Char('=');
                 args[i].startsWith(prefix) && args[i].size() > prefix.size()) {
        *k.value = args[i].mid(prefix.size()).toStdString();
        understood = true;
      }
    }
    // One measurement file, made absolute: the window remembers its
    // directory for the file dialogs.
    if (!understood && o.measurementFile.empty() && !args[i].isEmpty() && !args[i].startsWith('-')) {
      o.measurementFile = QFileInfo(args[i]).absoluteFilePath().toStdString();
      understood = true;
    }
    if (!understood) {
      std::fprintf(stderr, "kavro: unknown argument %s\n%s", args[i].toLocal8Bit().constData(),
                   kUsage);
      return false;
    }
  }
  out = o;
  return true;
}

StartedProgram::~StartedProgram() {
  // The window goes before the desk and the station it uses.
  window.reset();
  desk.reset();
  bound.reset();
}

bool StartProgram(StartedProgram& out, int& exitCode) {
  WindowArguments options;
  if (!ParseWindowArguments(QApplication::arguments(), options)) {
    exitCode = 2;
    return false;
  }
  std::string error;
  out.bound = BindStation(options.stationDirectory, options.stationSettings, error);
  if (!out.bound) {
    ReportStartFailure(error);
    exitCode = 1;
    return false;
  }
  out.desk = std::make_unique<QtDesk>();
  out.window = std::make_unique<MainWindow>(*out.desk, out.bound->station(), nullptr,
                                            options.crystalSettings);
  out.window->show();
  if (!options.measurementFile.empty()) OpenGivenMeasurement(out.window->context(), options.measurementFile);
  exitCode = 0;
  return true;
}

}  // namespace kavro
