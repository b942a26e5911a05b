#include "actions/system/security_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/system_tree.hpp"

using namespace lumva;
using support::FakePrograms;
using support::Reply;
using support::ScriptedConsent;
using support::SystemTree;

namespace {

ActionResult security_check(const ScriptedConsent& script) {
  const ActionJob job = support::action_job(support::fresh_state(), "security_check", "c1", nullptr, script.hooks());
  return action_security_check(job, "c1", nullptr);
}

void age_file(const std::filesystem::path& path, std::time_t seconds_ago) {
  const std::time_t when = std::time(nullptr) - seconds_ago;
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// systemctl as it answers: "active" with 0, "inactive" with 3.
void systemctl_with_active_units(FakePrograms& programs, const std::string& active_units) {
  programs.add("systemctl", "case \" " + active_units +
                                " \" in *\" $2 \"*) echo active; exit 0;; esac\n"
                                "echo inactive; exit 3");
}

// Root on LVM inside LUKS: dm-1 sits on dm-0, whose uuid marks a crypt mapping.
void encrypted_root(SystemTree& tree) {
  tree.write("/proc/self/mounts", "proc /proc proc rw 0 0\n/dev/mapper/vg-root / ext4 rw,relatime 0 0\n");
  tree.write("/dev/dm-1", "");
  tree.link("/dev/mapper/vg-root", "../dm-1");
  tree.write("/sys/class/block/dm-1/dm/uuid", "LVM-abcdef\n");
  tree.write("/sys/class/block/dm-1/slaves/dm-0", "");
  tree.write("/sys/class/block/dm-0/dm/uuid", "CRYPT-LUKS2-1234-luks\n");
}

TEST(SecurityCheck, ReportsADebianDesktop) {
  SystemTree tree;
  FakePrograms programs;
  systemctl_with_active_units(programs, "clamav-daemon");
  programs.add("firewall-cmd");
  programs.add("gsettings", "echo true");
  tree.write("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  tree.write("/etc/ufw/ufw.conf", "# comment\nENABLED=\"YES\"\nLOGLEVEL=low\n");
  tree.write("/var/lib/dpkg/status", "Package: x\n");
  age_file(tree.path("/var/lib/dpkg/status"), 3 * 86'400 + 600);
  tree.write("/var/lib/dnf/history.sqlite", "");
  age_file(tree.path("/var/lib/dnf/history.sqlite"), 10 * 86'400);
  tree.write("/var/run/reboot-required", "");
  tree.write("/etc/apt/apt.conf.d/20auto-upgrades",
             "APT::Periodic::Update-Package-Lists \"1\";\nAPT::Periodic::Unattended-Upgrade \"1\";\n");
  tree.write("/usr/lib/update-notifier/apt-check", "#!/bin/sh\nprintf ' 12;3 \\n' >&2\nexit 1\n");
  ::chmod(tree.path("/usr/lib/update-notifier/apt-check").c_str(), 0755);
  encrypted_root(tree);
  tree.write("/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             std::string("\x06\x00\x00\x00\x01", 5));
  tree.write("/sys/module/apparmor/parameters/enabled", "Y\n");
  tree.write("/sys/fs/selinux/enforce", "0");
  support::LanguageOverride english("en");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = security_check(script);
  ASSERT_EQ(result.status, "done");
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to read this PC's security state (antivirus, firewall, updates, encryption). Nothing is "
            "changed.");
  EXPECT_EQ(*result.data, (Json{{"platform", "linux"},
                                {"system", "Debian GNU/Linux 12 (bookworm)"},
                                {"firewall_products", Json::array({Json{{"name", "ufw"}, {"on", true}},
                                                                   Json{{"name", "firewalld"}, {"on", false}}})},
                                {"antivirus", Json::array({Json{{"name", "ClamAV"}, {"on", true}}})},
                                {"last_package_change_days_ago", 3},
                                {"updates_waiting", 12},
                                {"security_updates_waiting", 3},
                                {"automatic_security_updates", true},
                                {"restart_pending", true},
                                {"system_drive_encryption", "on"},
                                {"secure_boot", true},
                                {"screen_lock", true},
                                {"apparmor", true},
                                {"selinux", "permissive"}}));
  EXPECT_EQ(programs.calls("systemctl"), (std::vector<std::string>{"is-active firewalld", "is-active clamav-daemon"}));
}

TEST(SecurityCheck, ProbesThatDoNotApplyLeaveTheirKeysOut) {
  SystemTree tree;
  FakePrograms programs;  // no systemctl, no gsettings, no firewall-cmd
  tree.write("/etc/ufw/ufw.conf", "ENABLED=no\n");
  tree.write("/var/run/reboot-required", "");  // not a dpkg system: no restart_pending
  tree.write("/etc/apt/apt.conf.d/20auto-upgrades", "APT::Periodic::Unattended-Upgrade \"0\";\n");
  tree.write("/usr/lib/update-notifier/apt-check", "#!/bin/sh\necho '12;3;4' >&2\n");
  ::chmod(tree.path("/usr/lib/update-notifier/apt-check").c_str(), 0755);
  tree.write("/proc/self/mounts", "rpool/ROOT / zfs rw 0 0\n");
  tree.write("/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             std::string("\x06\x00\x00\x00", 4));
  tree.write("/sys/module/apparmor/parameters/enabled", "N\n");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = security_check(script);
  ASSERT_EQ(result.status, "done");
  EXPECT_EQ(*result.data, (Json{{"platform", "linux"},
                                {"firewall_products", Json::array({Json{{"name", "ufw"}, {"on", false}}})},
                                {"automatic_security_updates", false}}));
}

TEST(SecurityCheck, RootEncryptionJudgesTheRootMountOnly) {
  struct Case {
    std::string mounts;
    std::optional<std::string> encryption;
  };
  const std::vector<Case> cases = {
      {"/dev/mapper/vg-root / ext4 rw 0 0\n", "on"},
      {"/dev/nvme0n1p2 / btrfs rw 0 0\n/dev/mapper/vg-root /home ext4 rw 0 0\n", "off"},
      {"overlay / overlay rw 0 0\n", std::nullopt},
      {"/dev/nvme0n1p2 / vfat rw 0 0\n", std::nullopt},
      {"/dev/missing / ext4 rw 0 0\n", std::nullopt},
      {"/dev/nvme0n1p2 /\n/dev/mapper/vg-root / xfs rw 0 0\n", "on"},  // a line without a type is passed over
  };
  for (const Case& c : cases) {
    SystemTree tree;
    FakePrograms programs;
    encrypted_root(tree);
    tree.write("/dev/nvme0n1p2", "");
    tree.write("/proc/self/mounts", c.mounts);
    ScriptedConsent script({Reply::button(0)});
    const Json data = *security_check(script).data;
    if (c.encryption)
      EXPECT_EQ(data.value("system_drive_encryption", ""), *c.encryption) << c.mounts;
    else
      EXPECT_FALSE(data.contains("system_drive_encryption")) << c.mounts;
  }
}

TEST(SecurityCheck, DmCryptWalkStopsAtSevenLevels) {
  SystemTree tree;
  // dm-0 -> dm-1 -> ... -> dm-7, the crypt mapping at the end.
  for (int i = 0; i < 7; ++i)
    tree.write("/sys/class/block/dm-" + std::to_string(i) + "/slaves/dm-" + std::to_string(i + 1), "");
  tree.write("/sys/class/block/dm-7/dm/uuid", "CRYPT-PLAIN-x");
  EXPECT_TRUE(is_dm_crypt("dm-1", 0));   // dm-7 at depth 6
  EXPECT_FALSE(is_dm_crypt("dm-0", 0));  // dm-7 would be depth 7
  tree.write("/sys/class/block/sda1/dm/uuid", "LVM-CRYPT-x");
  EXPECT_FALSE(is_dm_crypt("sda1", 0));
}

TEST(SecurityCheck, FileAgeAndUnits) {
  SystemTree tree;
  tree.write("/future", "");
  age_file(tree.path("/future"), -3600);
  EXPECT_EQ(file_age_days(tree.path("/future")), std::nullopt);
  EXPECT_EQ(file_age_days(tree.path("/missing")), std::nullopt);
  tree.write("/old", "");
  // Well under a day, so a slow run does not carry it over the boundary.
  age_file(tree.path("/old"), 86'000);
  EXPECT_EQ(file_age_days(tree.path("/old")), 0u);
  // Far enough ahead that a count of nanoseconds overflows: still the future.
  tree.write("/year2400", "");
  const timespec year_2400[2] = {{13'569'465'600, 0}, {13'569'465'600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("/year2400").c_str(), year_2400, 0), 0);
  EXPECT_EQ(file_age_days(tree.path("/year2400")), std::nullopt);
  tree.write("/epoch", "");
  const timespec epoch[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("/epoch").c_str(), epoch, 0), 0);
  const auto days_before = static_cast<std::uint64_t>(std::time(nullptr)) / 86'400;
  const auto epoch_age = file_age_days(tree.path("/epoch"));
  ASSERT_TRUE(epoch_age);
  EXPECT_GE(*epoch_age, days_before);
  EXPECT_LE(*epoch_age, static_cast<std::uint64_t>(std::time(nullptr)) / 86'400);

  FakePrograms programs;
  systemctl_with_active_units(programs, "ssh");
  EXPECT_TRUE(unit_is_active("ssh"));
  EXPECT_FALSE(unit_is_active("clamav-daemon"));
}

TEST(SecurityCheck, OversizedSystemFilesCountAsUnreadable) {
  SystemTree tree;
  FakePrograms programs;
  const std::uintmax_t huge = std::uintmax_t{1} << 40;
  const std::pair<const char*, const char*> files[] = {
      {"/etc/os-release", "PRETTY_NAME=Huge\n"},
      {"/etc/ufw/ufw.conf", "ENABLED=yes\n"},
      {"/etc/apt/apt.conf.d/20auto-upgrades", "APT::Periodic::Unattended-Upgrade \"1\";\n"},
      {"/proc/self/mounts", "/dev/nvme0n1p2 / ext4 rw 0 0\n"},
      {"/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c", "\x06\x00\x00\x00\x01"},
      {"/sys/module/apparmor/parameters/enabled", "Y\n"},
      {"/sys/fs/selinux/enforce", "1"},
  };
  for (const auto& [path, head] : files) {
    tree.write(path, head);
    std::filesystem::resize_file(tree.path(path), huge);
  }
  tree.write("/dev/nvme0n1p2", "");
  ScriptedConsent script({Reply::button(0)});

  const ActionResult result = security_check(script);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"platform", "linux"}, {"firewall_products", Json::array()}}));
}

TEST(SecurityCheck, DeclinedProbesNothing) {
  FakePrograms programs;
  systemctl_with_active_units(programs, "");
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  EXPECT_EQ(security_check(script).status, "declined");
  EXPECT_EQ(script.questions()[0].text,
            "Lumva möchte den Sicherheitsstand dieses PCs lesen (Virenschutz, Firewall, Updates, Verschlüsselung). "
            "Es wird nichts geändert.");
  EXPECT_TRUE(programs.calls("systemctl").empty());
}

}  // namespace
