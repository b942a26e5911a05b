#include "linux/trash_path.hpp"

#include "glib/gref.hpp"

namespace desktop {

glib::Result<> trash_path(const std::filesystem::path& path) {
  const auto file = glib::adopt_gref(g_file_new_for_path(path.c_str()));
  glib::GErrorOut error;
  if (g_file_trash(file.get(), nullptr, error.out()) && !error) return {};
  return std::unexpected(glib::Error::from_gerror("move to the trash", error.get()));
}

}  // namespace desktop
