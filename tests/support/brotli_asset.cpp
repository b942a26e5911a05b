#include "support/brotli_asset.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace support {
namespace {

std::vector<unsigned char> compress(std::string_view content) {
  std::vector<unsigned char> stream(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = stream.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, content.size(),
                        reinterpret_cast<const std::uint8_t*>(content.data()), &size, stream.data());
  stream.resize(size);
  return stream;
}

shell::EmbeddedAsset store(std::string path, std::vector<unsigned char> stream, std::size_t size) {
  static std::mutex mutex;
  static std::deque<std::string> paths;
  static std::deque<std::vector<unsigned char>> streams;
  std::lock_guard lock(mutex);
  const std::string& stored_path = paths.emplace_back(std::move(path));
  const auto& stored = streams.emplace_back(std::move(stream));
  return shell::EmbeddedAsset{stored_path, stored, size};
}

}  // namespace

shell::EmbeddedAsset make_asset(std::string path, std::string_view content) {
  return store(std::move(path), compress(content), content.size());
}

shell::EmbeddedAsset truncated_asset(std::string path, std::string_view content, std::size_t keep) {
  auto stream = compress(content);
  stream.resize(std::min(keep, stream.size()));
  return store(std::move(path), std::move(stream), content.size());
}

}  // namespace support
