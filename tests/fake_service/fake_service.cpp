#include "fake_service/fake_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake_service/control_json.hpp"
#include "fake_service/pages.hpp"

namespace fake {

using nlohmann::json;

namespace {

constexpr std::string_view CONTROL_PREFIX = "/_control/";
constexpr const char* JSON_TYPE = "application/json";
// A streamed answer: a Next whose one unknown key holds a long text.
constexpr std::string_view STREAM_HEAD = R"({"pad":")";
constexpr std::string_view STREAM_TAIL = R"("})";
constexpr std::size_t STREAM_CHUNK = 64 * 1024;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Plain percent-decoding: "+" stays "+", a broken escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string text_field(const json& j, const char* key) {
  if (j.is_object() && j.contains(key) && j.at(key).is_string()) return j.at(key).get<std::string>();
  return {};
}

json parse_or_discarded(const std::string& body) { return json::parse(body, nullptr, false); }

template <typename List>
auto find_by_id(const List& list, const std::string& id) -> std::optional<typename List::value_type> {
  for (const auto& entry : list)
    if (entry.id == id) return entry;
  return std::nullopt;
}

// The body of one "/api/desktop/next" answer.
std::string next_body(const std::optional<Action>& action, const std::optional<Policy>& policy) {
  json next = json::object();
  if (action) next["action"] = *action;
  if (policy) next["policy"] = *policy;
  return next.dump();
}

Request record_of(const httplib::Request& req, std::string body) {
  Request r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  for (const auto& [k, v] : req.params) r.query.emplace_back(k, v);
  for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
  r.body = std::move(body);
  r.received = Clock::now();
  return r;
}

// `size` bytes of pattern_byte, made piece by piece as the client reads them.
void send_pattern(httplib::Response& res, std::uint64_t size) {
  res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                           [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             char piece[65536];
                             const std::size_t count = std::min(length, sizeof piece);
                             for (std::size_t i = 0; i < count; ++i) piece[i] = pattern_byte(offset + i);
                             return sink.write(piece, count);
                           });
}

void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), JSON_TYPE);
}

// Sends the status line, the headers with the full Content-Length, half the
// body, and then closes the connection.
void cut_body_short(httplib::Response& res) {
  if (res.content_provider_) {
    const std::size_t sent = res.content_length_ / 2;
    res.content_provider_ = [whole = std::move(res.content_provider_), sent](std::size_t offset, std::size_t length,
                                                                             httplib::DataSink& sink) {
      if (offset >= sent) return false;
      return whole(offset, std::min(length, sent - offset), sink);
    };
    return;
  }
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  res.headers.erase("Content-Type");
  std::size_t declared = std::max<std::size_t>(body->size(), 64);
  std::size_t sent = body->size() / 2;
  res.set_content_provider(declared, type, [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
    if (offset < sent) sink.write(body->data() + offset, sent - offset);
    return false;
  });
}

}  // namespace

