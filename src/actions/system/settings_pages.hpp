#pragma once

#include <array>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// One page of the desktop's settings program; an empty program means there is none
// on that desktop family, an empty argument that the program is started bare.
struct SettingsPage {
  std::string_view key;
  std::string_view gnome_program;
  std::string_view gnome_argument;
  std::string_view kde_program;
  std::string_view kde_argument;
  std::string_view label_de;
  std::string_view label_en;
};

extern const std::array<SettingsPage, 25> SETTINGS_PAGES;

// Opens the named page of the desktop's own settings program, detached.
ActionResult action_open_settings(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
