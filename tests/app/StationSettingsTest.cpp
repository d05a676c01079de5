// SPDX-License-Identifier: GPL-3.0-or-later
// Setup > "S&imulated station..." (606) in the real window on the simulated
// station, bound through its libraries, and --station-config at the start
// of the built program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "data/MeasurementFile.h"
#include "data/SafeFile.h"
#include "support/DeviceEmulators.h"
#include "support/DialogControls.h"
#include "support/KavroProcess.h"
#include "support/TestBench.h"
#include "ui/ControlIds.h"

namespace kavro::test {
namespace {

using ::testing::HasSubstr;

// Runs the real window on station libraries bound at run time and checks the dialogs that edit the
// station's settings file, then starts the built program with --station-config. SimBench fixes the
// order: settings file written, station bound, station handed to the bench, window started; its
// destructor stops the window before it resets the station. The dialog tests queue their steps,
// issue the command, and read back the JSON on disk and the path that SettingsFile() reports. The
// last tests work on a separate process and see only its exit code, error text and files.
const QString kSimDirectory = QStringLiteral(KAVRO_STATION_ROOT "/station-sim");
// Fast and exact: virtual time, no range errors, no noise.
const QByteArray kPlainStation = R"({"clock": "virtual", "rangeErrors": false})";

// A bench whose window works on the simulated station, set up from the
// files of the bench's directory as at a start with `settingsFile` given.
class SimBench {
 public:
  // Later holds the window back until a station is bound. An empty startFile writes no file, and
  // an empty settingsFile names none, so the station falls back on the start directory. Passing
  // directory and startName binds another station than the simulated one.
  explicit SimBench(const QByteArray& startFile = {}, const std::string& settingsFile = {},
                    const QString& directory = kSimDirectory, const QString& startName = "kavro-station.json")
      : bench(TestBench::Later) {
    // The file has to be in place before the station is bound and the window starts, or the start
    // would go by the built-in settings.
    if (!startFile.isEmpty()) bench.WriteFile(startName, startFile);
    std::string error;
    bound = BindStation(directory.toStdString(), settingsFile, error);
    // ADD_FAILURE marks the test as failed but does not end it. The bench then stays unstarted and
    // bound stays null, so services() must not be called.
    if (!bound) {
      ADD_FAILURE() << error;
      return;
    }
    // The bench gets a plain pointer to a station that bound owns, and needs it before Start
    // builds the window.
    bench.stationInUse = &bound->station();
    bench.Start();
  }
  ~SimBench() {
    // The window goes first, while the station it works on still has its settings.
    bench.Stop();
    // The next test starts from the station's built-in settings.
    if (bound) {
      std::string ignored;
      bound->station().services.Configure("", ignored);
    }
  }
  StationServices& services() { return bound->station().services; }
  // A file that can't be opened or parsed gives an empty object, whose missing keys read as "", 0
  // or false. Compare with a value that differs from these, or pass a default, to notice a missing
  // key.
  QJsonObject FileObject(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }

