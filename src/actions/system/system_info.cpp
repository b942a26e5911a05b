#include "actions/system/system_info.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/color_scheme.hpp"
#include "linux/decimal.hpp"
#include "linux/dir_handle.hpp"
#include "linux/host_name.hpp"
#include "linux/session.hpp"
#include "linux/system_root.hpp"
#include "linux/text_file.hpp"
#include "linux/utf8.hpp"
#include "linux/volume.hpp"

namespace lumva {
namespace {

constexpr std::uint64_t GIGABYTE = 1'000'000'000;
// Wide enough that a nonsense total near the 64-bit limit cannot wrap.
__extension__ typedef unsigned __int128 Wide;

// The text split at ASCII and Unicode white space is more than /proc needs; the
// kernel writes blanks, tabs and line breaks only.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view first_word(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_blank(text[end])) ++end;
  return text.substr(start, end - start);
}

Json battery() {
  const std::filesystem::path supplies = desktop::system_file("/sys/class/power_supply");
  const desktop::DirHandle dir(::opendir(supplies.c_str()));
  if (!dir) return nullptr;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    const std::filesystem::path base = supplies / entry->d_name;
    if (desktop::read_text_trimmed(base / "type") != "Battery") continue;
    // A wireless mouse or keyboard reports its own battery; it says nothing of the PC.
    if (desktop::read_text_trimmed(base / "scope") == "Device") continue;
    const std::optional<std::string> capacity_text = desktop::read_text_trimmed(base / "capacity");
    const std::optional<std::uint32_t> capacity =
        capacity_text ? desktop::parse_decimal_u32(*capacity_text) : std::nullopt;
    if (!capacity) continue;
    const std::string status = desktop::read_text_trimmed(base / "status").value_or("");
    const bool on_mains = status == "Charging" || status == "Full" || status == "Not charging";
    return Json{{"percent", std::min<std::uint32_t>(*capacity, 100)}, {"charging", on_mains}};
  }
  return nullptr;
}

std::optional<Json> disk() {
  const std::string home = g_get_home_dir();
  struct statvfs info;
  if (::statvfs(home.c_str(), &info) != 0) return std::nullopt;
  const std::uint64_t fragment = info.f_frsize;
  return Json{{"drive", desktop::decode_utf8_lossy(home)},
              {"free_gb", static_cast<std::uint64_t>(info.f_bavail) * fragment / GIGABYTE},
              {"total_gb", static_cast<std::uint64_t>(info.f_blocks) * fragment / GIGABYTE}};
}

std::optional<Json> memory() {
  const std::optional<std::string> text = desktop::read_text_trimmed(desktop::system_file("/proc/meminfo"));
  if (!text) return std::nullopt;
  const std::optional<std::uint64_t> total = meminfo_value(*text, "MemTotal");
  const std::optional<std::uint64_t> available = meminfo_value(*text, "MemAvailable");
  if (!total || !available || *total == 0) return std::nullopt;
  const std::uint64_t used = *total > *available ? *total - *available : 0;
  const auto used_percent = static_cast<std::uint64_t>(static_cast<Wide>(used) * 100 / *total);
  const auto total_gb = static_cast<std::uint64_t>(static_cast<Wide>(*total) * 1024 / GIGABYTE);
  return Json{{"used_percent", used_percent}, {"total_gb", total_gb}};
}

std::optional<std::uint64_t> uptime_hours() {
  const std::optional<std::string> text = desktop::read_text_trimmed(desktop::system_file("/proc/uptime"));
  if (!text) return std::nullopt;
  return uptime_hours_of(*text);
}

std::string system_name() {
  std::optional<std::string> text = desktop::read_text_trimmed(desktop::system_file("/etc/os-release"));
  if (!text) text = desktop::read_text_trimmed(desktop::system_file("/usr/lib/os-release"));
  return os_release_value(text.value_or(""), "PRETTY_NAME").value_or("Linux");
}

std::optional<std::string> desktop_text() {
  const char* raw = std::getenv("XDG_CURRENT_DESKTOP");
  if (!raw || !desktop::is_valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = desktop::trim_white_space(raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed) + " (" + (desktop::is_wayland() ? "Wayland" : "X11") + ")";
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::optional<std::uint64_t> uptime_hours_of(std::string_view uptime_text) {
  // Digits with an optional fraction and nothing else: a reader for numbers in
  // general would take "0x1C20", "1e4" or "inf" as seconds too.
  const std::string_view word = first_word(uptime_text);
  const std::size_t point = word.find('.');
  const std::string_view whole = word.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
  const auto digits_only = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits_only(whole) || (point != std::string_view::npos && !digits_only(fraction))) return std::nullopt;
  // The fraction never reaches a whole hour. Seconds past 128 bits are hours past 64.
  constexpr Wide SATURATED = ~Wide{0} / 10 - 9;
  Wide seconds = 0;
  for (const char digit : whole) {
    if (seconds >= SATURATED) return std::numeric_limits<std::uint64_t>::max();
    seconds = seconds * 10 + static_cast<unsigned>(digit - '0');
  }
  const Wide hours = seconds / 3600;
  if (hours > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(hours);
}

std::optional<std::uint64_t> meminfo_value(std::string_view text, std::string_view key) {
  for (const std::string_view line : text_lines(text)) {
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
    if (const auto value = desktop::parse_decimal_u64(first_word(line.substr(key.size() + 1)))) return value;
  }
  return std::nullopt;
}

std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  for (const std::string_view line : text_lines(text)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (desktop::trim_white_space(line.substr(0, equals)) != key) continue;
    std::string_view value = desktop::trim_white_space(line.substr(equals + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

ActionResult action_system_info(const ActionJob& job, std::string_view, const Json&) {
  std::string question =
      tr("Lumva möchte Akku, Speicherplatz, Arbeitsspeicher, Lautstärke und Systemversion dieses PCs lesen.",
         "Lumva wants to read this PC's battery, disk space, memory, volume and system version.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  Json report = Json::object();
  report["platform"] = "linux";
  report["battery"] = battery();
  if (auto space = disk()) report["disk"] = std::move(*space);
  if (auto mem = memory()) report["memory"] = std::move(*mem);
  if (auto hours = uptime_hours()) report["uptime_hours"] = *hours;
  if (auto volume = desktop::read_volume())
    report["volume"] = Json{{"percent", volume->percent}, {"muted", volume->muted}};
  if (auto dark = desktop::read_dark_mode()) report["dark_mode"] = *dark;
  const std::string name = system_name();
  report["windows"] = name;
  report["system"] = name;
  if (auto text = desktop_text()) report["desktop"] = std::move(*text);
  report["computer"] = desktop::host_name();
  return done_result(std::move(report));
}

}  // namespace lumva
