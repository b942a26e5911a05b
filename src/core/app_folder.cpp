#include "core/app_folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/identity.hpp"

namespace lumva {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (!found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
  return fs::path(found->pw_dir);
}

}  // namespace

std::optional<fs::path> config_folder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return fs::path(xdg);
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config";
}

std::optional<fs::path> app_folder() {
  auto config = config_folder();
  if (!config) return std::nullopt;
  return *config / APP_IDENTIFIER;
}

std::optional<fs::path> app_file_path(std::string_view name) {
  auto folder = app_folder();
  if (!folder) return std::nullopt;
  return *folder / name;
}

std::optional<fs::path> app_file_path(const AppHandle&, std::string_view name) { return app_file_path(name); }

std::optional<fs::path> device_file_path() { return app_file_path("device.json"); }

std::optional<fs::path> device_file_path(const AppHandle& app) { return app_file_path(app, "device.json"); }

bool marker_present(const fs::path& marker) {
  struct stat info {};
  return ::stat(marker.c_str(), &info) == 0;
}

glib::Result<> write_marker(const fs::path& marker) { return write_file_atomic(marker, "1", 0666); }

}  // namespace lumva