  // Declared before bench, so it is destroyed after it: members go in reverse order, and the bench
  // still points at the station inside.
  std::unique_ptr<BoundStation> bound;
  TestBench bench;
};

// Finds the menu through the action's parent, so the action must have been created as a child of
// its menu. The last action of a menu gives null.
QAction* ActionAfter(QAction* a) {
  auto* menu = qobject_cast<QMenu*>(a->parent());
  const QList<QAction*> actions = menu->actions();
  const qsizetype at = actions.indexOf(a);
  return at + 1 < actions.size() ? actions[at + 1] : nullptr;
}

TEST(SimulatedStationMenu, OfferedAfterCurrentCalibrationOnlyByAStationWithSettings) {
  {
    // The block ends the simulated bench before the scripted one is built.
    SimBench sim;
    MainWindow& w = sim.bench.window();
    ASSERT_TRUE(w.HasMenuItem(Command::SimulatedStation));
    EXPECT_EQ(w.MenuItemText(Command::SimulatedStation), "S&imulated station...");
    EXPECT_EQ(ActionAfter(w.menuAction(Command::CurrentCalibration)), w.menuAction(Command::SimulatedStation));
  }
  TestBench scripted;  // no Configure: a real station
  EXPECT_FALSE(scripted.window().HasMenuItem(Command::SimulatedStation));
  EXPECT_TRUE(scripted.window().HasMenuItem(Command::CurrentCalibration));
  // The command is still accepted when dispatched without a menu item; it must simply show
  // nothing.
  EXPECT_TRUE(scripted.Dispatch(Command::SimulatedStation));
  EXPECT_TRUE(scripted.desk.shown().empty());
}

// A real station reads a settings file too (its ports), which the
// simulated station's dialog must never rewrite.
TEST(SimulatedStationMenu, NotOfferedByTheOpenHardwareStation) {
  SimBench openhw(R"({"potentiostat": {"port": "/dev/ttyACM0"}})", {},
                  QStringLiteral(KAVRO_STATION_ROOT "/station-openhw"), "kavro-openhw.json");
  ASSERT_TRUE(openhw.bound);
  // Its own file, and its name in the window's title.
  const QString file = openhw.bench.Path("kavro-openhw.json");
  // Proves that the station did read its file. Without this, the missing menu item could merely
  // mean a station without settings.
  ASSERT_EQ(openhw.services().SettingsFile(), file.toStdString());
  EXPECT_EQ(openhw.bench.window().windowTitle(), QString::fromUtf8("Kavro \u2013 USB potentiostat"));
  EXPECT_FALSE(openhw.bench.window().HasMenuItem(Command::SimulatedStation));
  EXPECT_TRUE(openhw.bench.Dispatch(Command::SimulatedStation));
  EXPECT_TRUE(openhw.bench.desk.shown().empty());
}

// Setup > "De&tect devices..." on the open-hardware station: the ports
// listed, each choice starting where the command line's would (the only
// microbalance; of two potentiostats, neither the settings name, the
// settings' port as it is), and "Use these ports" writing the chosen ones
// into the station's settings file; Cancel writes nothing. The simulated
// station offers no such item.
TEST(DetectDevicesDialog, ListsThePortsAndWritesTheChosenOnesIntoTheSettings) {
  {
    SimBench sim;
    EXPECT_FALSE(sim.bench.window().HasMenuItem(Command::DetectDevices));
  }
  // The settings name a port that is not in the list offered below, so the potentiostat's box has
  // to start on that port, marked as now.
  SimBench openhw(R"({"potentiostat": {"port": "/dev/ttyACM9"}})", {},
                  QStringLiteral(KAVRO_STATION_ROOT "/station-openhw"), "kavro-openhw.json");
  ASSERT_TRUE(openhw.bound);
  MainWindow& w = openhw.bench.window();
  ASSERT_TRUE(w.HasMenuItem(Command::DetectDevices));
  EXPECT_EQ(w.MenuItemText(Command::DetectDevices), "De&tect devices...");
  EXPECT_EQ(ActionAfter(w.menuAction(Command::CurrentCalibration)), w.menuAction(Command::DetectDevices));

  // Two potentiostats make the choice ambiguous, while the single microbalance can be preselected.
  // The second one gets its own variant and id 3 so that the rows can be told apart.
  PotentiostatEmulator a, b({.variant = "microAmpV0.1", .deviceId = 3});
  MicrobalanceEmulator qcm(5e6);
  // Entries are port=vendor:product, separated by semicolons. The last one has no emulator behind
  // it, and its row must say that it was not probed.
  const std::string list =
      a.port() + "=239a:802b;" + b.port() + "=16c0:0483;" + qcm.port() + "=2341:8037;/dev/ttyS0=0403:6001";
  // The variable belongs to the whole test process, so it stays set for both dialogs and is
  // removed after the second.
  setenv("KAVRO_SERIAL_PORTS", list.c_str(), 1);
  QStringList rows;
  // Read in the first step of the script, before SelectItem changes the box, so they hold the
  // dialog's own choices.
  QString potentiostatStart, microbalanceStart;
  openhw.bench.desk.ScriptDialog({Inspect([&](QDialog& d) {
                                    auto* tree = Control<QTreeWidget>(d, DeviceDetectControl::List);
                                    // The check on tree turns a missing list into empty rows and a
                                    // failed comparison instead of a crash.
                                    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
                                      QStringList cells;
                                      for (int c = 0; c < tree->columnCount(); ++c) cells << tree->topLevelItem(i)->text(c);
                                      rows << cells.join('|');
                                    }
                                    potentiostatStart = Control<QComboBox>(d, DeviceDetectControl::Potentiostat)->currentText();
                                    microbalanceStart = Control<QComboBox>(d, DeviceDetectControl::Microbalance)->currentText();
                                  }),
                                  SelectItem(DeviceDetectControl::Potentiostat, 1), Click(DialogButton::Ok)});
  w.PerformCommand(Command::DetectDevices);
  const QString pa = QString::fromStdString(a.port()), pb = QString::fromStdString(b.port()),
                pq = QString::fromStdString(qcm.port());
  EXPECT_EQ(rows, QStringList({pa + "|239a:802b|ItsyBitsy M4|potentiostat|10V_microAmpV0.2, hardware V0.2, "
                                    "firmware FW0.0.9, id 4294967295",
                               pb + "|16c0:0483|Teensy 3.2|potentiostat|microAmpV0.1, hardware V0.1, firmware FW0.0.9, id 3",
                               pq + "|2341:8037|Arduino Micro|microbalance|firmware 1.x, serial number 20240117",
                               "/dev/ttyS0|0403:6001|||not probed: not a board of this station"}));
  EXPECT_EQ(potentiostatStart, "/dev/ttyACM9 (as now)");
  EXPECT_EQ(microbalanceStart, pq);
  const QString file = openhw.bench.Path("kavro-openhw.json");
  QJsonObject written = openhw.FileObject(file);
  // Item 1 of the box is the second potentiostat, the one the script selected.
  EXPECT_EQ(written["potentiostat"].toObject()["port"].toString(), pb);
  // The script never touched this box and the file had no microbalance section, so the preselected
  // port alone was enough to have it written.
  EXPECT_EQ(written["microbalance"].toObject()["port"].toString(), pq);
  EXPECT_EQ(openhw.services().SettingsFile(), file.toStdString());
  EXPECT_TRUE(openhw.bench.desk.messages().empty());
  // The port must be let go once the dialog is done, so that a later run can open it.
  EXPECT_FALSE(a.connected());