struct FakeService::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool shutdown_requested = false;
  std::uint64_t hold_generation = 0;

  std::deque<std::string> nexts;
  std::chrono::milliseconds next_hold{20000};
  PairingScript pairing;
  std::size_t poll_index = 0;
  bool connect_confirmed = false;
  std::set<std::string> tokens;
  std::map<std::string, std::string> files;
  std::map<std::string, std::uint64_t> pattern_files;
  std::map<std::string, Misbehaviour> misbehaviours;
  std::string page_script;

  std::vector<Request> log;
  std::vector<ResultCall> results;
  std::vector<ProgressCall> progress;
  std::vector<UploadCall> uploads;
  std::vector<UnpairCall> unpairs;
  std::vector<StreamCall> streams;

  // Every change of the state wakes all waiters; each re-checks its own condition.
  void changed() { cv.notify_all(); }

  template <typename Pred>
  bool wait_until(Clock::time_point deadline, Pred pred) {
    std::unique_lock lock(mu);
    cv.wait_until(lock, deadline, [&] { return stopping || pred(); });
    return pred();
  }

  // Called with mu held.
  std::size_t count_requests_to(const std::string& path) const {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const Request& r) { return r.path == path; }));
  }

  // Called with mu held.
  void clear_records() {
    log.clear();
    results.clear();
    progress.clear();
    uploads.clear();
    unpairs.clear();
    streams.clear();
  }

  bool authorized(const Request& r) const {
    std::string token = r.bearer();
    std::lock_guard lock(mu);
    return !token.empty() && tokens.contains(token);
  }

  // Called with mu held.
  std::optional<Misbehaviour> take_misbehaviour(const std::string& path) {
    auto it = misbehaviours.find(path);
    if (it == misbehaviours.end()) return std::nullopt;
    Misbehaviour m = it->second;
    if (m.times == 0) {
      misbehaviours.erase(it);
      return std::nullopt;
    }
    if (it->second.times > 0 && --it->second.times == 0) misbehaviours.erase(it);
    return m;
  }

  // generation: the hold generation when the request arrived, so a release
  // that comes before this thread gets here still counts.
  void wait_out(const Misbehaviour& m, std::uint64_t generation) {
    std::unique_lock lock(mu);
    if (m.delay.count() > 0) cv.wait_for(lock, m.delay, [&] { return stopping; });
    if (m.hold) cv.wait(lock, [&] { return stopping || hold_generation != generation; });
  }

  void handle(const httplib::Request& req, std::string body, httplib::Response& res) {
    if (std::string_view(req.path).starts_with(CONTROL_PREFIX)) {
      control(req.path, body, res);
      return;
    }
    Request rec = record_of(req, std::move(body));
    std::optional<Misbehaviour> mis;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mu);
      log.push_back(rec);
      mis = take_misbehaviour(rec.path);
      generation = hold_generation;
      changed();
    }
    if (mis) wait_out(*mis, generation);
    if (mis && mis->stream_bytes > 0) {
      stream_answer(rec.path, mis->stream_bytes, res);
    } else if (mis && (mis->status || mis->body)) {
      res.status = mis->status.value_or(200);
      res.set_content(mis->body.value_or(""), mis->content_type);
    } else {
      route(rec, res);
    }
    if (mis && mis->cut_short) cut_body_short(res);
  }

  // A 200 Next of `bytes` bytes, made up as it goes out: only one chunk is ever held.
  void stream_answer(const std::string& path, std::uint64_t bytes, httplib::Response& res) {
    struct Progress {
      std::uint64_t total, sent = 0;
      Clock::time_point until;
    };
    auto state = std::make_shared<Progress>(Progress{
        std::clamp<std::uint64_t>(bytes, STREAM_HEAD.size() + STREAM_TAIL.size(), Misbehaviour::MAX_STREAM_BYTES), 0,
        Clock::now() + Misbehaviour::MAX_STREAM_TIME});
    res.status = 200;
    res.set_chunked_content_provider(
        JSON_TYPE,
        [this, state](std::size_t, httplib::DataSink& sink) {
          if (state->sent == state->total) {
            sink.done();
            return true;
          }
          if (Clock::now() >= state->until || is_stopping()) return false;
          std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(STREAM_CHUNK, state->total - state->sent)),
                            'x');
          for (std::size_t i = 0; i < chunk.size(); ++i) {
            std::uint64_t at = state->sent + i;
            if (at < STREAM_HEAD.size())
              chunk[i] = STREAM_HEAD[at];
            else if (at >= state->total - STREAM_TAIL.size())
              chunk[i] = STREAM_TAIL[at - (state->total - STREAM_TAIL.size())];
          }
          if (!sink.write(chunk.data(), chunk.size())) return false;
          state->sent += chunk.size();
          return true;
        },
        [this, state, path](bool) {
          std::lock_guard lock(mu);
          streams.push_back({path, state->sent, state->sent == state->total});
          changed();
        });
  }

  bool is_stopping() const {
    std::lock_guard lock(mu);
    return stopping;
  }

  void route(const Request& rec, httplib::Response& res) {
    const std::string& p = rec.path;
    if (rec.method == "GET" && p == "/launch") return launch(res);
    if (rec.method == "GET" && p == "/pc/connect") return connect(rec, res);
    if (rec.method == "POST") {
      if (p == "/api/desktop/pair/start") return pair_start(res);
      if (p == "/api/desktop/pair/poll") return pair_poll(rec, res);
      if (p == "/api/desktop/unpair") return unpair(rec, res);
      if (p == "/_page/marker") {
        res.status = 204;
        return;
      }
      static const std::set<std::string> AUTHORIZED = {"/api/desktop/next", "/api/desktop/result",
                                                       "/api/desktop/progress", "/api/desktop/upload",
                                                       "/api/desktop/file"};
      if (AUTHORIZED.contains(p)) {
        if (!authorized(rec)) return answer_json(res, 401, {{"error", "unauthorized"}});
        if (p == "/api/desktop/next") return next(res);
        if (p == "/api/desktop/result") return result(rec, res);
        if (p == "/api/desktop/progress") return progress_call(rec, res);
        if (p == "/api/desktop/upload") return upload(rec, res);
        return file(rec, res);
      }
    }
    answer_json(res, 404, {{"error", "not_found"}});
  }

  void launch(httplib::Response& res) {
    std::lock_guard lock(mu);
    res.set_content(launch_page(page_script), "text/html; charset=utf-8");
  }

  void connect(const Request& rec, httplib::Response& res) {
    auto pair = rec.header("X-Lumva-Pair");
    std::lock_guard lock(mu);
    if (pair && *pair == pairing.poll_token) {
      connect_confirmed = true;
      changed();
    }
    res.set_content(connect_page(rec.query_value("code").value_or(""), pair.has_value(), page_script),
                    "text/html; charset=utf-8");
  }

  void pair_start(httplib::Response& res) {
    std::lock_guard lock(mu);
    poll_index = 0;
    connect_confirmed = false;
    answer_json(res, 200,
                {{"code", pairing.code}, {"expires_in", pairing.expires_in}, {"poll_token", pairing.poll_token}});
  }

  void pair_poll(const Request& rec, httplib::Response& res) {
    json body = parse_or_discarded(rec.body);
    std::lock_guard lock(mu);
    if (!body.is_object() || !body.contains("poll_token") || !body.at("poll_token").is_string() ||
        body.at("poll_token").get<std::string>() != pairing.poll_token)
      return answer_json(res, 400, {{"status", "invalid"}});
    PollAnswer answer{"pending", std::nullopt, std::nullopt};
    if (connect_confirmed && pairing.on_connect)
      answer = *pairing.on_connect;
    else if (!pairing.polls.empty())
      answer = pairing.polls[std::min(poll_index, pairing.polls.size() - 1)];
    ++poll_index;
    if (answer.status == "paired" && answer.device_token) tokens.insert(*answer.device_token);
    json out = {{"status", answer.status}};
    if (answer.device_id) out["device_id"] = *answer.device_id;
    if (answer.device_token) out["device_token"] = *answer.device_token;
    changed();
    answer_json(res, 200, out);
  }

  void unpair(const Request& rec, httplib::Response& res) {
    std::string token = rec.bearer();
    std::lock_guard lock(mu);
    unpairs.push_back({token, rec.received});
    bool known = !token.empty() && tokens.erase(token) > 0;
    changed();
    if (known)
      answer_json(res, 200, {{"ok", true}});
    else
      answer_json(res, 401, {{"error", "unauthorized"}});
  }

  // The long poll: held until an answer is queued, the hold time passes or the
  // fake stops; then an empty Next.
  void next(httplib::Response& res) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, next_hold, [&] { return stopping || !nexts.empty(); });
    if (nexts.empty()) return answer_json(res, 200, json::object());
    std::string body = std::move(nexts.front());
    nexts.pop_front();
    changed();
    res.set_content(body, JSON_TYPE);
  }

  void result(const Request& rec, httplib::Response& res) {
    json body = parse_or_discarded(rec.body);
    ResultCall call;
    call.id = text_field(body, "id");
    call.status = text_field(body, "status");
    call.detail = text_field(body, "detail");
    if (body.is_object() && body.contains("data")) call.data = body.at("data").dump();
    call.unasked = body.is_object() && body.value("unasked", json()).is_boolean() && body.at("unasked").get<bool>();
    call.token = rec.bearer();
    call.body = rec.body;
    call.received = rec.received;
    std::lock_guard lock(mu);
    results.push_back(std::move(call));
    changed();
    answer_json(res, 200, {{"ok", true}});
  }

  void progress_call(const Request& rec, httplib::Response& res) {
    std::lock_guard lock(mu);
    progress.push_back({text_field(parse_or_discarded(rec.body), "id"), rec.bearer(), rec.received});
    changed();
    answer_json(res, 200, {{"ok", true}});
  }

  void upload(const Request& rec, httplib::Response& res) {
    auto name = rec.header("X-File-Name");
    if (!name) return answer_json(res, 400, {{"error", "missing_name"}, {"ok", false}});
    UploadCall call{rec.query_value("id").value_or(""), percent_decode(*name), rec.bearer(), rec};
    std::string stored = call.file_name;
    std::lock_guard lock(mu);
    uploads.push_back(std::move(call));
    changed();
    answer_json(res, 200, {{"name", stored}, {"ok", true}});
  }

  void file(const Request& rec, httplib::Response& res) {
    std::string id = text_field(parse_or_discarded(rec.body), "id");
    std::lock_guard lock(mu);
    if (auto pattern = pattern_files.find(id); pattern != pattern_files.end())
      return send_pattern(res, pattern->second);
    auto it = files.find(id);
    if (it == files.end()) return answer_json(res, 404, {{"error", "not_found"}});
    res.set_content(it->second, "application/octet-stream");
  }

  void control(const std::string& path, const std::string& request_body, httplib::Response& res);
  json wait_control(const json& body);
};

