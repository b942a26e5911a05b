#pragma once

#include <array>
#include <string_view>

namespace lumva {

inline constexpr std::string_view MODE_ALWAYS = "always";
inline constexpr std::string_view MODE_ASK = "ask";
inline constexpr std::string_view MODE_OFF = "off";

struct ActionInfo {
  std::string_view kind;
  std::string_view group;
  std::string_view label_de;
  std::string_view label_en;
  bool risky;
};

// The 26 supported kinds in their fixed order.
extern const std::array<std::string_view, 26> ACTION_KINDS;
// One row per kind, in the order of the permissions page.
extern const std::array<ActionInfo, 26> ACTION_TABLE;

bool is_action_kind(std::string_view kind);
// The row of `kind`, or null for an unknown kind.
const ActionInfo* action_info(std::string_view kind);

}  // namespace lumva
