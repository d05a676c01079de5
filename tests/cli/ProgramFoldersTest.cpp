// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps kavro.ini, posta.cal, the journal and its JSON
// settings, as `kavro --paths` names them: the start folder when it holds
// any of them, else the XDG settings and data folders.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "support/KavroProcess.h"

namespace kavro::test {
namespace {

// The line's label in `kavro --paths` and the file's own name; data files
// go to the data folder, the rest to the settings folder.
struct FileInUse {
  const char* what;
  const char* name;
  bool data;
};
const FileInUse kFiles[] = {
    {"the run journal", "kavro.journal", true},
    {"the methods and settings file", "kavro.ini", false},
    {"the calibration file", "posta.cal", true},
    {"the station's settings file", "kavro-station.json", false},
    {"the crystal settings file", "kavro-crystal.json", false},
    {"the graph's view settings file", "kavro-view.json", false},
};

// "  <what>: <path>[ (absent)]" lines, by label.
QMap<QString, QString> PathsPrinted(const QString& out) {
  QMap<QString, QString> paths;
  for (QString line : out.split('\n')) {
    if (!line.startsWith("  ")) continue;
    line.remove(QStringLiteral(" (absent)"));
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon > 0) paths[line.mid(2, colon - 2)] = line.mid(colon + 2);
  }
  return paths;
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ProgramFolders, TheStartFolderKeepsTheFilesItHoldsElseTheXdgFoldersHoldThem) {
  struct Case {
    const char* label;
    const char* startHolds;  // nullptr: nothing
    const char* xdgConfig;   // relative to the case's folder when not absolute; nullptr: unset
    const char* xdgData;
    const char* config;  // the folders expected, relative to the case's folder
    const char* data;
  };
  const Case cases[] = {
      {"kavro.ini", "kavro.ini", nullptr, nullptr, "start", "start"},
      {"only posta.cal", "posta.cal", "/cfg", "/dat", "start", "start"},
      {"only the view settings", "kavro-view.json", nullptr, nullptr, "start", "start"},
      {"none, XDG unset", nullptr, nullptr, nullptr, "home/.config/kavro", "home/.local/share/kavro"},
      {"none, XDG set", nullptr, "/cfg", "/dat", "cfg/kavro", "dat/kavro"},
      {"none, XDG relative or empty", nullptr, "rel", "", "home/.config/kavro", "home/.local/share/kavro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QDir b(base.path());
    ASSERT_TRUE(b.mkpath("start") && b.mkpath("home"));
    if (c.startHolds) {
      QFile f(b.filePath(QStringLiteral("start/") + c.startHolds));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KAVRO_STATION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(name);
    env.insert("KAVRO_STATION_STATE", b.filePath("station.state"));
    env.insert("HOME", b.filePath("home"));
    const auto xdg = [&](const char* name, const char* value) {
      if (!value)
        env.remove(name);
      else
        env.insert(name, value[0] == '/' ? base.path() + value : QString::fromLatin1(value));
    };
    xdg("XDG_CONFIG_HOME", c.xdgConfig);
    xdg("XDG_DATA_HOME", c.xdgData);
    const Outcome o = RunKavro({"--paths"}, env, b.filePath("start"));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QMap<QString, QString> printed = PathsPrinted(o.out);
    for (const FileInUse& f : kFiles) {
      const QString folder = b.filePath(f.data ? c.data : c.config);
      EXPECT_EQ(printed.value(f.what), QDir(folder).filePath(f.name)) << f.what << "\n" << o.out.toStdString();
    }
    if (c.startHolds) {
      // Nothing is made outside the start folder.
      EXPECT_FALSE(b.exists("home/.config")) << o.out.toStdString();
      EXPECT_FALSE(b.exists("cfg"));
    } else {
      // Made private, each folder on the way, the start folder left alone.
      for (const QString& made : {QString(c.config), QString(c.data)})
        for (QString at = made; !at.isEmpty() && at != "home"; at = QFileInfo(at).path() == "." ? "" : QFileInfo(at).path())
          EXPECT_EQ(ModeOf(b.filePath(at)), mode_t(0700)) << at.toStdString();
      EXPECT_EQ(QDir(b.filePath("start")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList());
      EXPECT_FALSE(b.exists("start/rel"));
    }
  }
}

// What the program writes goes where --paths said: a run's journal and
// measurement in a start folder without the program's files, the settings
// of another user's home left untouched.
TEST(ProgramFolders, WhatTheProgramWritesGoesToTheFoldersItNames) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QDir b(base.path());
  ASSERT_TRUE(b.mkpath("start") && b.mkpath("home/.config/kavro"));
  {
    QFile f(b.filePath("home/.config/kavro/kavro-station.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"clock": "virtual"})");
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"KAVRO_STATION_CONFIG", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                           "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    env.remove(name);
  env.insert("KAVRO_STATION_STATE", b.filePath("station.state"));
  env.insert("HOME", b.filePath("home"));
  // The station settings of the XDG folder put the run on the virtual clock.
  const Outcome o = RunKavro({"run", "--out", "m.kvr", "--max", "20", "--min", "-20"}, env, b.filePath("start"), 30000);
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(QDir(b.filePath("start")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"m.kvr"});
  EXPECT_TRUE(b.exists("home/.local/share/kavro"));
  EXPECT_FALSE(b.exists("home/.local/share/kavro/kavro.journal")) << "the journal goes once the points are saved";
}

}  // namespace
}  // namespace kavro::test