void FakeService::Impl::control(const std::string& path, const std::string& request_body, httplib::Response& res) {
  std::string name = path.substr(CONTROL_PREFIX.size());
  json body = request_body.empty() ? json::object() : parse_or_discarded(request_body);
  if (body.is_discarded()) return answer_json(res, 400, {{"error", "bad json"}});
  try {
    json out = json::object();
    std::unique_lock lock(mu);
    if (name == "queue_action") {
      nexts.push_back(next_body(body.get<Action>(), std::nullopt));
    } else if (name == "queue_policy") {
      nexts.push_back(next_body(std::nullopt, body.get<Policy>()));
    } else if (name == "queue_next") {
      std::optional<Action> action;
      std::optional<Policy> policy;
      if (body.contains("action") && !body.at("action").is_null()) action = body.at("action").get<Action>();
      if (body.contains("policy") && !body.at("policy").is_null()) policy = body.at("policy").get<Policy>();
      nexts.push_back(next_body(action, policy));
    } else if (name == "queue_raw_next") {
      nexts.push_back(base64_decode(body.at("body_base64").get<std::string>()));
    } else if (name == "pending") {
      out["pending"] = nexts.size();
    } else if (name == "next_hold") {
      next_hold = std::chrono::milliseconds(body.at("ms").get<std::int64_t>());
    } else if (name == "pairing") {
      pairing = body.get<PairingScript>();
    } else if (name == "tokens") {
      auto list = body.at("tokens").get<std::vector<std::string>>();
      tokens = std::set<std::string>(list.begin(), list.end());
    } else if (name == "add_token") {
      tokens.insert(body.at("token").get<std::string>());
    } else if (name == "file") {
      pattern_files.erase(body.at("id").get<std::string>());
      files[body.at("id").get<std::string>()] = base64_decode(body.at("body_base64").get<std::string>());
    } else if (name == "file_pattern") {
      files.erase(body.at("id").get<std::string>());
      pattern_files[body.at("id").get<std::string>()] = body.at("size").get<std::uint64_t>();
    } else if (name == "misbehave") {
      misbehaviours[body.at("path").get<std::string>()] = body.get<Misbehaviour>();
    } else if (name == "behave") {
      misbehaviours.erase(body.at("path").get<std::string>());
    } else if (name == "release_holds") {
      ++hold_generation;
    } else if (name == "page_script") {
      page_script = body.at("script").get<std::string>();
    } else if (name == "requests") {
      out = log;
    } else if (name == "results") {
      out = results;
    } else if (name == "progress") {
      out = progress;
    } else if (name == "uploads") {
      out = uploads;
    } else if (name == "unpairs") {
      out = unpairs;
    } else if (name == "streams") {
      out = streams;
    } else if (name == "clear_log") {
      clear_records();
    } else if (name == "shutdown") {
      shutdown_requested = true;
    } else if (name == "wait") {
      lock.unlock();
      out = wait_control(body);
      lock.lock();
    } else {
      return answer_json(res, 404, {{"error", "unknown control " + name}});
    }
    changed();
    answer_json(res, 200, out);
  } catch (const std::exception& e) {
    answer_json(res, 400, {{"error", e.what()}});
  }
}

