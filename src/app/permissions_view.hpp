#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"

namespace lumva {

struct PermissionGroup {
  std::string_view key;
  std::string_view title_de;
  std::string_view title_en;
};

// The sections of the permissions page, in page order; each shows the action
// kinds whose group equals its key.
extern const std::array<PermissionGroup, 9> PERMISSION_GROUPS;

// The item object {"kind", "label", "mode", "risky"} of the next action-table row
// at or after `next_row` that belongs to `group`; `next_row` then points past it.
// None once the table is exhausted.
std::optional<nlohmann::json> permission_item(const AppHandle& app, std::string_view group, std::size_t& next_row,
                                              bool german);

// {"connected", "german", "groups"}: what every permissions command answers with.
nlohmann::json permissions_view(const AppHandle& app);

}  // namespace lumva
