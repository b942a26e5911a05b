#include "app/autostart.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "core/atomic_file.hpp"
#include "core/icon_name.hpp"
#include "core/identity.hpp"
#include "core/log.hpp"
#include "linux/autostart_path.hpp"
#include "linux/text_file.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> executable_path() {
  std::error_code error;
  if (const char* image = std::getenv("APPIMAGE")) {
    if (fs::is_regular_file(image, error)) return std::string(image);
  }
  auto self = fs::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return std::nullopt;
  return self.string();
}

std::string trimmed(std::string_view line) {
  const char* blanks = " \t\r\n\v\f";
  auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = line.find_last_not_of(blanks);
  return std::string(line.substr(first, last - first + 1));
}

}  // namespace

std::string escape_exec_path(std::string_view path) {
  std::string out;
  for (char c : desktop::decode_utf8_lossy(path)) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

std::string autostart_entry(std::string_view exec_path) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(PRODUCT_NAME) +
         "\n"
         "Exec=\"" +
         escape_exec_path(exec_path) +
         "\" --autostart\n"
         "Icon=" +
         ICON_NAME +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool set_autostart(bool enable) {
  const fs::path entry = desktop::autostart_file_path(APP_IDENTIFIER);
  if (!enable) {
    if (::unlink(entry.c_str()) == 0) return true;
    // Removing failed: that is success only when nothing is there.
    struct stat info {};
    return ::lstat(entry.c_str(), &info) != 0;
  }
  auto path = executable_path();
  if (!path) return false;
  auto written = write_file_atomic(entry, autostart_entry(*path), 0644);
  log_if_failed(written);
  return written.has_value();
}

bool autostart_enabled() {
  auto text = desktop::read_text_trimmed(desktop::autostart_file_path(APP_IDENTIFIER));
  if (!text) return false;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    auto clean = trimmed(line);
    if (clean == "X-GNOME-Autostart-enabled=false" || clean == "Hidden=true") return false;
  }
  return true;
}

}  // namespace lumva
