#pragma once

#include <string>

#include "glib/error.hpp"

namespace desktop {

// Opens the URI, unchanged, with the desktop's default handler; the error carries
// GIO's message.
[[nodiscard]] glib::Result<> open_uri(const std::string& uri);

}  // namespace desktop
