#include "app/permissions_view.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_kinds.hpp"
#include "core/language.hpp"
#include "core/store.hpp"

namespace lumva {

const std::array<PermissionGroup, 9> PERMISSION_GROUPS = {{
    {"programs", "Programme und Webseiten", "Programs and web pages"},
    {"windows", "Fenster", "Windows"},
    {"system", "System", "System"},
    {"power", "Strom", "Power"},
    {"clipboard", "Zwischenablage", "Clipboard"},
    {"files_read", "Dateien ansehen und öffnen", "View and open files"},
    {"files_change", "Dateien ändern", "Change files"},
    {"cloud", "Lumva Cloud", "Lumva Cloud"},
    {"screen", "Bildschirm", "Screen"},
}};

std::optional<nlohmann::json> permission_item(const AppHandle& app, std::string_view group, std::size_t& next_row,
                                              bool german) {
  while (next_row < ACTION_TABLE.size()) {
    const ActionInfo& row = ACTION_TABLE[next_row++];
    if (row.group != group) continue;
    // Each mode is read under its own short lock, so a writer elsewhere is never
    // held up by a whole view.
    return nlohmann::json{
        {"kind", row.kind},
        {"label", german ? row.label_de : row.label_en},
        {"mode", permission_mode(app, row.kind)},
        {"risky", row.risky},
    };
  }
  return std::nullopt;
}

nlohmann::json permissions_view(const AppHandle& app) {
  const bool german = is_german();
  nlohmann::json groups = nlohmann::json::array();
  for (const PermissionGroup& group : PERMISSION_GROUPS) {
    nlohmann::json items = nlohmann::json::array();
    std::size_t next_row = 0;
    while (auto item = permission_item(app, group.key, next_row, german)) items.push_back(std::move(*item));
    groups.push_back({{"items", std::move(items)}, {"title", german ? group.title_de : group.title_en}});
  }
  return {
      {"connected", current_device(app).has_value()},
      {"german", german},
      {"groups", std::move(groups)},
  };
}

}  // namespace lumva
