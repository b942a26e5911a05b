#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One page compiled into the program, stored Brotli-compressed; served by the
// local scheme under `path` (for example "/index.html").
struct EmbeddedAsset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size;  // bytes of the page once decompressed
};

// The asset stored under exactly `path`; none when the table has no such entry.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// The asset's bytes. A stream that is damaged, or that does not decode to exactly
// `size` bytes, is an error: a half page is never served.
std::expected<std::vector<unsigned char>, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace shell
