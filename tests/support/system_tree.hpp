// A fixture tree that the program reads instead of the system's own /proc, /sys,
// /etc and /var, for the life of the object.
#pragma once

#include <filesystem>
#include <string>

#include "support/env_override.hpp"
#include "support/temp_folder.hpp"

namespace support {

class SystemTree {
 public:
  SystemTree();
  // Writes `content` to the absolute system path (e.g. "/proc/meminfo") inside the tree.
  void write(const std::string& absolute_path, const std::string& content);
  // A symbolic link at `absolute_path` holding `target` as given (keep it relative).
  void link(const std::string& absolute_path, const std::string& target);
  std::filesystem::path path(const std::string& absolute_path) const;

 private:
  TempFolder root_;
  EnvOverride variable_;
};

}  // namespace support