  // Cancel leaves the file as it is, whatever was chosen.
  openhw.bench.desk.ScriptDialog({SelectItem(DeviceDetectControl::Potentiostat, 0), Click(DialogButton::Cancel)});
  w.PerformCommand(Command::DetectDevices);
  unsetenv("KAVRO_SERIAL_PORTS");
  // Read again from the disk, because the object above is a copy of the earlier contents.
  written = openhw.FileObject(file);
  EXPECT_EQ(written["potentiostat"].toObject()["port"].toString(), pb);
}

// The caption of an opened file keeps the station's name, marked or not.
TEST(SimulatedStationMenu, TheCaptionOfAnOpenedFileKeepsTheStationsName) {
  SimBench sim(kPlainStation);
  std::string error;
  PointCollection points;
  points.Append(MeasurePoint{1, 0, 1e-7L, 5e6L});
  // The file is made with the program's own writer, so Open gets a valid measurement with one
  // point.
  ASSERT_TRUE(SaveMeasurementFile(sim.bench.Path("m.kvr").toStdString(), points, MethodParameters::Defaults(), error));
  sim.bench.desk.ChooseFile(sim.bench.Path("m.kvr"), 1);
  sim.bench.window().PerformCommand(Command::Open);
  EXPECT_EQ(sim.bench.window().windowTitle(), QString::fromUtf8("Kavro \u2013 simulated station - [m.kvr]"));
  // A new description changes the opened measurement, and the caption must add its mark after the
  // file name without losing the station's name.
  sim.bench.desk.ScriptDialog({SetText(DescriptionControl::Description, "Cu on Au"), Click(DialogButton::Ok)});
  sim.bench.window().PerformCommand(Command::Description);
  EXPECT_EQ(sim.bench.window().windowTitle(), QString::fromUtf8("Kavro \u2013 simulated station - [m.kvr] *"));
}

TEST(SimulatedStationDialog, OkWritesTheFileTheStationRunsOnAndTheNextRunMeasuresTheResistor) {
  SimBench sim(kPlainStation);
  const QString file = sim.bench.Path("kavro-station.json");
  // The checks below read this path, so the test stops if the station runs on another file.
  ASSERT_EQ(sim.services().SettingsFile(), file.toStdString());
  EXPECT_EQ(sim.bench.window().windowTitle(), QString::fromUtf8("Kavro \u2013 simulated station"));
  constexpr double kOhms = 1e6;  // 0.2 uA at 0.2 V, inside the default current axis
  sim.bench.desk.ScriptDialog({
      Inspect([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "SIM_STATION");
        EXPECT_EQ(d.windowTitle(), "Simulated station");
      }),
      SelectItem(StationSettingsControl::Model, 2),  // resistor
      SetText(StationSettingsControl::Resistor, "1e6"),
      Click(DialogButton::Ok),
  });
  ASSERT_TRUE(sim.bench.Dispatch(Command::SimulatedStation));
  EXPECT_TRUE(sim.bench.desk.messages().empty())
      << sim.bench.desk.messageTexts().join("\n").toStdString();
  // Steps left over would mean that the dialog never took the values, and the checks on the file
  // would then mislead.
  ASSERT_TRUE(sim.bench.desk.ScriptUsedUp());

