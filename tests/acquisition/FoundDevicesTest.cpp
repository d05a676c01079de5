// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of a port among the devices a station found, and the
// settings text the chosen ports are written into.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "acquisition/FoundDevices.h"

namespace kavro {
namespace {

FoundDevice Device(const std::string& port, const std::string& kind, bool found, const std::string& link = "") {
  FoundDevice d;
  d.port = port;
  d.link = link;
  d.device = kind;
  d.found = found;
  return d;
}

TEST(FoundDevices, ThePortOfAKindIsTheOnlyOneFoundOrOfSeveralTheOneNamed) {
  const std::vector<FoundDevice> devices{
      Device("/dev/ttyACM0", "potentiostat", true, "/dev/serial/by-id/usb-Rodeo-if00"),
      Device("/dev/ttyACM1", "potentiostat", true), Device("/dev/ttyACM2", "potentiostat", false),
      Device("/dev/ttyACM3", "microbalance", true), Device("/dev/ttyUSB0", "", false)};
  struct Case {
    const char* kind;
    const char* current;
    const char* port;
    int count;
  } cases[] = {
      {"microbalance", "", "/dev/ttyACM3", 1},
      {"microbalance", "/dev/ttyACM7", "/dev/ttyACM3", 1},  // the only one found replaces a stale port
      {"potentiostat", "", "", 2},                          // two found, none named: no choice
      {"potentiostat", "/dev/ttyACM7", "", 2},
      {"potentiostat", "/dev/ttyACM1", "/dev/ttyACM1", 2},
      // Named by its node, kept by its link, which survives replugging.
      {"potentiostat", "/dev/ttyACM0", "/dev/serial/by-id/usb-Rodeo-if00", 2},
      {"potentiostat", "/dev/ttyACM2", "", 2},  // a port that did not answer is never chosen
      {"thermostat", "", "", 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    EXPECT_EQ(ChoosePort(devices, c.kind, c.current, count), c.port) << c.kind << " " << c.current;
    EXPECT_EQ(count, c.count) << c.kind << " " << c.current;
  }
}

TEST(FoundDevices, TheChosenPortsGoIntoTheSettingsAndTheRestStays) {
  std::string text, error;
  ASSERT_TRUE(SettingsWithPorts(R"({"potentiostat": {"port": "/dev/old"}, "microbalance": {"port": "/dev/q"}})",
                                {{"potentiostat", "/dev/ttyACM0"}, {"microbalance", ""}}, text, error));
  nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc, nlohmann::json::parse(R"({"potentiostat": {"port": "/dev/ttyACM0"}, "microbalance": {"port": "/dev/q"}})"));
  EXPECT_EQ(SettingsPorts(text), (std::map<std::string, std::string>{{"potentiostat", "/dev/ttyACM0"}, {"microbalance", "/dev/q"}}));

  ASSERT_TRUE(SettingsWithPorts("", {{"potentiostat", "/dev/ttyACM0"}}, text, error));
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(R"({"potentiostat": {"port": "/dev/ttyACM0"}})"));

  EXPECT_FALSE(SettingsWithPorts("[1, 2]", {{"potentiostat", "/dev/ttyACM0"}}, text, error));
  EXPECT_EQ(error, "it is not a JSON object");
}

}  // namespace
}  // namespace kavro
