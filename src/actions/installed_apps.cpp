#include "actions/installed_apps.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "actions/text_utf8.hpp"
#include "linux/programs.hpp"
#include "linux/utf8.hpp"
#include "core/guarded.hpp"
#include "glib/gref.hpp"

namespace lumva {
namespace {

using AppInfoRef = glib::GRef<GAppInfo>;

struct CachedList {
  std::chrono::steady_clock::time_point listed;
  std::vector<AppEntry> apps;
};

Guarded<std::optional<CachedList>>& app_list_cache() {
  static Guarded<std::optional<CachedList>> cache;
  return cache;
}

Guarded<std::vector<std::string>>& blocked_app_ids() {
  static Guarded<std::vector<std::string>> ids;
  return ids;
}

std::vector<AppInfoRef> all_app_infos() {
  std::vector<AppInfoRef> infos;
  const glib::GUnique<GList> list(g_app_info_get_all());
  for (GList* item = list.get(); item; item = item->next)
    infos.push_back(glib::adopt_gref(static_cast<GAppInfo*>(item->data)));
  return infos;
}

// The program's desktop entry, searched in the data folders in GIO's order. GIO names a
// program from a sub-folder "kde-foo.desktop" for kde/foo.desktop; no joined path finds
// that one, so GIO's own record of the file is the fall-back.
std::optional<std::filesystem::path> desktop_entry_path(GAppInfo* info, const char* id) {
  std::vector<std::filesystem::path> folders{g_get_user_data_dir()};
  for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir) folders.emplace_back(*dir);
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / "applications" / id;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  if (G_IS_DESKTOP_APP_INFO(info)) {
    if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) return file;
  }
  return std::nullopt;
}

bool has_terminal_category(GKeyFile* entry) {
  const glib::GUnique<char> categories(
      g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, "Categories", nullptr));
  if (!categories) return false;
  std::string_view rest(categories.get());
  while (true) {
    const auto semicolon = rest.find(';');
    if (desktop::trim_white_space(rest.substr(0, semicolon)) == "TerminalEmulator") return true;
    if (semicolon == std::string_view::npos) return false;
    rest.remove_prefix(semicolon + 1);
  }
}

// A terminal by its desktop entry; an entry that cannot be read says nothing.
bool entry_says_terminal(const std::filesystem::path& path) {
  const glib::GUnique<GKeyFile> entry(g_key_file_new());
  if (!g_key_file_load_from_file(entry.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // A missing key reads as false.
  if (g_key_file_get_boolean(entry.get(), G_KEY_FILE_DESKTOP_GROUP, "Terminal", nullptr)) return true;
  return has_terminal_category(entry.get());
}

bool executable_is_blocked(GAppInfo* info) {
  const char* executable = g_app_info_get_executable(info);
  if (!executable || !*executable) return false;
  const std::string base = lower_full(std::filesystem::path(executable).filename().native());
  return std::ranges::find(BLOCKED_APP_NAMES, base) != BLOCKED_APP_NAMES.end();
}

bool is_blocked(GAppInfo* info, const char* id) {
  const auto entry = desktop_entry_path(info, id);
  if (entry && entry_says_terminal(*entry)) return true;
  return executable_is_blocked(info);
}

std::vector<AppEntry> list_afresh(std::vector<std::string>& blocked) {
  std::vector<AppEntry> apps;
  for (const AppInfoRef& info : all_app_infos()) {
    if (!g_app_info_should_show(info.get())) continue;
    const char* id = g_app_info_get_id(info.get());
    if (!id) continue;
    const char* name = g_app_info_get_display_name(info.get());
    if (!name || desktop::trim_white_space(name).empty()) continue;
    if (is_blocked(info.get(), id)) blocked.emplace_back(id);
    apps.push_back(AppEntry{name, id});
  }
  return apps;
}

}  // namespace

std::vector<AppEntry> list_installed_apps(std::chrono::steady_clock::time_point now) {
  // A poisoned cache reads as empty.
  const auto cached = app_list_cache().read();
  if (cached && *cached &&
      std::chrono::duration_cast<std::chrono::seconds>(now - (*cached)->listed) < APP_LIST_MAX_AGE)
    return (*cached)->apps;

  std::vector<std::string> blocked;
  std::vector<AppEntry> apps = list_afresh(blocked);
  blocked_app_ids().replace(std::move(blocked));
  app_list_cache().replace(CachedList{now, apps});
  return apps;
}

bool is_blocked_app_id(std::string_view id) {
  const auto ids = blocked_app_ids().read();
  return ids && std::ranges::find(*ids, id) != ids->end();
}

bool launch_installed_app(std::string_view id) {
  for (const AppInfoRef& info : all_app_infos()) {
    const char* info_id = g_app_info_get_id(info.get());
    if (!info_id || id != info_id) continue;
    const auto context = desktop::app_launch_context();
    return g_app_info_launch(info.get(), nullptr, context.get(), nullptr);
  }
  return false;
}

}  // namespace lumva