  const QJsonObject written = sim.FileObject(file);
  const QJsonObject cell = written["cell"].toObject();
  EXPECT_EQ(cell["model"].toString(), "resistor");
  EXPECT_EQ(cell["resistance"].toDouble(), kOhms);
  // The redox couple is written too, with its one electron, although the resistor model was
  // chosen.
  EXPECT_EQ(cell["couple"].toObject()["n"].toDouble(), 1);
  // Keys the dialog does not show are kept.
  EXPECT_EQ(written["clock"].toString(), "virtual");
  // The default of true makes a lost key fail, where a plain toBool would read it as false and
  // pass.
  EXPECT_EQ(written["rangeErrors"].toBool(true), false);
  EXPECT_EQ(sim.services().SettingsFile(), file.toStdString());

  // No restart between Ok and the run: the station has to measure with the new settings at once.
  kavro::Run(sim.bench.context());
  const PointCollection& points = sim.bench.wb().measurement.points;
  ASSERT_GT(points.size(), 100u);
  int checked = 0;
  for (const MeasurePoint& p : points) {
    const double e = double(p.potential), i = double(p.current);
    // The tolerance is 1 percent of the expected current and shrinks with the potential. At 0.05 V
    // the current is 0.05 / 1e6 = 5e-8 A and the margin 5e-10 A; nearer to zero it would vanish.
    if (std::fabs(e) < 0.05) continue;
    EXPECT_NEAR(i, e / kOhms, 0.01 * std::fabs(e / kOhms)) << "at " << e << " V";
    ++checked;
  }
  // Guards against a loop that skipped nearly everything and so proved nothing.
  EXPECT_GT(checked, 50);
}

