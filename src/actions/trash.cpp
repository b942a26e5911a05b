#include "actions/trash.hpp"

#include <gio/gio.h>

#include "linux/gref.hpp"

namespace lumva {

bool trash_path(const std::filesystem::path& path) {
  const auto file = desktop::GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  desktop::ErrorSink error;
  return g_file_trash(file.get(), nullptr, error.out()) && !error;
}

}  // namespace lumva
