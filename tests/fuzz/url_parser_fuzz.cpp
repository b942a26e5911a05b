// Any bytes given to the URL parser: it never crashes, what it writes out is plain
// ASCII without control characters, an http(s) URL always has a host, and reading
// the written-out form again gives the same URL back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url.hpp"

namespace {

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = lumva::parse_url(text);
  if (!url) return 0;
  const std::string href = lumva::serialize_url(*url);
  for (char c : href) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte < 0x7F, "written out as printable ASCII");
  }
  if (url->scheme == "http" || url->scheme == "https") {
    check(url->host && !url->host->empty(), "an http(s) URL has a host");
    check(!url->path.empty() && url->path.front() == '/', "an http(s) path begins with a slash");
  }
  const auto again = lumva::parse_url(href);
  check(again.has_value(), "the written-out form parses");
  check(lumva::serialize_url(*again) == href, "the written-out form reads back unchanged");
  check(lumva::url_origin(*again) == lumva::url_origin(*url), "the origin survives the round trip");
  return 0;
}
