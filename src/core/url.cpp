#include "core/url.hpp"

#include <glib.h>

#include <array>

#include "glib/gref.hpp"

namespace lumva {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 5> SPECIAL_PORTS = {{
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The scheme as written before the first ":", or none when the text has no valid one.
std::optional<std::string> leading_scheme(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !g_ascii_isalpha(text.front())) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return ascii_lower(text.substr(0, colon));
}

// What a browser does to an address before parsing it: surrounding blanks and control
// characters go, tabs and line breaks anywhere go, and in the address part of an
// http(s)-like URL a backslash counts as a slash. Without the last step GUri would read
// "https://evil.example\@lumva.app/" as a URL of lumva.app.
std::string browser_cleaned(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  auto scheme = leading_scheme(out);
  if (scheme && is_special(*scheme)) {
    auto end = out.find_first_of("?#");
    if (end == std::string::npos) end = out.size();
    for (std::size_t i = 0; i < end; ++i) {
      if (out[i] == '\\') out[i] = '/';
    }
  }
  return out;
}

// What a browser refuses in a domain name once escapes are decoded; GUri lets it pass.
bool has_forbidden_domain_char(std::string_view host) {
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How many bytes at `i` belong to one UTF-8 sequence, and whether it is complete. An
// incomplete or broken sequence reports its maximal valid beginning (at least 1 byte),
// which a decoder with replacement turns into one U+FFFD.
std::pair<std::size_t, bool> utf8_sequence_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {1, true};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  return {k, k == len};
}

std::string utf8_with_replacement(std::string_view s) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto [len, complete] = utf8_sequence_at(s, i);
    if (complete) {
      out.append(s.substr(i, len));
    } else {
      out.append(REPLACEMENT);
    }
    i += len;
  }
  return out;
}

}  // namespace

std::optional<int> default_port(std::string_view scheme) {
  for (const auto& [name, port] : SPECIAL_PORTS) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string cleaned = browser_cleaned(text);
  glib::GErrorOut error;
  // Every part keeps its escapes: "%26" in a query value must not become a separator.
  GUri* raw = g_uri_parse(cleaned.c_str(), G_URI_FLAGS_ENCODED, error.out());
  if (!raw) return std::nullopt;
  glib::GUnique<GUri> uri(raw);

  ParsedUrl url;
  url.scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  if (const char* host = g_uri_get_host(uri.get())) {
    glib::GUnique<char> ascii(g_hostname_to_ascii(host));
    if (!ascii) return std::nullopt;
    url.host = ascii_lower(ascii.get());
    // An IPv6 address (GUri drops its brackets) is the one host with colons in it.
    const bool ipv6 = url.host->find(':') != std::string::npos && g_hostname_is_ip_address(url.host->c_str());
    if (!ipv6 && has_forbidden_domain_char(*url.host)) return std::nullopt;
  }
  url.port = g_uri_get_port(uri.get());
  url.path = g_uri_get_path(uri.get());
  if (url.path.empty() && url.host && is_special(url.scheme)) url.path = "/";
  if (const char* query = g_uri_get_query(uri.get())) url.query = query;
  if (const char* userinfo = g_uri_get_userinfo(uri.get())) url.userinfo = userinfo;
  if (const char* fragment = g_uri_get_fragment(uri.get())) url.fragment = fragment;
  return url;
}

std::string serialize_url(const ParsedUrl& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (url.userinfo) out += *url.userinfo + "@";
    // GUri hands an IPv6 address back without its brackets.
    out += url.host->find(':') == std::string::npos ? *url.host : "[" + *url.host + "]";
    if (url.port >= 0 && default_port(url.scheme) != url.port) out += ":" + std::to_string(url.port);
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

std::optional<Origin> url_origin(const ParsedUrl& url) {
  if (url.scheme == "blob") {
    // A blob URL belongs to the page that made it, named in its path.
    auto inner = parse_url(url.path);
    if (!inner || (inner->scheme != "http" && inner->scheme != "https")) return std::nullopt;
    return url_origin(*inner);
  }
  auto port = default_port(url.scheme);
  if (!port || !url.host || url.host->empty()) return std::nullopt;
  return Origin{url.scheme, *url.host, url.port >= 0 ? url.port : *port};
}

std::optional<Origin> url_origin(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return url_origin(*url);
}

bool same_origin(std::string_view a, std::string_view b) {
  auto first = url_origin(a);
  auto second = url_origin(b);
  return first && second && *first == *second;
}

std::string form_urlencoded_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return utf8_with_replacement(bytes);
}

std::vector<std::pair<std::string, std::string>> form_urlencoded_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::string_view key = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(form_urlencoded_decode(key), form_urlencoded_decode(value));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

}  // namespace lumva
