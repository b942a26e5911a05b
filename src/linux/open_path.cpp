#include "linux/open_path.hpp"

#include "glib/gref.hpp"
#include "linux/open_uri.hpp"

namespace desktop {

glib::Result<> open_path(const std::filesystem::path& path) {
  const auto file = glib::adopt_gref(g_file_new_for_path(path.c_str()));
  const glib::GUnique<char> uri(g_file_get_uri(file.get()));
  if (!uri) return std::unexpected(glib::Error{"open a file", "no URI for the path"});
  return open_uri(uri.get());
}

}  // namespace desktop
