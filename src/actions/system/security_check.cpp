#include "actions/system/security_check.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actions/consent.hpp"
#include "actions/system/system_info.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/decimal.hpp"
#include "linux/dir_handle.hpp"
#include "linux/file_bytes.hpp"
#include "linux/programs.hpp"
#include "linux/system_root.hpp"
#include "linux/text_file.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

// The files whose change time tells when packages last changed, one per package manager.
constexpr std::array<std::string_view, 6> PACKAGE_MANAGER_FILES = {
    "/var/lib/dpkg/status",        "/usr/lib/sysimage/libdnf5/transaction_history.sqlite",
    "/var/lib/dnf/history.sqlite", "/var/lib/rpm/rpmdb.sqlite",
    "/var/log/pacman.log",         "/var/lib/zypp/AutoInstalled"};

constexpr std::array<std::string_view, 5> ENCRYPTION_FILE_SYSTEMS = {"ext4", "ext3", "f2fs", "btrfs", "xfs"};

constexpr std::string_view APT_CHECK = "/usr/lib/update-notifier/apt-check";
constexpr std::string_view SECURE_BOOT_VARIABLE =
    "/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";
// apt-check may take its time to read the package lists, but never holds the action for ever.
constexpr std::chrono::milliseconds APT_CHECK_BOUND = std::chrono::seconds(120);
constexpr unsigned DM_CRYPT_MAX_DEPTH = 7;

