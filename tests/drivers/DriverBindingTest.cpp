// SPDX-License-Identifier: GPL-3.0-or-later
// Binding by ordinal through the test driver, whose every operation
// answers from its own ordinal and arguments (drivers/testdriver).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "DriverTestSupport.h"
#include "acquisition/DriverStation.h"
#include "kavro_driver.h"

namespace kavro::test {
namespace {

// The last call recorded by a test library (its ordinal 250).
std::string LastCall(const std::string& dir, const char* module) {
  std::string path = dir + "/lib" + module + ".so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "(not loaded)";
  auto entry = reinterpret_cast<kavro_operation_fn>(dlsym(h, KAVRO_ENTRY_NAME));
  auto op = reinterpret_cast<const char* (*)()>(entry(250));
  std::string result = op();
  dlclose(h);
  return result;
}

class DriverBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    bound = DriverStation::Bind(TestDriverDir(), &error);
    ASSERT_TRUE(bound) << error;
  }
  std::string error;
  std::unique_ptr<DriverStation> bound;
};

TEST_F(DriverBinding, ResultsComeFromTheOrdinalAskedFor) {
  Station& s = bound->station();
  EXPECT_TRUE(s.sampl.IsReady());
  EXPECT_EQ(bound->name(), "test");  // the station name all five give
  EXPECT_EQ(s.sampl.Identify(), "TEST SAMPL");
  EXPECT_EQ(s.sampl.FirstInput(), 5);
  EXPECT_EQ(s.sampl.LastInput(), 6);
  EXPECT_EQ(s.sampl.InputName(3), "SAMPL 7:3");
  EXPECT_EQ(s.sampl.ReadRaw(), 1026);
  EXPECT_DOUBLE_EQ(s.sampl.ReadVolts(), 27.25);
  EXPECT_DOUBLE_EQ(s.sampl.RawToVolts(1.5), 32.0);

  EXPECT_EQ(s.vout.CurrentRange(), 8);
  EXPECT_EQ(s.vout.FirstRange(), 19);
  EXPECT_EQ(s.vout.LastRange(), 20);
  EXPECT_EQ(s.vout.RangeName(2), "VOUT 21:2");
  EXPECT_DOUBLE_EQ(s.vout.RangeFullScale(4), 22.04);

  EXPECT_TRUE(s.posta.SupportsElectrodes(3));
  EXPECT_EQ(s.posta.CurrentRange(), 25);
  EXPECT_DOUBLE_EQ(s.posta.AmperesPerVolt(), 26.25);
  EXPECT_EQ(s.posta.FirstCurrentRange(), 32);
  EXPECT_EQ(s.posta.LastCurrentRange(), 33);
  EXPECT_EQ(s.posta.CurrentRangeName(7), "POSTA 34:7");
  EXPECT_DOUBLE_EQ(s.posta.CurrentRangeFullScale(5), 35.05);
  EXPECT_DOUBLE_EQ(s.posta.PotentialLimit(), 36.25);

  EXPECT_EQ(s.clokk.Identify(), "TEST CLOKK");
  EXPECT_EQ(s.clokk.AllocChannel(), 5);
  EXPECT_DOUBLE_EQ(s.clokk.Elapsed(2), 13.02);

  EXPECT_EQ(s.herza.FirstInput(), 5);
  EXPECT_EQ(s.herza.LastInput(), 6);
  EXPECT_EQ(s.herza.FirstRange(), 8);
  EXPECT_EQ(s.herza.LastRange(), 9);
  EXPECT_EQ(s.herza.IsDone(), 19);
  EXPECT_DOUBLE_EQ(s.herza.Frequency(), 21.25);
}

TEST_F(DriverBinding, CallsReachTheOrdinalWithTheirArgumentsInOrder) {
  Station& s = bound->station();
  const std::string dir = TestDriverDir();
  struct Case {
    std::function<void()> call;
    const char* module;
    const char* recorded;
  } cases[] = {
      {[&] { s.sampl.SelectInput(3, 2.0); }, "SAMPL", "16(3,2)"},
      {[&] { s.sampl.PrepareInput(); }, "SAMPL", "19()"},
      {[&] { s.sampl.StartConversion(); }, "SAMPL", "30()"},
      {[&] { s.vout.SelectRangeFor(0.55); }, "VOUT", "6(0.55)"},
      {[&] { s.vout.SelectRange(2); }, "VOUT", "7(2)"},
      {[&] { s.vout.SetOutput(-0.125); }, "VOUT", "9(-0.125)"},
      {[&] { s.posta.SetElectrodes(4); }, "POSTA", "7(4)"},
      {[&] { s.posta.CellPrepare(); }, "POSTA", "9()"},
      {[&] { s.posta.CellOn(); }, "POSTA", "15()"},
      {[&] { s.posta.CellOff(); }, "POSTA", "27()"},
      {[&] { s.posta.SelectCurrentRangeFor(5e-7); }, "POSTA", "23(5e-07)"},
      {[&] { s.posta.SelectCurrentRange(6); }, "POSTA", "24(6)"},
      {[&] { s.services.Lock(); }, "POSTA", "200()"},
      {[&] { s.services.Unlock(); }, "POSTA", "201()"},
      {[&] { s.clokk.Wait(100); }, "CLOKK", "4(100)"},
      {[&] { s.clokk.SetChannelUser(3, "Kavro"); }, "CLOKK", "6(3,Kavro)"},
      {[&] { s.clokk.SetDuration(2, 20.5); }, "CLOKK", "8(2,20.5)"},
      {[&] { s.clokk.ResetChannel(1); }, "CLOKK", "16(1)"},
      {[&] { s.clokk.StartChannel(4); }, "CLOKK", "14(4)"},
      {[&] { s.herza.SelectInput(4); }, "HERZA", "11(4)"},
      {[&] { s.herza.SelectRange(7); }, "HERZA", "13(7)"},
      {[&] { s.herza.StartMeasurement(); }, "HERZA", "20()"},
  };
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(LastCall(dir, c.module), c.recorded);
  }
}

