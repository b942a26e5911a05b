#include "linux/trash_path.hpp"

#include "linux/gref.hpp"

namespace desktop {

bool trash_path(const std::filesystem::path& path) {
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  ErrorSink error;
  return g_file_trash(file.get(), nullptr, error.out()) && !error;
}

}  // namespace desktop
