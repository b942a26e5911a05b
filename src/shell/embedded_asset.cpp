#include "shell/embedded_asset.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace shell {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  auto it =
      std::find_if(assets.begin(), assets.end(), [path](const EmbeddedAsset& asset) { return asset.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

std::expected<std::vector<unsigned char>, std::string> decompress_asset(const EmbeddedAsset& asset) {
  // One byte more than promised, so a stream that decodes to more than `size` shows
  // up as "needs more output" instead of being cut silently.
  std::vector<unsigned char> out(asset.size + 1);
  std::size_t out_size = out.size();
  BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected("asset " + std::string(asset.path) + " does not decompress");
  }
  if (out_size != asset.size) {
    return std::unexpected("asset " + std::string(asset.path) + " has " + std::to_string(out_size) +
                           " bytes, expected " + std::to_string(asset.size));
  }
  out.resize(out_size);
  return out;
}

}  // namespace shell
