#pragma once

// The small part of URL handling the program's own decisions rest on: parsing through
// GLib's GUri, the origin of a URL, and form-urlencoded queries.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumva {

struct ParsedUrl {
  std::string scheme;               // lower-case
  std::optional<std::string> host;  // lower-case ASCII (IDNA applied); none without an authority
  int port = -1;                    // as written; -1 when none is written
  std::string path;                 // percent escapes kept; "/" for an empty http(s) path
  std::optional<std::string> query; // without the "?", escapes kept; none without a "?"
  std::optional<std::string> userinfo;  // escapes kept; none without an "@"
  std::optional<std::string> fragment;  // without the "#", escapes kept
};

// None when the text is no absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view text);

// The URL written out again in its normalised form: lower-case scheme and host, the
// host in ASCII, no default port, "/" for an empty http(s) path.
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