bool is_regular(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool path_exists(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Raw bytes: neither the mount table nor an EFI variable need be valid UTF-8.
std::optional<std::string> read_raw(const std::filesystem::path& path) {
  const auto bytes = desktop::read_bytes(path, desktop::SMALL_FILE_MAX_BYTES);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool equals_ascii_folded(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

Json firewall_products() {
  Json products = Json::array();
  if (auto ufw = desktop::read_text_trimmed(desktop::system_file("/etc/ufw/ufw.conf"))) {
    const bool on = equals_ascii_folded(os_release_value(*ufw, "ENABLED").value_or(""), "yes");
    products.push_back(Json{{"name", "ufw"}, {"on", on}});
  }
  if (desktop::find_program("firewall-cmd"))
    products.push_back(Json{{"name", "firewalld"}, {"on", unit_is_active("firewalld")}});
  return products;
}

std::optional<std::uint64_t> last_package_change_days() {
  std::optional<std::uint64_t> youngest;
  for (std::string_view file : PACKAGE_MANAGER_FILES)
    if (auto age = file_age_days(desktop::system_file(file)); age && (!youngest || *age < *youngest)) youngest = age;
  return youngest;
}

struct WaitingUpdates {
  std::uint32_t all;
  std::uint32_t security;
};

std::optional<WaitingUpdates> waiting_updates() {
  const std::filesystem::path apt_check = desktop::system_file(APT_CHECK);
  if (!is_regular(apt_check)) return std::nullopt;
  desktop::Command command = desktop::new_command(apt_check.string());
  command.set_env("LC_ALL", "C").stdout_to(desktop::Stream::Null).stderr_to(desktop::Stream::Capture);
  const auto finished = command.run(APT_CHECK_BOUND);
  // Its exit code says nothing here: apt-check reports through standard error.
  if (!finished) return std::nullopt;
  const std::string report = desktop::decode_utf8_lossy(finished->err);
  const std::string_view trimmed = desktop::trim_white_space(report);
  const std::size_t separator = trimmed.find(';');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto all = desktop::parse_decimal_u32(desktop::trim_white_space(trimmed.substr(0, separator)));
  const auto security = desktop::parse_decimal_u32(desktop::trim_white_space(trimmed.substr(separator + 1)));
  if (!all || !security) return std::nullopt;
  return WaitingUpdates{*all, *security};
}

std::optional<bool> automatic_security_updates() {
  const auto text = desktop::read_text_trimmed(desktop::system_file("/etc/apt/apt.conf.d/20auto-upgrades"));
  if (!text) return std::nullopt;
  for (const std::string_view line : text_lines(*text)) {
    if (line.find("Unattended-Upgrade") != std::string_view::npos && line.find("\"1\"") != std::string_view::npos)
      return true;
  }
  return false;
}

std::optional<std::string> root_encryption() {
  const std::optional<std::string> mounts = read_raw(desktop::system_file("/proc/self/mounts"));
  if (!mounts) return std::nullopt;
  for (const std::string_view line : text_lines(*mounts)) {
    const std::vector<std::string_view> fields = words(line);
    if (fields.size() < 3 || fields[1] != "/") continue;
    const std::string_view device = fields[0];
    const std::string_view type = fields[2];
    if (!device.starts_with("/dev/")) return std::nullopt;
    if (std::find(ENCRYPTION_FILE_SYSTEMS.begin(), ENCRYPTION_FILE_SYSTEMS.end(), type) ==
        ENCRYPTION_FILE_SYSTEMS.end())
      return std::nullopt;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(desktop::system_file(device), error);
    if (error || canonical.filename().empty()) return std::nullopt;
    const std::string name = desktop::decode_utf8_lossy(canonical.filename().native());
    return is_dm_crypt(name, 0) ? "on" : "off";
  }
  return std::nullopt;
}

std::optional<bool> secure_boot() {
  if (!path_exists(desktop::system_file("/sys/firmware/efi"))) return std::nullopt;
  const std::optional<std::string> bytes = read_raw(desktop::system_file(SECURE_BOOT_VARIABLE));
  // Four bytes of attributes come before the value.
  if (!bytes || bytes->size() < 5) return std::nullopt;
  return (*bytes)[4] == 1;
}

}  // namespace

bool unit_is_active(std::string_view unit) {
  const std::optional<std::string> out = desktop::run_capture("systemctl", {"is-active", std::string(unit)});
  return out && desktop::trim_white_space(*out) == "active";
}

bool is_dm_crypt(std::string_view name, unsigned depth) {
  if (depth >= DM_CRYPT_MAX_DEPTH) return false;
  const std::filesystem::path base = desktop::system_file("/sys/class/block") / name;
  if (auto uuid = desktop::read_text_trimmed(base / "dm" / "uuid");
      uuid && uuid->size() > 5 && uuid->starts_with("CRYPT-"))
    return true;
  const desktop::DirHandle slaves(::opendir((base / "slaves").c_str()));
  if (!slaves) return false;
  while (const dirent* entry = ::readdir(slaves.get())) {
    const std::string_view slave(entry->d_name);
    if (slave == "." || slave == "..") continue;
    if (is_dm_crypt(desktop::decode_utf8_lossy(slave), depth + 1)) return true;
  }
  return false;
}

std::optional<std::uint64_t> file_age_days(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  // In seconds: a time stamp may lie anywhere a time_t reaches, far beyond what a
  // count of nanoseconds holds.
  const time_t modified = info.st_mtim.tv_sec;
  if (modified > now.tv_sec || (modified == now.tv_sec && info.st_mtim.tv_nsec > now.tv_nsec)) return std::nullopt;
  // Two 64-bit times lie less than 2^64 seconds apart, so the unsigned difference is exact.
  const std::uint64_t age_seconds = static_cast<std::uint64_t>(now.tv_sec) - static_cast<std::uint64_t>(modified) -
                                    (now.tv_nsec < info.st_mtim.tv_nsec ? 1 : 0);
  return age_seconds / 86'400;
}

ActionResult action_security_check(const ActionJob& job, std::string_view, const Json&) {
  std::string question = tr(
      "Lumva möchte den Sicherheitsstand dieses PCs lesen (Virenschutz, Firewall, Updates, Verschlüsselung). Es wird "
      "nichts geändert.",
      "Lumva wants to read this PC's security state (antivirus, firewall, updates, encryption). Nothing is changed.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  Json report = Json::object();
  report["platform"] = "linux";
  const std::string os_release = desktop::read_text_trimmed(desktop::system_file("/etc/os-release")).value_or("");
  if (auto name = os_release_value(os_release, "PRETTY_NAME")) report["system"] = std::move(*name);
  report["firewall_products"] = firewall_products();
  if (unit_is_active("clamav-daemon")) report["antivirus"] = Json::array({Json{{"name", "ClamAV"}, {"on", true}}});
  if (auto days = last_package_change_days()) report["last_package_change_days_ago"] = *days;
  if (auto updates = waiting_updates()) {
    report["updates_waiting"] = updates->all;
    report["security_updates_waiting"] = updates->security;
  }
  if (auto automatic = automatic_security_updates()) report["automatic_security_updates"] = *automatic;
  if (is_regular(desktop::system_file("/var/lib/dpkg/status")))
    report["restart_pending"] = path_exists(desktop::system_file("/var/run/reboot-required"));
  if (auto encryption = root_encryption()) report["system_drive_encryption"] = std::move(*encryption);
  if (auto enabled = secure_boot()) report["secure_boot"] = *enabled;
  if (auto lock = desktop::run_capture("gsettings", {"get", "org.gnome.desktop.screensaver", "lock-enabled"}))
    report["screen_lock"] = desktop::trim_white_space(*lock) == "true";
  if (desktop::read_text_trimmed(desktop::system_file("/sys/module/apparmor/parameters/enabled")) == "Y")
    report["apparmor"] = true;
  if (auto enforce = desktop::read_text_trimmed(desktop::system_file("/sys/fs/selinux/enforce")))
    report["selinux"] = *enforce == "1" ? "enforcing" : "permissive";
  return done_result(std::move(report));
}

}  // namespace lumva
