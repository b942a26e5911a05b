#include "linux/desktop.hpp"

namespace desktop {

bool open_uri(const std::string& uri) {
  auto context = app_launch_context();
  ErrorSink error;
  return g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out()) && !error;
}

}  // namespace desktop