TEST_F(DriverBinding, HolderTextsGoInAndComeBackPerModule) {
  Station& s = bound->station();
  s.sampl.SetUser("Kavro");
  s.vout.SetUser("other");
  s.posta.SetUser("");
  s.herza.SetUser(std::string(300, 'x'));
  EXPECT_EQ(s.sampl.GetUser(), "Kavro");
  EXPECT_EQ(s.vout.GetUser(), "other");
  EXPECT_EQ(s.posta.GetUser(), "");
  // Text results are at most 255 characters.
  EXPECT_EQ(s.herza.GetUser(), std::string(255, 'x'));
}

TEST_F(DriverBinding, SettingsFileRefusedByADriverWithoutOne) {
  EXPECT_TRUE(bound->HasLock());
  EXPECT_FALSE(bound->HasSettingsFile());
  EXPECT_TRUE(bound->Configure("", &error));
  EXPECT_FALSE(bound->Configure("/some/kavro-station.json", &error));
  EXPECT_NE(error.find("/some/kavro-station.json"), std::string::npos) << error;
}

TEST(DriverBindingRefusal, NamesWhatIsMissing) {
  struct Case {
    const char* module;
    std::string library;  // empty: the library is absent
    std::vector<std::string> named;
  } cases[] = {
      {"VOUT", TestDriverVariant("VOUT-no-setoutput"), {"VOUT.SetOutput (ordinal 9)", "/libVOUT.so"}},
      {"HERZA", TestDriverVariant("HERZA-no-entry"), {"no entry point kavro_operation", "/libHERZA.so"}},
      {"CLOKK", "", {"libCLOKK.so"}},
      {"POSTA", TestDriverVariant("POSTA-interface-1"), {" speaks interface 1, this program 2", "libPOSTA.so"}},
      {"SAMPL", TestDriverVariant("SAMPL-other-station"),
       {"different stations", "libSAMPL.so of other", "libVOUT.so of test"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    MakeStationDir(dir, c.module, c.library);
    std::string error;
    EXPECT_EQ(DriverStation::Bind(dir.path(), &error), nullptr) << c.module;
    for (const auto& fragment : c.named)
      EXPECT_NE(error.find(fragment), std::string::npos) << error;
    EXPECT_NE(error.find(dir.path()), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(DriverStation::Bind("", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(DefaultStation, IsBesideTheExecutableNotTheCurrentDirectory) {
  // The test programs are built into the same bin/ as the program, so they
  // find the stations as it does.
  std::string dir = DefaultStationDirectory();
  EXPECT_EQ(dir, SimStationDir());
  TempDir elsewhere;
  std::filesystem::create_directories(elsewhere.File("lib/kavro/station-sim"));
  std::string before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  EXPECT_EQ(DefaultStationDirectory(), dir);
  std::string error;
  EXPECT_EQ(ResolveStation("sim", &error), dir);
  std::filesystem::current_path(before);
}

// --station takes a path as it is and anything else as an installed
// station's name.
TEST(DefaultStation, StationOptionIsANameOrADirectory) {
  const std::string sim = SimStationDir();
  struct Case {
    std::string given, directory;
  } cases[] = {
      {"", sim},
      {"sim", sim},
      {"./sim", "./sim"},
      {"drivers/", "drivers/"},
      {"/opt/lab/station", "/opt/lab/station"},
      {".", "."},
      {"..", ".."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ResolveStation(c.given, &error), c.directory) << c.given;
    EXPECT_EQ(error, "") << c.given;
  }
  const std::vector<std::string> installed = InstalledStations();
  EXPECT_NE(std::find(installed.begin(), installed.end(), "sim"), installed.end());
  EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));

  std::string error;
  EXPECT_EQ(ResolveStation("nosuch", &error), "");
  for (const char* named : {"No station named nosuch", "station-nosuch", "installed: ", "sim"})
    EXPECT_NE(error.find(named), std::string::npos) << error;
  // A name never binds a directory of the current directory's.
  TempDir here;
  std::string before = std::filesystem::current_path();
  std::filesystem::current_path(here.path() + "/..");
  const std::string base = std::filesystem::path(here.path()).filename();
  error.clear();
  EXPECT_EQ(ResolveStation(base, &error), "");
  EXPECT_EQ(ResolveStation("./" + base, &error), "./" + base);
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace kavro::test