// Waits on the fake's side, so a client in another process never has to poll.
json FakeService::Impl::wait_control(const json& body) {
  std::string what = body.at("what").get<std::string>();
  std::string id = body.value("id", std::string());
  std::string path = body.value("path", std::string());
  std::size_t count = body.value("count", std::size_t{1});
  auto deadline = Clock::now() + std::chrono::milliseconds(body.value("timeout_ms", std::int64_t{5000}));
  json item;
  auto find_in = [&](const auto& list) {
    auto entry = find_by_id(list, id);
    if (entry) item = *entry;
    return entry.has_value();
  };
  bool found = false;
  if (what == "result") {
    found = wait_until(deadline, [&] { return find_in(results); });
  } else if (what == "progress") {
    found = wait_until(deadline, [&] { return find_in(progress); });
  } else if (what == "upload") {
    found = wait_until(deadline, [&] { return find_in(uploads); });
  } else if (what == "requests") {
    found = wait_until(deadline, [&] { return count_requests_to(path) >= count; });
  } else if (what == "unpairs") {
    found = wait_until(deadline, [&] { return unpairs.size() >= count; });
  } else if (what == "streams") {
    found = wait_until(deadline, [&] { return streams.size() >= count; });
  } else if (what == "queue_empty") {
    found = wait_until(deadline, [&] { return nexts.empty(); });
  } else {
    throw std::invalid_argument("unknown wait " + what);
  }
  json out = {{"found", found}};
  if (found && !item.is_null()) out["item"] = item;
  return out;
}

