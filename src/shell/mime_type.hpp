#pragma once

#include <string_view>

namespace shell {

// The content type the local scheme sends for a path, chosen by its extension
// (case-insensitive); "application/octet-stream" when the extension is unknown.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace shell