// Each name stands for the control its label describes.
TEST(SimulatedStationDialog, NamedControlsSitBesideTheirLabels) {
  SimBench sim(kPlainStation);
  QStringList labels;
  sim.bench.desk.ScriptDialog({
      Inspect([&](QDialog& d) {
        using enum StationSettingsControl;
        // The order here is the order of the expected labels below, group by group. A new control
        // needs its entry at the same place in both.
        for (StationSettingsControl id :
             {Model, Temperature, ElectrodeArea, DoubleLayer, UncompensatedResistance, Resistor,
              FormalPotential, Electrons, RateConstant, TransferCoefficient, DiffusionCoefficient,
              Concentration, MolarMass, CrystalFrequency, ReferenceFrequency, FrequencyNoise, Drift,
              CurrentNoise, Clock, Seed})
          labels << LabelOf(d, id);
      }),
      Click(DialogButton::Cancel),
  });
  sim.bench.Dispatch(Command::SimulatedStation);
  // Each entry is the group's title, a slash and the label. The list is split at the bar because
  // some units contain a slash themselves.
  EXPECT_EQ(labels, QString::fromUtf8("Cell / Model|Cell / Temperature (K)|Cell / Electrode area (m\u00b2)|"
                                      "Cell / Double layer Cdl (F/m\u00b2)|Cell / Uncompensated Ru (\u03a9)|"
                                      "Cell / Resistor (\u03a9)|Redox couple / Formal potential E0 (V)|"
                                      "Redox couple / Electrons n|Redox couple / Rate constant k0 (m/s)|"
                                      "Redox couple / Transfer coefficient alpha|"
                                      "Redox couple / Diffusion coefficient D (m\u00b2/s)|"
                                      "Redox couple / Concentration (mol/m\u00b3)|"
                                      "Redox couple / Molar mass of the metal (kg/mol)|"
                                      "Microbalance / Crystal f0 (Hz)|Microbalance / Reference oscillator (Hz)|"
                                      "Microbalance / Frequency noise (Hz rms)|Microbalance / Drift (Hz/s)|"
                                      "Station / Current noise (A rms)|Station / Clock|Station / Seed")
                        .split('|'));
}

// What the file holds when the station refuses: the values typed, the
// message shown (naming the key and the file the user knows), nothing written.
TEST(SimulatedStationDialog, ARefusedValueShowsTheStationsMessageAndWritesNothing) {
  // The first four are numbers that the station refuses, so the message names the JSON key. The
  // last two are no numbers at all, and the message speaks of the input instead; an empty box
  // counts as one of these.
  const struct {
    StationSettingsControl id;
    const char* text;
    const char* shown;
  } cases[] = {
      {StationSettingsControl::Temperature, "1000", "\"cell.temperature\""},  // K, 200..400
      {StationSettingsControl::Electrons, "1.5", "\"cell.couple.n\""},        // whole electrons
      {StationSettingsControl::MolarMass, "0", "\"cell.couple.molarMass\""},
      {StationSettingsControl::Drift, "2e3", "\"qcm.drift\""},
      {StationSettingsControl::ElectrodeArea, "abc",
       "Electrode area (m\u00b2): \"abc\" is not a number."},
      {StationSettingsControl::CurrentNoise, "", "is not a number"},
  };
  // One bench serves all six cases, so a refusal that changed the file or the settings would show
  // in the cases after it as well.
  SimBench sim(kPlainStation);
  const QString file = sim.bench.Path("kavro-station.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Leaves one message per round, so that messages()[0] is this case's.
    sim.bench.desk.ClearRecord();
    // Ok is refused and the dialog stays open, so the script must end with Cancel to let Dispatch
    // return.
    sim.bench.desk.ScriptDialog({
        SetText(c.id, QString::fromUtf8(c.text)),
        Click(DialogButton::Ok),
        Inspect([](QDialog& d) { EXPECT_TRUE(d.isVisible()); }),  // still open
        Click(DialogButton::Cancel),
    });
    sim.bench.Dispatch(Command::SimulatedStation);
    ASSERT_EQ(sim.bench.desk.messages().size(), 1u);
    const Shown& box = sim.bench.desk.messages()[0];
    EXPECT_THAT(box.text.toStdString(), HasSubstr(c.shown));
    EXPECT_EQ(box.title, "Simulated station");
    // A text that is no number is reported by the field's label, without the file's path, so the
    // path is expected just for the station's own refusals.
    if (!QString::fromUtf8(c.shown).contains("not a number")) {
      EXPECT_THAT(box.text.toStdString(), HasSubstr(file.toStdString()));
    }
    // Compares the bytes and not the parsed values, so even a rewrite with equal contents would
    // fail.
    EXPECT_EQ(sim.bench.ReadFile("kavro-station.json"), kPlainStation);
    EXPECT_EQ(sim.services().SettingsFile(), file.toStdString());
  }
  // After six refusals no file of this pattern may remain in the temporary directory.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"kavro-station-*.json"}).isEmpty());
}

