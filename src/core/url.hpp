#pragma once

// URLs as browsers read them: an absolute URL parsed by the rules browsers share (no
// base URL), written out again in its one normalised form, the origin of a URL, and
// form-urlencoded queries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumva {

struct ParsedUrl {
  std::string scheme;                   // lower-case
  std::string username;                 // percent-encoded
  std::string password;                 // percent-encoded
  std::optional<std::string> host;      // serialised: ASCII domain, "1.2.3.4", "[::1]"; none without an authority
  std::optional<std::uint16_t> port;    // none when absent or the scheme's default
  std::string path;                     // as written out, percent-encoded; "/" for an empty http(s) path
  bool opaque_path = false;             // a path that is no list of segments, as in "mailto:x"
  std::optional<std::string> query;     // without the "?"; none without a "?"
  std::optional<std::string> fragment;  // without the "#"
};

// None when the text is no absolute URL. Invalid UTF-8 reads as U+FFFD.
std::optional<ParsedUrl> parse_url(std::string_view text);

// The URL written out again: what a browser's address bar and `href` show.
std::string serialize_url(const ParsedUrl& url);

// A tuple origin; URLs without one ("about:blank", "data:", custom schemes) have an
// opaque origin, given here as none, which equals no other origin.
struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};

// 443 for https, 80 for http (and the other special schemes' ports); none otherwise.
std::optional<int> default_port(std::string_view scheme);

std::optional<Origin> url_origin(const ParsedUrl& url);
std::optional<Origin> url_origin(std::string_view text);

// True only when both have a tuple origin and the two are equal.
bool same_origin(std::string_view a, std::string_view b);

// "+" becomes a blank, percent escapes become bytes, and bytes that are not valid
// UTF-8 are replaced.
std::string form_urlencoded_decode(std::string_view text);

// The query split at "&" (empty pieces skipped) and each piece at its first "=";
// key and value decoded.
std::vector<std::pair<std::string, std::string>> form_urlencoded_pairs(std::string_view query);

}  // namespace lumva
