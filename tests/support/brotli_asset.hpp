#pragma once

#include <string>
#include <string_view>

#include "shell/embedded_asset.hpp"

namespace support {

// A page stored the way the program stores its own (Brotli), kept for the process's life.
shell::EmbeddedAsset make_asset(std::string path, std::string_view content);

// The same page with its stored stream cut after `keep` bytes.
shell::EmbeddedAsset truncated_asset(std::string path, std::string_view content, std::size_t keep);

}  // namespace support
