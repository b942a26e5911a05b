#include "linux/utf8.hpp"

#include <cstdint>
#include <optional>

namespace desktop {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or the length of its maximal invalid
// subpart (at least 1) with `valid` false.
std::size_t sequence_length(std::string_view bytes, std::size_t at, bool& valid) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  valid = true;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) {
      valid = false;
      return i;
    }
    const std::uint8_t next = byte(at + i);
    const bool in_range = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!in_range) {
      valid = false;
      return i;
    }
  }
  return length;
}

std::optional<char32_t> decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  bool valid = false;
  length = sequence_length(text, at, valid);
  if (!valid) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[at + i])); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    bool valid = false;
    at += sequence_length(bytes, at, valid);
    if (!valid) return false;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t run = 0;  // start of the well-formed text not yet copied
  for (std::size_t at = 0; at < bytes.size();) {
    bool valid = false;
    const std::size_t length = sequence_length(bytes, at, valid);
    if (!valid) {
      out.append(bytes.substr(run, at - run));
      out.append(REPLACEMENT);
      run = at + length;
    }
    at += length;
  }
  out.append(bytes.substr(run));
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::optional<std::size_t> first;
  std::size_t last_end = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    auto c = decode_at(text, at, length);
    if (!c || !is_white_space(*c)) {
      if (!first) first = at;
      last_end = at + length;
    }
    at += length;
  }
  if (!first) return {};
  return text.substr(*first, last_end - *first);
}

}  // namespace desktop
