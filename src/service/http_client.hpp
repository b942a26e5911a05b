#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumva {

enum class HttpError {
  client_unavailable,  // the client could not be built (the TLS layer is missing)
  invalid_request,     // a header name or value holds a line break or a NUL byte
  connect_failed,      // no connection: name lookup failed, refused, unreachable
  tls_failed,          // handshake failed, or the certificate or host name was refused
  timed_out,           // one of the two time-out windows ran out
  transfer_failed,     // the exchange broke off, or the request body could not be read
  aborted,             // the body sink asked to stop
  too_long,            // the reply body is longer than REPLY_BODY_LIMIT
};

// No answer of the service comes near this; a longer body is never read further.
inline constexpr std::uint64_t REPLY_BODY_LIMIT = 8ull * 1024 * 1024;

// Whether a text can go into a header or the URL: no CR, LF or NUL.
bool fits_in_header(std::string_view text);

std::string_view http_error_name(HttpError error);

// Response header names in lower case; a repeated header's values joined by ", ".
using HttpHeaders = std::map<std::string, std::string>;

// The body length a reply's Content-Length announces; a number beyond 64 bits reads as
// the largest. None without the header or when it holds anything but digits.
std::optional<std::uint64_t> announced_length(const HttpHeaders& headers);

// A request body read from an open file, from offset 0, exactly `size` bytes. The
// descriptor stays the caller's and must stay open for the whole call.
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
};

struct HttpBody {
  std::string content_type;  // empty: no Content-Type header
  // Text or bytes in memory, or a file; bytes can be handed over without a copy.
  std::variant<std::string, std::vector<unsigned char>, FileBody> content;
};

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  HttpBody body;                                             // empty text: no body
};

struct HttpReply {
  long status = 0;
  HttpHeaders headers;
  // The whole body; empty when it went to a sink or was dropped. An error means the
  // status and headers arrived but the body did not come in whole.
  std::expected<std::string, HttpError> body;
};

// A 2xx status.
inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

// Streams a reply body to the caller instead of collecting it.
struct BodySink {
  // Once, after the status line and headers and before the first body byte;
  // false skips the body (the reply's body is then the error `aborted`). May be empty.
  std::function<bool(long status, const HttpHeaders& headers)> head;
  // Each piece of the body in order; false stops the transfer (error `aborted`).
  std::function<bool(std::string_view piece)> data;
};

// A blocking client for POST requests, for the thread that built it. Each request
// gets the time-out twice: from the start until the status line and headers have
// arrived, then a fresh window of the same length for the body.
class HttpClient {
 public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Errors before the status arrived are the unexpected value; later errors sit in
  // the reply's body. A body longer than REPLY_BODY_LIMIT is `too_long`, and its
  // connection is dropped.
  std::expected<HttpReply, HttpError> post(const HttpRequest& request);
  std::expected<HttpReply, HttpError> post(const HttpRequest& request, const BodySink& sink);
  // For replies the caller never reads: the body is skipped as it arrives, never kept,
  // and past REPLY_BODY_LIMIT the connection is dropped. The reply's body is empty.
  std::expected<HttpReply, HttpError> post_dropping_reply(const HttpRequest& request);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  friend std::expected<HttpClient, HttpError> http_client(std::uint64_t timeout_secs);

  std::unique_ptr<Impl> impl_;
};

// The client every service call uses: user agent "LumvaDesktop/1.0.3", certificate and
// host-name checks on, everything else the HTTP library's defaults.
std::expected<HttpClient, HttpError> http_client(std::uint64_t timeout_secs);

// The Authorization header for a device token.
std::pair<std::string, std::string> bearer_header(std::string_view device_token);

}  // namespace lumva
