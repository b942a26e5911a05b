#include "linux/open_uri.hpp"

#include "linux/programs.hpp"

namespace desktop {

glib::Result<> open_uri(const std::string& uri) {
  auto context = app_launch_context();
  glib::GErrorOut error;
  if (g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out()) && !error) return {};
  // The URI may carry a token of the page: the error names the operation, not the URI.
  return std::unexpected(glib::Error::from_gerror("open a link", error.get()));
}

}  // namespace desktop