FakeService::FakeService(int port, TcpDelay delay) : impl_(std::make_unique<Impl>()) {
  auto& server = impl_->server;
  // Long polls, held requests and idle keep-alive connections of WebKit each
  // occupy a worker, so the default pool of eight is too small.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_keep_alive_max_count(1000);
  // Headers and body go out in two writes; with Nagle the second one waits for the
  // client's delayed ACK (about 40 ms) on every reused connection.
  server.set_tcp_nodelay(delay == TcpDelay::NoDelay);
  auto handle = [impl = impl_.get()](const httplib::Request& req, std::string body, httplib::Response& res) {
    try {
      impl->handle(req, std::move(body), res);
    } catch (const std::exception& e) {
      answer_json(res, 500, {{"error", e.what()}});
    }
  };
  auto without_body = [handle](const httplib::Request& req, httplib::Response& res) { handle(req, {}, res); };
  // httplib alone reads a POST without Content-Length until the peer closes;
  // HTTP says such a request has no body, so the body is read here instead.
  auto with_body = [handle](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    bool has_body = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (req.is_multipart_form_data()) return answer_json(res, 415, {{"error", "multipart"}});
    if (has_body && !reader([&body](const char* data, std::size_t n) {
          body.append(data, n);
          return true;
        }))
      return answer_json(res, 400, {{"error", "body"}});
    handle(req, std::move(body), res);
  };
  server.Get(".*", without_body);
  server.Options(".*", without_body);
  server.Post(".*", with_body);
  server.Put(".*", with_body);
  server.Delete(".*", with_body);
  server.Patch(".*", with_body);

  if (port == 0)
    impl_->port = server.bind_to_any_port("127.0.0.1");
  else
    impl_->port = server.bind_to_port("127.0.0.1", port) ? port : -1;
  if (impl_->port <= 0) throw std::runtime_error("fake service: cannot listen on 127.0.0.1");
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // The socket accepts already; only stop() needs the loop to be running,
  // otherwise it would be a no-op and the join below would hang.
  auto ready_by = Clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && Clock::now() < ready_by) std::this_thread::yield();
}

FakeService::~FakeService() { stop(); }

void FakeService::stop() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->changed();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool FakeService::stopped() const {
  std::lock_guard lock(impl_->mu);
  return impl_->stopping;
}

int FakeService::port() const { return impl_->port; }

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::queue_action(const Action& action) { queue_next(action, std::nullopt); }

void FakeService::queue_policy(const Policy& policy) { queue_next(std::nullopt, policy); }

void FakeService::queue_next(const std::optional<Action>& action, const std::optional<Policy>& policy) {
  queue_raw_next(next_body(action, policy));
}

void FakeService::queue_raw_next(const std::string& body) {
  std::lock_guard lock(impl_->mu);
  impl_->nexts.push_back(body);
  impl_->changed();
}

