#include "fake_service/fake_control.hpp"

#include <algorithm>
#include <cctype>

namespace fake {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> Request::query_value(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

std::string Request::bearer() const {
  constexpr std::string_view PREFIX = "Bearer ";
  auto value = header("Authorization");
  if (!value || !value->starts_with(PREFIX)) return {};
  return value->substr(PREFIX.size());
}

Misbehaviour Misbehaviour::with_status(int status, std::string body) {
  Misbehaviour m;
  m.status = status;
  m.body = std::move(body);
  return m;
}

Misbehaviour Misbehaviour::garbage(std::string body) {
  Misbehaviour m;
  m.status = 200;
  m.body = std::move(body);
  return m;
}

Misbehaviour Misbehaviour::slow(std::chrono::milliseconds delay) {
  Misbehaviour m;
  m.delay = delay;
  return m;
}

Misbehaviour Misbehaviour::held() {
  Misbehaviour m;
  m.hold = true;
  return m;
}

Misbehaviour Misbehaviour::cut() {
  Misbehaviour m;
  m.cut_short = true;
  return m;
}

Misbehaviour Misbehaviour::streamed(std::uint64_t bytes) {
  Misbehaviour m;
  m.stream_bytes = bytes;
  m.times = 1;
  return m;
}

std::vector<Request> FakeControl::requests_to(std::string_view path) const {
  std::vector<Request> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

}  // namespace fake
