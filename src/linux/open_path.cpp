#include "linux/open_path.hpp"

#include "linux/desktop.hpp"
#include "linux/gref.hpp"

namespace desktop {

bool open_path(const std::filesystem::path& path) {
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  const GCharPtr uri(g_file_get_uri(file.get()));
  return uri && open_uri(uri.get());
}

}  // namespace desktop