std::size_t FakeService::pending_nexts() const {
  std::lock_guard lock(impl_->mu);
  return impl_->nexts.size();
}

void FakeService::set_next_hold(std::chrono::milliseconds hold) {
  std::lock_guard lock(impl_->mu);
  impl_->next_hold = hold;
}

void FakeService::set_pairing(const PairingScript& script) {
  std::lock_guard lock(impl_->mu);
  impl_->pairing = script;
}

void FakeService::set_tokens(const std::vector<std::string>& tokens) {
  std::lock_guard lock(impl_->mu);
  impl_->tokens = std::set<std::string>(tokens.begin(), tokens.end());
}

void FakeService::add_token(const std::string& token) {
  std::lock_guard lock(impl_->mu);
  impl_->tokens.insert(token);
}

void FakeService::set_file(const std::string& action_id, const std::string& bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->pattern_files.erase(action_id);
  impl_->files[action_id] = bytes;
}

void FakeService::set_file_pattern(const std::string& action_id, std::uint64_t size) {
  std::lock_guard lock(impl_->mu);
  impl_->files.erase(action_id);
  impl_->pattern_files[action_id] = size;
}

void FakeService::misbehave(const std::string& path, const Misbehaviour& how) {
  std::lock_guard lock(impl_->mu);
  impl_->misbehaviours[path] = how;
}

void FakeService::behave(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  impl_->misbehaviours.erase(path);
}

void FakeService::release_holds() {
  std::lock_guard lock(impl_->mu);
  ++impl_->hold_generation;
  impl_->changed();
}

void FakeService::set_page_script(const std::string& script) {
  std::lock_guard lock(impl_->mu);
  impl_->page_script = script;
}

std::vector<Request> FakeService::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<ResultCall> FakeService::results() const {
  std::lock_guard lock(impl_->mu);
  return impl_->results;
}

std::vector<ProgressCall> FakeService::progress_calls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->progress;
}

std::vector<UploadCall> FakeService::uploads() const {
  std::lock_guard lock(impl_->mu);
  return impl_->uploads;
}

std::vector<UnpairCall> FakeService::unpairs() const {
  std::lock_guard lock(impl_->mu);
  return impl_->unpairs;
}

void FakeService::clear_log() {
  std::lock_guard lock(impl_->mu);
  impl_->clear_records();
}

std::optional<ResultCall> FakeService::wait_for_result(const std::string& action_id, Clock::time_point deadline) {
  std::optional<ResultCall> found;
  impl_->wait_until(deadline, [&] { return (found = find_by_id(impl_->results, action_id)).has_value(); });
  return found;
}

std::optional<ProgressCall> FakeService::wait_for_progress(const std::string& action_id, Clock::time_point deadline) {
  std::optional<ProgressCall> found;
  impl_->wait_until(deadline, [&] { return (found = find_by_id(impl_->progress, action_id)).has_value(); });
  return found;
}

std::optional<UploadCall> FakeService::wait_for_upload(const std::string& action_id, Clock::time_point deadline) {
  std::optional<UploadCall> found;
  impl_->wait_until(deadline, [&] { return (found = find_by_id(impl_->uploads, action_id)).has_value(); });
  return found;
}

bool FakeService::wait_for_requests(const std::string& path, std::size_t count, Clock::time_point deadline) {
  return impl_->wait_until(deadline, [&] { return impl_->count_requests_to(path) >= count; });
}

bool FakeService::wait_for_unpairs(std::size_t count, Clock::time_point deadline) {
  return impl_->wait_until(deadline, [&] { return impl_->unpairs.size() >= count; });
}

std::vector<StreamCall> FakeService::streams() const {
  std::lock_guard lock(impl_->mu);
  return impl_->streams;
}

bool FakeService::wait_for_streams(std::size_t count, Clock::time_point deadline) {
  return impl_->wait_until(deadline, [&] { return impl_->streams.size() >= count; });
}

bool FakeService::wait_for_queue_empty(Clock::time_point deadline) {
  return impl_->wait_until(deadline, [&] { return impl_->nexts.empty(); });
}

bool FakeService::wait_for_shutdown_request(Clock::time_point deadline) {
  return impl_->wait_until(deadline, [&] { return impl_->shutdown_requested; });
}

}  // namespace fake
