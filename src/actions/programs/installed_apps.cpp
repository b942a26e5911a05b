#include "actions/programs/installed_apps.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "actions/programs/blocked_apps.hpp"
#include "core/guarded.hpp"
#include "glib/gref.hpp"
#include "linux/programs.hpp"
#include "linux/utf8.hpp"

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

std::vector<AppEntry> list_afresh(std::vector<std::string>& blocked) {
  std::vector<AppEntry> apps;
  for (const AppInfoRef& info : all_app_infos()) {
    if (!g_app_info_should_show(info.get())) continue;
    const char* id = g_app_info_get_id(info.get());
    if (!id) continue;
    const char* name = g_app_info_get_display_name(info.get());
    if (!name || desktop::trim_white_space(name).empty()) continue;
    if (is_blocked_app(info.get())) blocked.emplace_back(id);
    apps.push_back(AppEntry{name, id});
  }
  return apps;
}

}  // namespace

std::vector<AppEntry> list_installed_apps(std::chrono::steady_clock::time_point now) {
  // A poisoned cache reads as empty.
  const auto cached = app_list_cache().read();
  if (cached && *cached && std::chrono::duration_cast<std::chrono::seconds>(now - (*cached)->listed) < APP_LIST_MAX_AGE)
    return (*cached)->apps;

  std::vector<std::string> blocked;
  std::vector<AppEntry> apps = list_afresh(blocked);
  blocked_app_ids().replace(std::move(blocked));
  app_list_cache().replace(CachedList{now, apps});
  return apps;
}

bool is_blocked_app_id(std::string_view id) {
  // Searched under the lock rather than copied out: callers ask once per listed program.
  // A poisoned set blocks nothing.
  return blocked_app_ids()
      .with([id](const std::vector<std::string>& ids) { return std::ranges::find(ids, id) != ids.end(); })
      .value_or(false);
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
