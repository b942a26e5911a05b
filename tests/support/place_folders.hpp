// A private home folder with the six XDG user folders, set up once per test
// process before GLib reads the environment. File-action tests build their
// trees in it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace support {

class PlaceFolders {
 public:
  // The process-wide instance; the first call sets HOME and XDG_CONFIG_HOME and
  // writes the user-dirs file, so call it before anything asks GLib for folders.
  static PlaceFolders& get();
  ~PlaceFolders();

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& config() const { return config_; }
  std::filesystem::path dir(const std::string& xdg_name) const;  // e.g. "DOCUMENTS"

  // Rewrites the user-dirs file with these values (name, e.g. "MUSIC", to the
  // text after the equals sign) and makes GLib read it again. Names left out
  // are unset. Folders are not created.
  void set_user_dirs(const std::map<std::string, std::string>& values);
  // The six folders below the home folder, created, and read again by GLib.
  void reset_user_dirs();

  // Empties the six folders and the home folder's own entries except them.
  void clear();

 private:
  PlaceFolders();
  std::filesystem::path root_, home_, config_;
};

// Removes a tree of any depth (paths longer than PATH_MAX included); links are
// removed, never followed. Ignores what it cannot remove.
void remove_tree(const std::filesystem::path& path);

// Creates an empty file with parent folders; returns false on failure.
bool touch(const std::filesystem::path& path, const std::string& content = {});

// Puts a symbolic link to `to` where `entry` was, as another program could while a
// question is open; what was there stays beside it as "<entry>.before".
void swap_for_link(const std::filesystem::path& entry, const std::filesystem::path& to);

}  // namespace support
