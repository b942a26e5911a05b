#include "fake_service/control_json.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace fake {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Steady clock values are CLOCK_MONOTONIC on Linux, shared by all processes of
// the machine, so they can cross the control API unchanged.
std::int64_t to_ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Clock::time_point from_ns(std::int64_t ns) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

template <typename T>
void opt_to_json(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  j[key] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

template <typename T>
void opt_from_json(const nlohmann::json& j, const char* key, std::optional<T>& v) {
  if (j.contains(key) && !j.at(key).is_null())
    v = j.at(key).get<T>();
  else
    v.reset();
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += ALPHABET[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  std::array<int, 256> value{};
  value.fill(-1);
  for (std::size_t k = 0; k < ALPHABET.size(); ++k)
    value[static_cast<unsigned char>(ALPHABET[k])] = static_cast<int>(k);
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value[static_cast<unsigned char>(c)];
    if (v < 0) continue;  // padding and line breaks
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

void to_json(nlohmann::json& j, const Request& r) {
  j = {{"method", r.method},
       {"path", r.path},
       {"target", r.target},
       {"query", r.query},
       {"headers", r.headers},
       {"body_base64", base64_encode(r.body)},
       {"received_ns", to_ns(r.received)}};
}

void from_json(const nlohmann::json& j, Request& r) {
  r.method = j.at("method").get<std::string>();
  r.path = j.at("path").get<std::string>();
  r.target = j.at("target").get<std::string>();
  r.query = j.at("query").get<std::vector<std::pair<std::string, std::string>>>();
  r.headers = j.at("headers").get<std::vector<std::pair<std::string, std::string>>>();
  r.body = base64_decode(j.at("body_base64").get<std::string>());
  r.received = from_ns(j.at("received_ns").get<std::int64_t>());
}

void to_json(nlohmann::json& j, const Action& a) {
  j = {{"id", a.id}, {"action", a.action}, {"args", nlohmann::json::parse(a.args)}, {"ask", a.ask}};
}

void from_json(const nlohmann::json& j, Action& a) {
  a.id = j.at("id").get<std::string>();
  a.action = j.at("action").get<std::string>();
  a.args = j.contains("args") ? j.at("args").dump() : "null";
  a.ask = j.value("ask", false);
}

void to_json(nlohmann::json& j, const Policy& p) { j = {{"modes", p.modes}, {"rev", p.rev}}; }

void from_json(const nlohmann::json& j, Policy& p) {
  p.modes = j.at("modes").get<std::map<std::string, std::string>>();
  p.rev = j.at("rev").get<std::uint64_t>();
}

void to_json(nlohmann::json& j, const PollAnswer& p) {
  j = {{"status", p.status}};
  opt_to_json(j, "device_id", p.device_id);
  opt_to_json(j, "device_token", p.device_token);
}

void from_json(const nlohmann::json& j, PollAnswer& p) {
  p.status = j.at("status").get<std::string>();
  opt_from_json(j, "device_id", p.device_id);
  opt_from_json(j, "device_token", p.device_token);
}

void to_json(nlohmann::json& j, const PairingScript& s) {
  j = {{"code", s.code}, {"poll_token", s.poll_token}, {"expires_in", s.expires_in}, {"polls", s.polls}};
  opt_to_json(j, "on_connect", s.on_connect);
}

void from_json(const nlohmann::json& j, PairingScript& s) {
  PairingScript d;
  s.code = j.value("code", d.code);
  s.poll_token = j.value("poll_token", d.poll_token);
  s.expires_in = j.value("expires_in", d.expires_in);
  s.polls = j.contains("polls") ? j.at("polls").get<std::vector<PollAnswer>>() : d.polls;
  opt_from_json(j, "on_connect", s.on_connect);
}

void to_json(nlohmann::json& j, const ResultCall& r) {
  j = {{"id", r.id},
       {"status", r.status},
       {"detail", r.detail},
       {"data", r.data},
       {"unasked", r.unasked},
       {"token", r.token},
       {"body_base64", base64_encode(r.body)},
       {"received_ns", to_ns(r.received)}};
}

void from_json(const nlohmann::json& j, ResultCall& r) {
  r.id = j.at("id").get<std::string>();
  r.status = j.at("status").get<std::string>();
  r.detail = j.at("detail").get<std::string>();
  r.data = j.at("data").get<std::string>();
  r.unasked = j.at("unasked").get<bool>();
  r.token = j.at("token").get<std::string>();
  r.body = base64_decode(j.at("body_base64").get<std::string>());
  r.received = from_ns(j.at("received_ns").get<std::int64_t>());
}

void to_json(nlohmann::json& j, const ProgressCall& p) {
  j = {{"id", p.id}, {"token", p.token}, {"received_ns", to_ns(p.received)}};
}

void from_json(const nlohmann::json& j, ProgressCall& p) {
  p.id = j.at("id").get<std::string>();
  p.token = j.at("token").get<std::string>();
  p.received = from_ns(j.at("received_ns").get<std::int64_t>());
}

void to_json(nlohmann::json& j, const UploadCall& u) {
  j = {{"id", u.id}, {"file_name", u.file_name}, {"token", u.token}, {"request", u.request}};
}

void from_json(const nlohmann::json& j, UploadCall& u) {
  u.id = j.at("id").get<std::string>();
  u.file_name = j.at("file_name").get<std::string>();
  u.token = j.at("token").get<std::string>();
  u.request = j.at("request").get<Request>();
}

void to_json(nlohmann::json& j, const UnpairCall& u) { j = {{"token", u.token}, {"received_ns", to_ns(u.received)}}; }

void from_json(const nlohmann::json& j, UnpairCall& u) {
  u.token = j.at("token").get<std::string>();
  u.received = from_ns(j.at("received_ns").get<std::int64_t>());
}

void to_json(nlohmann::json& j, const StreamCall& s) { j = {{"path", s.path}, {"sent", s.sent}, {"whole", s.whole}}; }

void from_json(const nlohmann::json& j, StreamCall& s) {
  s.path = j.at("path").get<std::string>();
  s.sent = j.at("sent").get<std::uint64_t>();
  s.whole = j.at("whole").get<bool>();
}

void to_json(nlohmann::json& j, const Misbehaviour& m) {
  j = {{"content_type", m.content_type},
       {"delay_ms", m.delay.count()},
       {"hold", m.hold},
       {"cut_short", m.cut_short},
       {"times", m.times},
       {"stream_bytes", m.stream_bytes}};
  opt_to_json(j, "status", m.status);
  if (m.body)
    j["body_base64"] = base64_encode(*m.body);
  else
    j["body_base64"] = nullptr;
}

void from_json(const nlohmann::json& j, Misbehaviour& m) {
  Misbehaviour d;
  opt_from_json(j, "status", m.status);
  m.body.reset();
  if (j.contains("body") && !j.at("body").is_null()) m.body = j.at("body").get<std::string>();
  if (j.contains("body_base64") && !j.at("body_base64").is_null())
    m.body = base64_decode(j.at("body_base64").get<std::string>());
  m.content_type = j.value("content_type", d.content_type);
  m.delay = std::chrono::milliseconds(j.value("delay_ms", std::int64_t{0}));
  m.hold = j.value("hold", false);
  m.cut_short = j.value("cut_short", false);
  m.times = j.value("times", -1);
  m.stream_bytes = j.value("stream_bytes", std::uint64_t{0});
}

}  // namespace fake
