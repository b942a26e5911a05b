#include "actions/trash.hpp"

#include <gio/gio.h>

#include "glib/gref.hpp"

namespace lumva {

bool trash_path(const std::filesystem::path& path) {
  const auto file = glib::adopt_gref(g_file_new_for_path(path.c_str()));
  glib::GErrorOut error;
  return g_file_trash(file.get(), nullptr, error.out()) && !error;
}

}  // namespace lumva
