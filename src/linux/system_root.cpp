#include "linux/system_root.hpp"

namespace desktop {

std::filesystem::path system_file(std::string_view absolute_path) {
  while (!absolute_path.empty() && absolute_path.front() == '/') absolute_path.remove_prefix(1);
  return system_root() / absolute_path;
}

}  // namespace desktop
