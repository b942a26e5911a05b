#include "support/program_shell.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/context.hpp"

namespace support {

shell::AppConfig program_shell_config(const std::string& application_id) {
  shell::AppConfig config = lumva::generated_context().config;
  config.application_id = application_id;
  return config;
}

std::filesystem::path config_home() {
  const char* home = std::getenv("XDG_CONFIG_HOME");
  return std::filesystem::path(home ? home : "");
}

std::filesystem::path app_folder_path() { return config_home() / "app.lumva.desktop"; }

std::filesystem::path autostart_entry_path() { return config_home() / "autostart" / "app.lumva.desktop.desktop"; }

}  // namespace support
