#include "actions/system/system_info.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/system_tree.hpp"

using namespace lumva;
using support::Reply;
using support::ScriptedConsent;
using support::SystemTree;

namespace {

ActionResult system_info(const ScriptedConsent& script) {
  const ActionJob job = support::action_job(support::fresh_state(), "system_info", "i1", nullptr, script.hooks());
  return action_system_info(job, "i1", nullptr);
}

void power_supply(SystemTree& tree, const std::string& name, const std::string& type, const std::string& scope,
                  const std::string& capacity, const std::string& status) {
  const std::string base = "/sys/class/power_supply/" + name + "/";
  tree.write(base + "type", type + "\n");
  if (!scope.empty()) tree.write(base + "scope", scope + "\n");
  if (!capacity.empty()) tree.write(base + "capacity", capacity + "\n");
  if (!status.empty()) tree.write(base + "status", status + "\n");
}

TEST(SystemInfo, ReportsALaptopFromItsSystemFiles) {
  SystemTree tree;
  support::FakePrograms no_programs;  // neither wpctl nor pactl nor gsettings
  // The mouse's battery is a peripheral's; the laptop's is reported, capped at 100.
  power_supply(tree, "hidpp_battery_0", "Battery", "Device", "40", "Discharging");
  power_supply(tree, "AC", "Mains", "", "", "");
  power_supply(tree, "BAT0", "Battery", "", "104", "Full");
  tree.write("/proc/meminfo", "MemTotal:       16777216 kB\nMemFree:  1 kB\nMemAvailable:    8388608 kB\n");
  tree.write("/proc/uptime", "7199.99 28000.12\n");
  tree.write("/etc/os-release", "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  support::EnvOverride desktop("XDG_CURRENT_DESKTOP", " ubuntu:GNOME ");
  support::EnvOverride session("XDG_SESSION_TYPE", "wayland");
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = system_info(script);
  ASSERT_EQ(result.status, "done");
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva möchte Akku, Speicherplatz, Arbeitsspeicher, Lautstärke und Systemversion dieses PCs lesen.");
  const Json& data = *result.data;
  EXPECT_EQ(data["platform"], "linux");
  EXPECT_EQ(data["battery"], (Json{{"percent", 100}, {"charging", true}}));
  EXPECT_EQ(data["memory"], (Json{{"used_percent", 50}, {"total_gb", 17}}));
  EXPECT_EQ(data["uptime_hours"], 1);
  EXPECT_EQ(data["system"], "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(data["windows"], data["system"]);
  EXPECT_EQ(data["desktop"], "ubuntu:GNOME (Wayland)");
  EXPECT_TRUE(data["computer"].is_string());
  ASSERT_TRUE(data.contains("disk"));
  EXPECT_EQ(data["disk"]["drive"], g_get_home_dir());
  EXPECT_LE(data["disk"]["free_gb"].get<std::uint64_t>(), data["disk"]["total_gb"].get<std::uint64_t>());
  EXPECT_FALSE(data.contains("volume"));
  EXPECT_FALSE(data.contains("dark_mode"));
}

TEST(SystemInfo, UnreadableSourcesDropTheirKeysOnly) {
  SystemTree tree;
  support::FakePrograms no_programs;
  power_supply(tree, "BAT0", "Battery", "", "+", "Charging");  // a capacity that does not parse
  tree.write("/proc/meminfo", "MemTotal: 0 kB\nMemAvailable: 0 kB\n");
  tree.write("/proc/uptime", "soon\n");
  tree.write("/usr/lib/os-release", "ID=arch\n");
  support::EnvOverride desktop("XDG_CURRENT_DESKTOP", "   ");
  support::LanguageOverride english("en");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = system_info(script);
  ASSERT_EQ(result.status, "done");
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to read this PC's battery, disk space, memory, volume and system version.");
  const Json& data = *result.data;
  EXPECT_TRUE(data["battery"].is_null());
  for (const char* key : {"memory", "uptime_hours", "desktop", "volume", "dark_mode"})
    EXPECT_FALSE(data.contains(key)) << key;
  EXPECT_EQ(data["system"], "Linux");
  EXPECT_EQ(data["windows"], "Linux");
}

TEST(SystemInfo, DeclinedReadsNothing) {
  SystemTree tree;
  ScriptedConsent script({Reply::closed()});
  const ActionResult result = system_info(script);
  EXPECT_EQ(result.status, "declined");
  EXPECT_TRUE(result.data->is_null());
}

constexpr std::uintmax_t ONE_MIB = std::uintmax_t{1} << 20;

// A file of `size` bytes that starts with `head`; the rest is a hole of NUL bytes
// (valid UTF-8), so a terabyte costs no disk.
void write_sized(SystemTree& tree, const std::string& path, const std::string& head, std::uintmax_t size) {
  tree.write(path, head);
  std::filesystem::resize_file(tree.path(path), size);
}

TEST(SystemInfo, OversizedSystemFilesCountAsUnreadable) {
  SystemTree tree;
  support::FakePrograms no_programs;
  const std::uintmax_t huge = std::uintmax_t{1} << 40;
  power_supply(tree, "BAT0", "Battery", "", "50", "Charging");
  write_sized(tree, "/sys/class/power_supply/BAT0/capacity", "50\n", huge);
  write_sized(tree, "/proc/meminfo", "MemTotal: 100 kB\nMemAvailable: 50 kB\n", huge);
  write_sized(tree, "/proc/uptime", "7200 5\n", huge);
  write_sized(tree, "/etc/os-release", "PRETTY_NAME=Huge\n", huge);
  tree.write("/usr/lib/os-release", "PRETTY_NAME=Fallback\n");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = system_info(script);
  ASSERT_EQ(result.status, "done") << result.detail;
  const Json& data = *result.data;
  EXPECT_TRUE(data["battery"].is_null());
  EXPECT_FALSE(data.contains("memory"));
  EXPECT_FALSE(data.contains("uptime_hours"));
  EXPECT_EQ(data["system"], "Fallback");
}

TEST(SystemInfo, SystemFilesAreReadUpToOneMebibyte) {
  const struct {
    std::uintmax_t size;
    const char* system;
  } cases[] = {{ONE_MIB, "Exact"}, {ONE_MIB + 1, "Fallback"}};
  for (const auto& c : cases) {
    SystemTree tree;
    support::FakePrograms no_programs;
    // Padding the kernel would never write, but valid text all the same.
    tree.write("/etc/os-release", "PRETTY_NAME=Exact\n#" + std::string(c.size - 20, ' ') + "\n");
    ASSERT_EQ(std::filesystem::file_size(tree.path("/etc/os-release")), c.size);
    tree.write("/usr/lib/os-release", "PRETTY_NAME=Fallback\n");
    ScriptedConsent script({Reply::button(0)});
    EXPECT_EQ((*system_info(script).data)["system"], c.system) << c.size;
  }
}

TEST(SystemInfo, UptimeTakesDecimalSecondsOnly) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> hours;
  };
  const std::vector<Case> cases = {
      {"7199.99 28000.12", 1},
      {"7200 5", 2},
      {"\t3600.5\n", 1},
      {"0", 0},
      {"18446744073709551615999 1", 5124095576030431004u},
      {"1" + std::string(23, '0'), UINT64_MAX},
      {std::string(60, '9'), UINT64_MAX},
      {"0x1C20 5", std::nullopt},
      {"7.2e3 5", std::nullopt},
      {"inf 5", std::nullopt},
      {"nan", std::nullopt},
      {"-7200 5", std::nullopt},
      {"+7200 5", std::nullopt},
      {"7200. 5", std::nullopt},
      {".5 5", std::nullopt},
      {"7200,5 5", std::nullopt},
      {"7200.5.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(uptime_hours_of(c.text), c.hours) << c.text;

  SystemTree tree;
  support::FakePrograms no_programs;
  tree.write("/proc/uptime", "0x1C20 5\n");
  ScriptedConsent script({Reply::button(0)});
  EXPECT_FALSE(system_info(script).data->contains("uptime_hours"));
}

TEST(SystemInfo, MeminfoValue) {
  const std::string text = "MemTotalX: 5 kB\nMemTotal: oops\nMemTotal:\t+123 kB\nMemTotal: 9 kB\n";
  EXPECT_EQ(meminfo_value(text, "MemTotal"), 123u);  // a failing line does not end the search
  EXPECT_EQ(meminfo_value("MemAvailable: 18446744073709551615 kB", "MemAvailable"), UINT64_MAX);
  EXPECT_EQ(meminfo_value("MemAvailable: 18446744073709551616 kB", "MemAvailable"), std::nullopt);
  EXPECT_EQ(meminfo_value("MemFree: ++1 kB\nMemFree: -1", "MemFree"), std::nullopt);
  EXPECT_EQ(meminfo_value("", "MemFree"), std::nullopt);
}

TEST(SystemInfo, OsReleaseValue) {
  struct Case {
    std::string text;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"PRETTY_NAME=\"Fedora Linux 40\"", "Fedora Linux 40"},
      {"  PRETTY_NAME  =  Plain  \n", "Plain"},
      {"PRETTY_NAME='single stays'", "'single stays'"},
      {"PRETTY_NAME=\"\"\"x=y\"\"", "x=y"},
      {"PRETTY_NAME=", ""},
      {"pretty_name=lower", std::nullopt},
      {"no equals\nPRETTY_NAME=second\nPRETTY_NAME=third", "second"},
      {"NAME=x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(os_release_value(c.text, "PRETTY_NAME"), c.value) << c.text;
}

}  // namespace
