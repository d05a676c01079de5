// SPDX-License-Identifier: GPL-3.0-or-later
// The guides (Help index and the calibration guide) name menu items as the
// window has them: every "Menu > Item" (bold) and "Menu, Item" (italic) of
// both guides is an item of the window's menu bar, the simulated station's
// own item included; and the guide covers the command line, recovery after
// a crash, stale holders and the simulated station.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "support/KavroProcess.h"
#include "support/TestBench.h"

namespace kavro::test {
namespace {

// "&Open\tF2, Ctrl+O" -> "Open"; "S&imulated station..." -> "Simulated station".
QString ItemName(QString text) {
  text.remove('&');
  if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) text.truncate(tab);
  const qsizetype gap = text.indexOf(QStringLiteral("  "));
  if (gap >= 0) text.truncate(gap);
  text = text.trimmed();
  if (text.endsWith(QStringLiteral("..."))) text.chop(3);
  return text;
}

QString Resource(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Guide, MenuReferencesNameItemsOfTheWindow) {
  std::string error;
  auto bound = BindStation(KAVRO_STATION_ROOT "/station-sim", error);
  ASSERT_TRUE(bound) << error;
  TestBench bench(TestBench::Later);
  bench.stationInUse = &bound->station();
  bench.Start();
  QSet<QString> items;
  for (QAction* title : bench.window().menuBar()->actions())
    if (QMenu* menu = title->menu())
      for (QAction* item : menu->actions())
        if (!item->isSeparator()) items.insert(ItemName(title->text()) + " > " + ItemName(item->text()));
  ASSERT_TRUE(items.contains("Setup > Simulated station"));

  const QRegularExpression reference(
      QStringLiteral("<(b|i)>(File|Work|Range|Options|Methods|Setup|Help)(?: &gt; |, )([^<]+)</\\1>"));
  int seen = 0;
  for (const char* guide : {":/help/kavro.html", ":/help/postacal.html"}) {
    const QString html = Resource(guide);
    ASSERT_FALSE(html.isEmpty()) << guide;
    for (auto m = reference.globalMatch(html); m.hasNext(); ++seen) {
      const QRegularExpressionMatch r = m.next();
      const QString named = r.captured(2) + " > " + ItemName(r.captured(3).simplified());
      EXPECT_TRUE(items.contains(named)) << guide << ": " << named.toStdString();
    }
  }
  EXPECT_GT(seen, 10);
  bench.Stop();
}

TEST(Guide, CoversTheCommandLineRecoveryHoldersAndTheSimulatedStation) {
  const QString html = Resource(":/help/kavro.html");
  struct Section {
    const char* anchor;
    std::vector<const char*> says;
  } sections[] = {
      {"cli", {"kavro run", "kavro FILE.kvr", "kavro recover", "kavro station --release", "--station NAME",
               "kavro --version", "man kavro"}},
      {"recovery", {"kavro.journal", "kavro recover"}},
      {"holders", {"Help &gt; Module info", "stale", "kavro station --release"}},
      {"simulated", {"kavro-station.json", "--station-config", "Setup &gt; Simulated station"}},
  };
  // The command line's table names every subcommand the program has.
  const Outcome help = RunKavro({"--help"}, QProcessEnvironment::systemEnvironment());
  const QRegularExpression synopsis(QStringLiteral("^  or:  kavro ([a-z]+)"), QRegularExpression::MultilineOption);
  int subcommands = 0;
  for (auto m = synopsis.globalMatch(help.out); m.hasNext(); ++subcommands) {
    const QString name = m.next().captured(1);
    EXPECT_TRUE(html.contains("<tt>kavro " + name)) << "the guide lacks kavro " << name.toStdString();
  }
  EXPECT_GE(subcommands, 7);
  for (const Section& s : sections) {
    const QString name = QStringLiteral("<a name=\"%1\"></a>").arg(s.anchor);
    const qsizetype at = html.indexOf(name);
    ASSERT_GE(at, 0) << s.anchor;
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"#%1\"").arg(s.anchor))) << "not in the contents: " << s.anchor;
    const qsizetype next = html.indexOf(QStringLiteral("<h2>"), at);
    const QString text = html.mid(at, next < 0 ? -1 : next - at);
    for (const char* phrase : s.says) EXPECT_TRUE(text.contains(phrase)) << s.anchor << ": " << phrase;
  }
}

}  // namespace
}  // namespace kavro::test
