#include "support/system_tree.hpp"

#include <fstream>

namespace support {

SystemTree::SystemTree() : variable_("LUMVA_TEST_SYSTEM_ROOT", root_.path().string()) {}

std::filesystem::path SystemTree::path(const std::string& absolute_path) const {
  return root_.path() / absolute_path.substr(absolute_path.find_first_not_of('/'));
}

void SystemTree::write(const std::string& absolute_path, const std::string& content) {
  const std::filesystem::path file = path(absolute_path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void SystemTree::link(const std::string& absolute_path, const std::string& target) {
  const std::filesystem::path file = path(absolute_path);
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_symlink(target, file);
}

}  // namespace support
