// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a desktop sees it: the application object names the
// desktop entry that is installed, the entry and the metainfo name the same
// icon and program, and the measurement file's type is recognised by its
// content as the desktop's type database compiles it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/Program.h"
#include "resources/ApplicationName.h"
#include "data/MeasurementFile.h"
#include "kavro/Version.h"

namespace kavro::test {
namespace {

QString DataFile(const QString& name) { return QStringLiteral(KAVRO_SOURCE_DIR "/data/") + name; }

QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The value of `key` in the desktop entry's main group.
QString EntryValue(const QString& entry, const QString& key) {
  const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=(.*)$"),
                                QRegularExpression::MultilineOption);
  return line.match(entry).captured(1);
}

TEST(DesktopIntegration, TheWindowNamesTheInstalledEntryAndItsIcon) {
  NameApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), "KAVRO");
  EXPECT_EQ(QCoreApplication::applicationVersion(), KAVRO_VERSION);
  const QString id = QGuiApplication::desktopFileName();
  ASSERT_FALSE(id.isEmpty());

  const QString entry = ReadText(DataFile(id + ".desktop"));
  ASSERT_FALSE(entry.isEmpty()) << "no data/" << id.toStdString() << ".desktop";
  EXPECT_EQ(EntryValue(entry, "Icon"), id);
  EXPECT_EQ(EntryValue(entry, "Exec"), "kavro %f");
  EXPECT_EQ(EntryValue(entry, "Categories"), "Science;Chemistry;");
  EXPECT_EQ(EntryValue(entry, "MimeType"), "application/x-kavro-measurement;");
  EXPECT_TRUE(QFile::exists(DataFile("icons/" + id + ".svg")));
  EXPECT_TRUE(QFile::exists(DataFile("icons/" + id + "-48.png")));
  EXPECT_EQ(QImage(DataFile("icons/" + id + "-48.png")).size(), QSize(48, 48));

  const QString metainfo = ReadText(QStringLiteral(KAVRO_BINARY_DIR "/data/") + id + ".metainfo.xml");
  EXPECT_TRUE(metainfo.contains("<id>" + id + "</id>"));
  EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));
  EXPECT_TRUE(metainfo.contains("<release version=\"" KAVRO_VERSION "\"")) << metainfo.toStdString();
  EXPECT_TRUE(metainfo.contains("<project_license>GPL-3.0-or-later</project_license>"));
  EXPECT_TRUE(metainfo.contains("<mediatype>application/x-kavro-measurement</mediatype>"));
}

// The type file compiled by update-mime-database into a database of its
// own, which Qt then reads as a desktop's file manager would.
TEST(DesktopIntegration, MeasurementFilesAreKnownByTheirFirstBytes) {
  const QString compiler = QStandardPaths::findExecutable("update-mime-database");
  if (compiler.isEmpty()) GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
  QTemporaryDir data;
  ASSERT_TRUE(QDir(data.path()).mkpath("mime/packages"));
  ASSERT_TRUE(QFile::copy(DataFile(QStringLiteral(KAVRO_APP_ID ".mime.xml")),
                          data.filePath("mime/packages/" KAVRO_APP_ID ".xml")));
  QProcess compile;
  compile.start(compiler, {data.filePath("mime")});
  ASSERT_TRUE(compile.waitForFinished(30000));
  ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());

  // Files the program writes, under names that say nothing of their type.
  PointCollection points;
  for (int i = 0; i < 3; ++i) points.Append(MeasurePoint{1, 0.01L * i, 1e-7L, 5e6L});
  std::string error;
  ASSERT_TRUE(SaveMeasurementFile(data.filePath("three.data").toStdString(), points,
                                  MethodParameters::Defaults(), error)) << error;
  ASSERT_TRUE(SaveMeasurementFile(data.filePath("none.data").toStdString(), PointCollection(),
                                  MethodParameters::Defaults(), error)) << error;
  QFile text(data.filePath("notes.data"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  // The collection's type number, but no item of a measurement after it.
  text.write(QByteArray("\x32\x00\x05\x00\x05\x00\x00\x00notes", 13));
  text.close();
  QFile swapped(data.filePath("swapped.data"));
  ASSERT_TRUE(swapped.open(QIODevice::WriteOnly));
  swapped.write(QByteArray("\x00\x32\x02\x00\xe4\x3e\x00\x00\x02\x76", 10));
  swapped.close();

  const QString kvr = QStringLiteral("application/x-kavro-measurement");
  QMimeDatabase db;
  struct Case {
    const char* file;
    bool ours;
  } cases[] = {{"three.data", true}, {"none.data", true}, {"notes.data", false}, {"swapped.data", false}};
  for (const Case& c : cases)
    EXPECT_EQ(db.mimeTypeForFile(data.filePath(c.file), QMimeDatabase::MatchContent).name() == kvr, c.ours)
        << c.file << ": " << db.mimeTypeForFile(data.filePath(c.file), QMimeDatabase::MatchContent).name().toStdString();
  EXPECT_EQ(db.mimeTypeForFile("any.kvr", QMimeDatabase::MatchExtension).name(), kvr);
  EXPECT_EQ(db.mimeTypeForName(kvr).comment(), "Kavro measurement");
}

}  // namespace
}  // namespace kavro::test
