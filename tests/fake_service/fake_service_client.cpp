#include "fake_service/fake_service_client.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake_service/control_json.hpp"

namespace fake {

using nlohmann::json;

namespace {

constexpr auto CALL_TIMEOUT = std::chrono::seconds(30);

json call(int port, const std::string& name, const json& body,
          std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(CALL_TIMEOUT + wait);
  auto res = client.Post(("/_control/" + name).c_str(), body.dump(), "application/json");
  if (!res) throw std::runtime_error("fake control " + name + ": " + httplib::to_string(res.error()));
  if (res->status != 200) throw std::runtime_error("fake control " + name + ": " + res->body);
  return json::parse(res->body);
}

std::chrono::milliseconds until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

json wait(int port, json what, Clock::time_point deadline) {
  auto left = until(deadline);
  what["timeout_ms"] = left.count();
  return call(port, "wait", what, left);
}

template <typename T>
std::optional<T> wait_item(int port, json what, Clock::time_point deadline) {
  json out = wait(port, std::move(what), deadline);
  if (!out.at("found").get<bool>()) return std::nullopt;
  return out.at("item").get<T>();
}

}  // namespace

FakeServiceClient::FakeServiceClient(int port) : port_(port) {}

std::string FakeServiceClient::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeServiceClient::queue_action(const Action& action) { call(port_, "queue_action", action); }

void FakeServiceClient::queue_policy(const Policy& policy) { call(port_, "queue_policy", policy); }

void FakeServiceClient::queue_next(const std::optional<Action>& action, const std::optional<Policy>& policy) {
  json body = json::object();
  if (action) body["action"] = *action;
  if (policy) body["policy"] = *policy;
  call(port_, "queue_next", body);
}

void FakeServiceClient::queue_raw_next(const std::string& body) {
  call(port_, "queue_raw_next", {{"body_base64", base64_encode(body)}});
}

std::size_t FakeServiceClient::pending_nexts() const {
  return call(port_, "pending", json::object()).at("pending").get<std::size_t>();
}

void FakeServiceClient::set_next_hold(std::chrono::milliseconds hold) {
  call(port_, "next_hold", {{"ms", hold.count()}});
}

void FakeServiceClient::set_pairing(const PairingScript& script) { call(port_, "pairing", script); }

void FakeServiceClient::set_tokens(const std::vector<std::string>& tokens) {
  call(port_, "tokens", {{"tokens", tokens}});
}

void FakeServiceClient::add_token(const std::string& token) { call(port_, "add_token", {{"token", token}}); }

void FakeServiceClient::set_file(const std::string& action_id, const std::string& bytes) {
  call(port_, "file", {{"id", action_id}, {"body_base64", base64_encode(bytes)}});
}

void FakeServiceClient::set_file_pattern(const std::string& action_id, std::uint64_t size) {
  call(port_, "file_pattern", {{"id", action_id}, {"size", size}});
}

void FakeServiceClient::misbehave(const std::string& path, const Misbehaviour& how) {
  json body = how;
  body["path"] = path;
  call(port_, "misbehave", body);
}

void FakeServiceClient::behave(const std::string& path) { call(port_, "behave", {{"path", path}}); }

void FakeServiceClient::release_holds() { call(port_, "release_holds", json::object()); }

void FakeServiceClient::set_page_script(const std::string& script) { call(port_, "page_script", {{"script", script}}); }

std::vector<Request> FakeServiceClient::requests() const {
  return call(port_, "requests", json::object()).get<std::vector<Request>>();
}

std::vector<ResultCall> FakeServiceClient::results() const {
  return call(port_, "results", json::object()).get<std::vector<ResultCall>>();
}

std::vector<ProgressCall> FakeServiceClient::progress_calls() const {
  return call(port_, "progress", json::object()).get<std::vector<ProgressCall>>();
}

std::vector<UploadCall> FakeServiceClient::uploads() const {
  return call(port_, "uploads", json::object()).get<std::vector<UploadCall>>();
}

std::vector<UnpairCall> FakeServiceClient::unpairs() const {
  return call(port_, "unpairs", json::object()).get<std::vector<UnpairCall>>();
}

std::vector<StreamCall> FakeServiceClient::streams() const {
  return call(port_, "streams", json::object()).get<std::vector<StreamCall>>();
}

void FakeServiceClient::clear_log() { call(port_, "clear_log", json::object()); }

std::optional<ResultCall> FakeServiceClient::wait_for_result(const std::string& action_id, Clock::time_point deadline) {
  return wait_item<ResultCall>(port_, {{"what", "result"}, {"id", action_id}}, deadline);
}

std::optional<ProgressCall> FakeServiceClient::wait_for_progress(const std::string& action_id,
                                                                 Clock::time_point deadline) {
  return wait_item<ProgressCall>(port_, {{"what", "progress"}, {"id", action_id}}, deadline);
}

std::optional<UploadCall> FakeServiceClient::wait_for_upload(const std::string& action_id, Clock::time_point deadline) {
  return wait_item<UploadCall>(port_, {{"what", "upload"}, {"id", action_id}}, deadline);
}

bool FakeServiceClient::wait_for_requests(const std::string& path, std::size_t count, Clock::time_point deadline) {
  return wait(port_, {{"what", "requests"}, {"path", path}, {"count", count}}, deadline).at("found").get<bool>();
}

bool FakeServiceClient::wait_for_unpairs(std::size_t count, Clock::time_point deadline) {
  return wait(port_, {{"what", "unpairs"}, {"count", count}}, deadline).at("found").get<bool>();
}

bool FakeServiceClient::wait_for_streams(std::size_t count, Clock::time_point deadline) {
  return wait(port_, {{"what", "streams"}, {"count", count}}, deadline).at("found").get<bool>();
}

bool FakeServiceClient::wait_for_queue_empty(Clock::time_point deadline) {
  return wait(port_, {{"what", "queue_empty"}}, deadline).at("found").get<bool>();
}

void FakeServiceClient::shutdown() { call(port_, "shutdown", json::object()); }

}  // namespace fake