TEST(SimulatedStationDialog, WritesTheFileGivenAtStartElseKavroStationJsonOfTheStartDirectory) {
  // A second directory keeps the given file apart from the bench's own, so a write to the wrong
  // place can be seen.
  QTemporaryDir elsewhere;
  const std::string given = QDir(elsewhere.path()).filePath("lab.json").toStdString();
  {
    // The block closes the file and so flushes it before a station reads it.
    QFile f(QString::fromStdString(given));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"seed": 7})");
  }
  for (const std::string& settingsFile : {std::string(), given}) {
    SCOPED_TRACE(settingsFile);
    // In the first round no settings file exists at all, and Ok has to create one; in the second
    // the given file is rewritten where it lies.
    SimBench sim({}, settingsFile);
    const std::string target =
        settingsFile.empty() ? sim.bench.Path("kavro-station.json").toStdString() : given;
    sim.bench.desk.ScriptDialog({
        Inspect([&](QDialog& d) {  // the file's values, defaults elsewhere
          auto* seed = Control<QLineEdit>(d, StationSettingsControl::Seed);
          // 1 is the default seed and 7 comes from the given file; the temperature is in neither,
          // so it shows its default both times.
          EXPECT_EQ(seed->text(), settingsFile.empty() ? "1" : "7");
          EXPECT_EQ(Control<QLineEdit>(d, StationSettingsControl::Temperature)->text(), "298.15");
        }),
        SelectItem(StationSettingsControl::Clock, 1),  // virtual clock
        Click(DialogButton::Ok),
    });
    sim.bench.Dispatch(Command::SimulatedStation);
    EXPECT_TRUE(sim.bench.desk.messages().empty());
    const QJsonObject written = sim.FileObject(QString::fromStdString(target));
    EXPECT_EQ(written["clock"].toString(), "virtual");
    // The script changed just the clock, so the seed written is the one the dialog opened with: 7
    // must survive, and the default 1 is written out.
    EXPECT_EQ(written["seed"].toDouble(), settingsFile.empty() ? 1 : 7);
    EXPECT_EQ(sim.services().SettingsFile(), target);
    // With a file given, none may appear in the start directory, where a later start without the
    // option would pick it up.
    EXPECT_EQ(QFile::exists(sim.bench.Path("kavro-station.json")), settingsFile.empty());
  }
}

