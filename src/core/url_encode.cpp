#include "core/url_encode.hpp"

#include <glib.h>

namespace lumva {
namespace {

bool in_set(unsigned char byte, EncodeSet set) {
  if (byte < 0x20 || byte > 0x7E) return true;
  const char c = static_cast<char>(byte);
  auto among = [c](std::string_view chars) { return chars.find(c) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return among(" \"<>`");
    case EncodeSet::Query:
      return among(" \"#<>");
    case EncodeSet::SpecialQuery:
      return among(" \"#<>'");
    case EncodeSet::Path:
      return among(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return among(" \"#<>?`{}/:;=@[\\]^|");
  }
  return true;
}

}  // namespace

void percent_encode_into(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_set(byte, set)) {
      out += c;
      continue;
    }
    out += '%';
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_xdigit_value(text[i + 1]) >= 0 &&
        g_ascii_xdigit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace lumva
