// What a test can do with the fake Lumva service, in process (FakeService) or
// over its control API (FakeServiceClient): both implement FakeControl, so a
// test helper written against it serves either form.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake {

using Clock = std::chrono::steady_clock;

// One request as it reached the fake (control calls excluded).
struct Request {
  std::string method;
  std::string path;                                          // without the query
  std::string target;                                        // as sent: path and raw query
  std::vector<std::pair<std::string, std::string>> query;    // decoded
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string body;                                          // raw bytes
  Clock::time_point received;

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> query_value(std::string_view key) const;
  // The token after "Bearer ", empty when there is none.
  std::string bearer() const;
};

struct Action {
  std::string id;
  std::string action;
  std::string args = "null";  // JSON text
  bool ask = false;
};

struct Policy {
  std::map<std::string, std::string> modes;
  std::uint64_t rev = 0;
};

struct PollAnswer {
  std::string status;
  std::optional<std::string> device_id;
  std::optional<std::string> device_token;
};

struct PairingScript {
  std::string code = "AB12CD";
  std::string poll_token = "poll-token-1";
  std::uint64_t expires_in = 600;
  // One answer per poll request; the last one repeats. Empty: "pending".
  std::vector<PollAnswer> polls = {{"pending", std::nullopt, std::nullopt}};
  // Once the connect page was loaded with the poll token in X-Lumva-Pair, the
  // polls answer this instead (the signed-in page confirmed the PC).
  std::optional<PollAnswer> on_connect;
};

struct ResultCall {
  std::string id;
  std::string status;
  std::string detail;
  std::string data = "null";  // compact JSON text
  bool unasked = false;
  std::string token;
  std::string body;  // as sent
  Clock::time_point received;
};

struct ProgressCall {
  std::string id;
  std::string token;
  Clock::time_point received;
};

struct UploadCall {
  std::string id;         // decoded query id
  std::string file_name;  // decoded X-File-Name
  std::string token;
  Request request;  // raw query, headers and body bytes
};

struct UnpairCall {
  std::string token;
  Clock::time_point received;
};

// One streamed answer (Misbehaviour::streamed), once it has ended.
struct StreamCall {
  std::string path;
  std::uint64_t sent = 0;  // body bytes the socket took before the stream ended
  bool whole = false;      // every byte went out; false: the client dropped it or time ran out
};

// How one endpoint misbehaves. Waiting comes first (delay, then hold); then a
// fixed answer when status or body is set, else the normal answer.
struct Misbehaviour {
  std::optional<int> status;
  std::optional<std::string> body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // before the status line and headers
  bool hold = false;                   // until release_holds() or stop
  bool cut_short = false;              // full Content-Length, half the body, close
  int times = -1;                      // requests it applies to; -1: until cleared
  // Non-zero: a 200 answer whose body of this many bytes (a Next with one long
  // unknown key) is streamed in chunks without Content-Length. At most
  // MAX_STREAM_BYTES; the stream ends after MAX_STREAM_TIME whatever is left.
  std::uint64_t stream_bytes = 0;

  static constexpr std::uint64_t MAX_STREAM_BYTES = 4ull << 30;
  static constexpr std::chrono::seconds MAX_STREAM_TIME{60};

  static Misbehaviour with_status(int status, std::string body = "");
  static Misbehaviour garbage(std::string body = "<html>not json");
  static Misbehaviour slow(std::chrono::milliseconds delay);
  static Misbehaviour held();
  static Misbehaviour cut();
  // For one request only.
  static Misbehaviour streamed(std::uint64_t bytes);
  Misbehaviour& for_requests(int n) {
    times = n;
    return *this;
  }
};

class FakeControl {
 public:
  virtual ~FakeControl() = default;

  // "http://127.0.0.1:PORT", for LUMVA_TEST_SERVICE_URL.
  virtual std::string base_url() const = 0;

  // Each queued answer is taken by one "/api/desktop/next" request, in order.
  virtual void queue_action(const Action& action) = 0;
  virtual void queue_policy(const Policy& policy) = 0;
  virtual void queue_next(const std::optional<Action>& action, const std::optional<Policy>& policy) = 0;
  virtual void queue_raw_next(const std::string& body) = 0;  // sent unchanged with 200
  virtual std::size_t pending_nexts() const = 0;
  // How long an empty queue keeps a next request open before it gets "{}".
  virtual void set_next_hold(std::chrono::milliseconds hold) = 0;

  virtual void set_pairing(const PairingScript& script) = 0;
  // Bearer tokens that are accepted; a "paired" poll answer adds its token,
  // an unpair call removes it.
  virtual void set_tokens(const std::vector<std::string>& tokens) = 0;
  virtual void add_token(const std::string& token) = 0;

  // Served by "/api/desktop/file" for that action id.
  virtual void set_file(const std::string& action_id, const std::string& bytes) = 0;
  // Served the same way: `size` bytes of pattern_byte, made as they are sent, so
  // a file of any size costs the fake no memory.
  virtual void set_file_pattern(const std::string& action_id, std::uint64_t size) = 0;

  virtual void misbehave(const std::string& path, const Misbehaviour& how) = 0;
  virtual void behave(const std::string& path) = 0;
  virtual void release_holds() = 0;

  // Extra script run by the "/launch" and "/pc/connect" pages.
  virtual void set_page_script(const std::string& script) = 0;

  virtual std::vector<Request> requests() const = 0;
  virtual std::vector<ResultCall> results() const = 0;
  virtual std::vector<ProgressCall> progress_calls() const = 0;
  virtual std::vector<UploadCall> uploads() const = 0;
  virtual std::vector<UnpairCall> unpairs() const = 0;
  virtual std::vector<StreamCall> streams() const = 0;
  virtual void clear_log() = 0;

  // Each returns as soon as the condition holds, or fails at the deadline.
  virtual std::optional<ResultCall> wait_for_result(const std::string& action_id, Clock::time_point deadline) = 0;
  virtual std::optional<ProgressCall> wait_for_progress(const std::string& action_id, Clock::time_point deadline) = 0;
  virtual std::optional<UploadCall> wait_for_upload(const std::string& action_id, Clock::time_point deadline) = 0;
  // At least count requests to path (any method, query ignored).
  virtual bool wait_for_requests(const std::string& path, std::size_t count, Clock::time_point deadline) = 0;
  virtual bool wait_for_unpairs(std::size_t count, Clock::time_point deadline) = 0;
  // At least count streamed answers have ended.
  virtual bool wait_for_streams(std::size_t count, Clock::time_point deadline) = 0;
  virtual bool wait_for_queue_empty(Clock::time_point deadline) = 0;

  std::vector<Request> requests_to(std::string_view path) const;
};

// The byte at `offset` of a set_file_pattern file.
inline char pattern_byte(std::uint64_t offset) { return static_cast<char>(offset % 251); }

// Deadline helper: fake::in(std::chrono::seconds(5)).
inline Clock::time_point in(Clock::duration d) { return Clock::now() + d; }

}  // namespace fake