TEST(SimulatedStationDialog, AFailedWriteIsReportedAndTheStationKeepsItsSettings) {
  SimBench sim(kPlainStation);
  const std::string file = sim.bench.Path("kavro-station.json").toStdString();
  file_faults::FailAt(2, true);  // the first block of every write
  // The failed write leaves the dialog open after Ok, so a Cancel has to follow.
  sim.bench.desk.ScriptDialog(
      {SelectItem(StationSettingsControl::Model, 3), Click(DialogButton::Ok), Click(DialogButton::Cancel)});
  sim.bench.Dispatch(Command::SimulatedStation);
  // Cleared before the first ASSERT, which would leave the function on failure and let the faults
  // run on into later tests.
  file_faults::Clear();
  ASSERT_EQ(sim.bench.desk.messages().size(), 1u);
  EXPECT_THAT(sim.bench.desk.messages()[0].text.toStdString(),
              HasSubstr(file + " cannot be written"));
  // The old file must survive whole, byte for byte, although the write broke off in its first
  // block.
  EXPECT_EQ(sim.bench.ReadFile("kavro-station.json"), kPlainStation);
  EXPECT_EQ(sim.services().SettingsFile(), file);
}

// --- the start of the built program ---

Outcome RunKavro(const QString& directory, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the window start on a machine without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Each test's directory gets its own state file, so runs in different directories do not share
  // what the station keeps.
  env.insert("KAVRO_STATION_STATE", QDir(directory).filePath("station.state"));
  // A variable inherited from the developer's shell could otherwise name a settings file besides
  // the option under test.
  env.remove("KAVRO_STATION_CONFIG");
  // The qualified name reaches the helper with three arguments; plain RunKavro would find the
  // function being defined here, in the inner namespace, and not match.
  return kavro::test::RunKavro(args, env, directory);
}

TEST(StationConfigOption, ARefusedFileStopsTheWindowAndEverySubcommandNamingTheKey) {
  QTemporaryDir dir;
  const QString bad = QDir(dir.path()).filePath("bad.json");
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The JSON is well formed and its other keys are known; just "ohms" is wrong, so the message
    // must point at cell.ohms.
    f.write(R"({"clock": "virtual", "cell": {"model": "resistor", "ohms": 10}})");
  }
  // Covers the option before and after the subcommand, and its value as a word of its own or after
  // an equals sign.
  const QStringList invocations[] = {
      {"--station-config", "bad.json"},  // the window
      {"--station-config=bad.json", "run", "--out", "m.kvr"},
      {"run", "--station-config", "bad.json", "--out", "m.kvr"},
      {"station", "--station-config", "bad.json"},
  };
  for (const QStringList& args : invocations) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome o = RunKavro(dir.path(), args);
    // A refused file ends with 1, while a faulty command line, like the empty option below, ends
    // with 2.
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_THAT(o.err.toStdString(), HasSubstr("unknown key \"cell.ohms\""));
    // The arguments give a bare name, but the message has to show the full path.
    EXPECT_THAT(o.err.toStdString(), HasSubstr(bad.toStdString()));
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("m.kvr")));
  }
  const Outcome empty = RunKavro(dir.path(), {"run", "--station-config="});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_THAT(empty.err.toStdString(), HasSubstr("--station-config needs a file"));
}

TEST(StationConfigOption, TheGivenFileIsTheOneTheRunUsesInPlaceOfTheStartDirectorys) {
  QTemporaryDir dir, other;
  const QString given = QDir(other.path()).filePath("resistor.json");
  // The start directory gets a file of its own with a notReady entry. The run has to pass it over
  // for the given one, and the exit code 0 below stands for that.
  for (const auto& [path, text] :
       {std::pair{given, QByteArray(R"({"clock": "virtual", "rangeErrors": false,
                                      "cell": {"model": "resistor", "resistance": 1e6}})")},
        std::pair{QDir(dir.path()).filePath("kavro-station.json"),
                  QByteArray(R"({"notReady": ["SAMPL"]})")}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Relative to the directory the program starts in.
  const QString relative = QDir(dir.path()).relativeFilePath(given);
  const Outcome o = RunKavro(dir.path(), {"run", "--station-config", relative, "--out", "m.kvr"});
  ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("m.kvr")));
}

}  // namespace
}  // namespace kavro::test
