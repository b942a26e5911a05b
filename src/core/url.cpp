#include "core/url.hpp"

#include <glib.h>

#include <array>
#include <vector>

#include "core/url_encode.hpp"
#include "core/url_host.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 5> SPECIAL_PORTS = {
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

bool equals_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && g_ascii_strncasecmp(text.data(), lower.data(), text.size()) == 0;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && g_ascii_isalpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }

// What a browser does to an address before reading it: surrounding blanks and
// control characters go, and tabs and line breaks anywhere.
std::string cleaned(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return desktop::decode_utf8_lossy(out);
}

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment
};

// The browsers' state machine over the bytes of the cleaned text, without a base URL.
// Every delimiter is ASCII, so working on UTF-8 bytes gives what working on
// characters gives.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  std::optional<ParsedUrl> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (at_ = 0;; ++at_) {
      const bool eof = at_ >= size;
      const char c = eof ? '\0' : input_[static_cast<std::size_t>(at_)];
      if (!step(c, eof)) return std::nullopt;
      if (at_ >= size) break;
    }
    if (!opaque_) {
      url_.path.clear();
      for (const std::string& segment : segments_) url_.path += "/" + segment;
    }
    return std::move(url_);
  }

 private:
  bool special() const { return special_; }
  // Special URLs take a backslash for a slash.
  bool is_slash(char c, bool eof) const { return !eof && (c == '/' || (special() && c == '\\')); }
  // Where an authority, a host, a port or a path segment ends.
  bool ends_part(char c, bool eof) const { return eof || is_slash(c, eof) || c == '?' || c == '#'; }
  bool remaining_starts_with(char c) const {
    const auto next = static_cast<std::size_t>(at_ + 1);
    return next < input_.size() && input_[next] == c;
  }
  void back(std::ptrdiff_t count = 1) { at_ -= count; }

  // A slash moves on to `next`; anything else is read again as the start of the path.
  void slash_or_path(char c, bool eof, State next) {
    if (is_slash(c, eof)) {
      state_ = next;
    } else {
      state_ = State::Path;
      back();
    }
  }

  // "?" starts the query and "#" the fragment; false for anything else.
  bool starts_query_or_fragment(char c, bool eof) {
    if (eof || (c != '?' && c != '#')) return false;
    if (c == '?') {
      url_.query = "";
      state_ = State::Query;
    } else {
      url_.fragment = "";
      state_ = State::Fragment;
    }
    return true;
  }

  void shorten_path() {
    if (url_.scheme == "file" && segments_.size() == 1 && is_normalized_drive_letter(segments_[0])) return;
    if (!segments_.empty()) segments_.pop_back();
  }

  bool step(char c, bool eof) {
    switch (state_) {
      case State::SchemeStart:
        if (!eof && g_ascii_isalpha(c)) {
          buffer_ += g_ascii_tolower(c);
          state_ = State::Scheme;
          return true;
        }
        return false;  // without a base, a text without a scheme is no URL

      case State::Scheme:
        if (!eof && (g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.')) {
          buffer_ += g_ascii_tolower(c);
          return true;
        }
        if (eof || c != ':') return false;
        url_.scheme = std::move(buffer_);
        buffer_.clear();
        special_ = is_special(url_.scheme);
        if (url_.scheme == "file") {
          state_ = State::File;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::PathOrAuthority;
          ++at_;
        } else {
          opaque_ = true;
          url_.opaque_path = true;
          state_ = State::OpaquePath;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && !eof && remaining_starts_with('/')) {
          ++at_;
        } else {
          back();
        }
        state_ = State::SpecialAuthorityIgnoreSlashes;
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (!is_slash(c, eof)) {
          state_ = State::Authority;
          back();
        }
        return true;

      case State::PathOrAuthority:
        slash_or_path(c, eof, State::Authority);
        return true;

      case State::Authority:
        if (!eof && c == '@') {
          // Only the last "@" ends the credentials; earlier ones belong to them.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_seen_) {
              password_seen_ = true;
              continue;
            }
            percent_encode_into(password_seen_ ? url_.password : url_.username, std::string_view(&b, 1),
                                EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_part(c, eof)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          back(static_cast<std::ptrdiff_t>(buffer_.size()) + 1);
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_ += c;
        }
        return true;

      case State::Host:
        if (!eof && c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          if (!take_host()) return false;
          state_ = State::Port;
        } else if (ends_part(c, eof)) {
          back();
          if (special() && buffer_.empty()) return false;
          if (!take_host()) return false;
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += c;
        }
        return true;

      case State::Port:
        if (!eof && g_ascii_isdigit(c)) {
          buffer_ += c;
          return true;
        }
        if (!ends_part(c, eof)) return false;
        if (!buffer_.empty()) {
          unsigned long port = 0;
          for (char d : buffer_) {
            port = port * 10 + static_cast<unsigned long>(d - '0');
            if (port > 65535) return false;
          }
          if (default_port(url_.scheme) != static_cast<int>(port)) url_.port = static_cast<std::uint16_t>(port);
          buffer_.clear();
        }
        state_ = State::PathStart;
        back();
        return true;

      case State::File:
        url_.host = "";
        slash_or_path(c, eof, State::FileSlash);
        return true;

      case State::FileSlash:
        slash_or_path(c, eof, State::FileHost);
        return true;

      case State::FileHost:
        if (ends_part(c, eof)) {
          back();
          if (is_drive_letter(buffer_)) {
            // "file://C:/" names a drive, not a host; the letter stays for the path.
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host = "";
            state_ = State::PathStart;
          } else {
            if (!take_host()) return false;
            if (url_.host == "localhost") url_.host = "";
            state_ = State::PathStart;
          }
        } else {
          buffer_ += c;
        }
        return true;

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (!is_slash(c, eof)) back();
        } else if (!starts_query_or_fragment(c, eof) && !eof) {
          state_ = State::Path;
          if (c != '/') back();
        }
        return true;

      case State::Path:
        if (ends_part(c, eof)) {
          const bool slash = is_slash(c, eof);
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) segments_.emplace_back();
          } else if (is_single_dot(buffer_) && !slash) {
            segments_.emplace_back();
          } else if (!is_single_dot(buffer_)) {
            if (url_.scheme == "file" && segments_.empty() && is_drive_letter(buffer_)) buffer_[1] = ':';
            segments_.push_back(buffer_);
          }
          buffer_.clear();
          starts_query_or_fragment(c, eof);
        } else {
          percent_encode_into(buffer_, std::string_view(&c, 1), EncodeSet::Path);
        }
        return true;

      case State::OpaquePath:
        if (!starts_query_or_fragment(c, eof) && !eof) {
          percent_encode_into(url_.path, std::string_view(&c, 1), EncodeSet::C0Control);
        }
        return true;

      case State::Query:
        if (eof || c == '#') {
          percent_encode_into(*url_.query, buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer_.clear();
          starts_query_or_fragment(c, eof);
        } else {
          buffer_ += c;
        }
        return true;

      case State::Fragment:
        if (!eof) percent_encode_into(*url_.fragment, std::string_view(&c, 1), EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  bool take_host() {
    auto host = parse_url_host(buffer_, !special());
    if (!host) return false;
    url_.host = std::move(*host);
    buffer_.clear();
    return true;
  }

  std::string input_;
  std::ptrdiff_t at_ = 0;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool special_ = false;
  bool opaque_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_seen_ = false;
  std::vector<std::string> segments_;
  ParsedUrl url_;
};

}  // namespace

std::optional<int> default_port(std::string_view scheme) {
  for (const auto& [name, port] : SPECIAL_PORTS) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

std::optional<ParsedUrl> parse_url(std::string_view text) { return Parser(cleaned(text)).run(); }

std::string serialize_url(const ParsedUrl& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  } else if (!url.opaque_path && url.path.starts_with("//")) {
    // Without "/." the first empty segment would read back as an authority.
    out += "/.";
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
  return Origin{url.scheme, *url.host, url.port ? int{*url.port} : *port};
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
  std::string plus_as_blank(text);
  for (char& c : plus_as_blank) {
    if (c == '+') c = ' ';
  }
  return desktop::decode_utf8_lossy(percent_decode(plus_as_blank));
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
