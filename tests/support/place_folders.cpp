#include "support/place_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace support {
namespace {

const char* const XDG_NAMES[] = {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "PICTURES", "MUSIC", "VIDEOS"};
const char* const FOLDER_NAMES[] = {"Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos"};

void remove_entries_at(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      ::fchmodat(::dirfd(dir), name.c_str(), 0700, 0);
      const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (child >= 0) remove_entries_at(child);
      ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

}  // namespace

PlaceFolders& PlaceFolders::get() {
  static PlaceFolders folders;
  return folders;
}

PlaceFolders::PlaceFolders() {
  std::string pattern = (fs::temp_directory_path() / "lumva-places-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  home_ = root_ / "home";
  config_ = root_ / "config";
  fs::create_directories(home_);
  fs::create_directories(config_);
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  reset_user_dirs();
}

PlaceFolders::~PlaceFolders() { remove_tree(root_); }

fs::path PlaceFolders::dir(const std::string& xdg_name) const {
  for (std::size_t i = 0; i < 6; ++i)
    if (xdg_name == XDG_NAMES[i]) return home_ / FOLDER_NAMES[i];
  return {};
}

void PlaceFolders::set_user_dirs(const std::map<std::string, std::string>& values) {
  std::ofstream out(config_ / "user-dirs.dirs", std::ios::trunc);
  for (const auto& [name, value] : values) out << "XDG_" << name << "_DIR=\"" << value << "\"\n";
  out.close();
  g_reload_user_special_dirs_cache();
}

void PlaceFolders::reset_user_dirs() {
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < 6; ++i) {
    values[XDG_NAMES[i]] = std::string("$HOME/") + FOLDER_NAMES[i];
    fs::create_directories(home_ / FOLDER_NAMES[i]);
  }
  set_user_dirs(values);
}

void PlaceFolders::clear() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(home_, error)) remove_tree(entry.path());
  reset_user_dirs();
}

void remove_tree(const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    ::chmod(path.c_str(), 0700);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) remove_entries_at(fd);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

bool touch(const fs::path& path, const std::string& content) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

void swap_for_link(const fs::path& entry, const fs::path& to) {
  fs::path aside = entry;
  aside += ".before";
  fs::rename(entry, aside);
  if (fs::is_directory(to))
    fs::create_directory_symlink(to, entry);
  else
    fs::create_symlink(to, entry);
}

}  // namespace support
