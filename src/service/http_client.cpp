#include "service/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <optional>

#include "core/identity.hpp"

namespace lumva {

std::optional<std::uint64_t> announced_length(const HttpHeaders& headers) {
  const auto found = headers.find("content-length");
  if (found == headers.end() || found->second.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : found->second) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return value;
}

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for any caller, short enough that now plus the window cannot overflow.
constexpr std::uint64_t MAX_WINDOW_SECS = 100ull * 365 * 24 * 3600;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool curl_ready() {
  static const bool ready = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    const auto* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL);
  }();
  return ready;
}

// What becomes of a reply body: kept up to the limit, skipped up to the limit, or
// handed to the caller's sink.
enum class BodyUse { collect, drop, sink };

// What one request's callbacks share. They run inside libcurl's C frames, so no
// exception may leave them: one is kept and thrown again once the transfer is over.

struct Transfer {
  CURL* curl = nullptr;
  Clock::duration window;
  Clock::time_point deadline;
  BodyUse use = BodyUse::collect;
  const BodySink* sink = nullptr;  // set for BodyUse::sink
  std::uint64_t body_bytes = 0;
  FileBody file;
  std::uint64_t file_offset = 0;

  long status = 0;
  HttpHeaders headers;
  // Kept as it came and joined once it is whole: a text grown in place would hold
  // its old and its new copy at once, up to twice the limit.
  std::vector<std::string> body_pieces;
  bool head_done = false;
  bool timed_out = false;
  bool stopped = false;
  bool file_failed = false;
  bool too_long = false;
  std::exception_ptr exception;

  // The status and the final answer's headers, as libcurl keeps them: names in lower
  // case, a repeated header's values joined in the order they came.
  void read_head() {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    headers.clear();
    for (curl_header* header = nullptr; (header = curl_easy_nextheader(curl, CURLH_HEADER, -1, header));) {
      std::string name(header->name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
      auto [it, inserted] = headers.try_emplace(std::move(name), header->value);
      if (!inserted) (it->second += ", ") += header->value;
    }
  }

  // The body gets a fresh window of its own once the head is in.
  bool finish_head() {
    read_head();
    head_done = true;
    deadline = Clock::now() + window;
    if (use != BodyUse::sink) return !announced_too_long();
    if (!sink->head) return true;
    try {
      if (sink->head(status, headers)) return true;
    } catch (...) {
      exception = std::current_exception();
    }
    stopped = true;
    return false;
  }

  // A body announced longer than the limit is not even begun.
  bool announced_too_long() {
    const auto length = announced_length(headers);
    too_long = length && *length > REPLY_BODY_LIMIT;
    return too_long;
  }

  std::string joined_body() {
    if (body_pieces.size() == 1) return std::move(body_pieces.front());
    std::string body;
    body.reserve(static_cast<std::size_t>(body_bytes));
    for (const auto& piece : body_pieces) body += piece;
    body_pieces.clear();
    return body;
  }

  // Counts what arrived; false once it is more than a kept or dropped body may be.
  bool within_limit(size_t length) {
    body_bytes += length;
    if (use == BodyUse::sink || body_bytes <= REPLY_BODY_LIMIT) return true;
    too_long = true;
    return false;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  // Trailer lines after the body change nothing.
  if (transfer.head_done) return length;
  // Only the line that ends a head matters; libcurl keeps the status and headers.
  if (std::string_view(data, length).find_first_not_of("\r\n") != std::string_view::npos) return length;
  try {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer such as 100 Continue: the real head follows.
    if (status >= 100 && status < 200) return length;
    if (!transfer.finish_head()) return 0;
  } catch (...) {
    transfer.exception = std::current_exception();
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.head_done && !transfer.finish_head()) return 0;
  if (length == 0) return 0;
  // Returning short makes libcurl stop reading and close the connection.
  if (!transfer.within_limit(length)) return 0;
  try {
    if (transfer.use == BodyUse::drop) return length;
    if (transfer.use == BodyUse::collect) {
      transfer.body_pieces.emplace_back(data, length);
      return length;
    }
    if (!transfer.sink->data || transfer.sink->data(std::string_view(data, length))) return length;
  } catch (...) {
    transfer.exception = std::current_exception();
  }
  transfer.stopped = true;
  return 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (Clock::now() < transfer.deadline) return 0;
  transfer.timed_out = true;
  return 1;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::uint64_t left = transfer.file.size - transfer.file_offset;
  const size_t want = static_cast<size_t>(std::min<std::uint64_t>(size * count, left));
  if (want == 0) return 0;
  ssize_t got;
  do {
    got = ::pread(transfer.file.fd, buffer, want, static_cast<off_t>(transfer.file_offset));
  } while (got < 0 && errno == EINTR);
  // A file shorter than announced counts as unreadable too: the length is already sent.
  if (got <= 0) {
    transfer.file_failed = true;
    return CURL_READFUNC_ABORT;
  }
  transfer.file_offset += static_cast<std::uint64_t>(got);
  return static_cast<size_t>(got);
}

// libcurl rewinds the body when it sends the request again on a fresh connection.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > transfer.file.size) {
    return CURL_SEEKFUNC_FAIL;
  }
  transfer.file_offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

HttpError error_of(CURLcode code, const Transfer& transfer) {
  if (transfer.timed_out) return HttpError::timed_out;
  if (transfer.too_long) return HttpError::too_long;
  if (transfer.stopped) return HttpError::aborted;
  if (transfer.file_failed) return HttpError::transfer_failed;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpError::connect_failed;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return HttpError::tls_failed;
    default:
      return HttpError::transfer_failed;
  }
}

bool is_header_name(std::string_view name) {
  return !name.empty() && fits_in_header(name) && name.find_first_of(": \t") == name.npos;
}

void append_line(HeaderList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (!longer) throw std::bad_alloc();
  list.release();
  list.reset(longer);
}

// libcurl drops a header given as "Name:"; "Name;" sends it with an empty value.
std::string header_line(std::string_view name, std::string_view value) {
  std::string line(name);
  if (value.empty()) return line += ';';
  return (line += ": ") += value;
}

std::expected<HeaderList, HttpError> header_list(const HttpRequest& request) {
  HeaderList list;
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name) || !fits_in_header(value)) return std::unexpected(HttpError::invalid_request);
    append_line(list, header_line(name, value));
  }
  const auto& type = request.body.content_type;
  if (!fits_in_header(type)) return std::unexpected(HttpError::invalid_request);
  // Without a type of our own, libcurl would label every POST as a form.
  append_line(list, type.empty() ? std::string("Content-Type:") : "Content-Type: " + type);
  return list;
}

// A body held in memory; none for a file. Never a null pointer, even when empty:
// libcurl would read a null one through the read callback instead.
std::optional<std::string_view> in_memory(const HttpBody& body) {
  if (const auto* text = std::get_if<std::string>(&body.content)) return std::string_view(*text);
  if (const auto* bytes = std::get_if<std::vector<unsigned char>>(&body.content)) {
    if (bytes->empty()) return std::string_view("");
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  return std::nullopt;
}

}  // namespace

struct HttpClient::Impl {
  EasyHandle handle;
  Clock::duration window;

  std::expected<HttpReply, HttpError> post(const HttpRequest& request, BodyUse use, const BodySink* sink);
};

std::expected<HttpReply, HttpError> HttpClient::Impl::post(const HttpRequest& request, BodyUse use,
                                                           const BodySink* sink) {
  if (!fits_in_header(request.url)) return std::unexpected(HttpError::invalid_request);
  auto headers = header_list(request);
  if (!headers) return std::unexpected(headers.error());

  Transfer transfer;
  transfer.curl = handle.get();
  transfer.window = window;
  transfer.use = use;
  transfer.sink = sink;

  // Every request sets its options afresh and resets them afterwards; a reset keeps
  // the open connections, so one client goes on reusing its connection.
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_USERAGENT, USER_AGENT);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A proxy's CONNECT answer must not pass for the service's head.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) != CURLE_OK) {
    curl_easy_reset(curl);
    return std::unexpected(HttpError::invalid_request);
  }
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (auto bytes = in_memory(request.body)) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes->data());
  } else {
    transfer.file = std::get<FileBody>(request.body.content);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.file.size));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, on_seek);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
  }

  // The first window runs from the start of sending until the head is in.
  transfer.deadline = Clock::now() + window;
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK && !transfer.head_done) transfer.read_head();
  // The handle must not keep pointers into this call's data.
  curl_easy_reset(curl);
  if (transfer.exception) std::rethrow_exception(transfer.exception);

  if (code == CURLE_OK) {
    return HttpReply{transfer.status, std::move(transfer.headers), transfer.joined_body()};
  }
  const HttpError error = error_of(code, transfer);
  if (!transfer.head_done) return std::unexpected(error);
  return HttpReply{transfer.status, std::move(transfer.headers), std::unexpected(error)};
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpReply, HttpError> HttpClient::post(const HttpRequest& request) {
  return impl_->post(request, BodyUse::collect, nullptr);
}

std::expected<HttpReply, HttpError> HttpClient::post(const HttpRequest& request, const BodySink& sink) {
  return impl_->post(request, BodyUse::sink, &sink);
}

std::expected<HttpReply, HttpError> HttpClient::post_dropping_reply(const HttpRequest& request) {
  return impl_->post(request, BodyUse::drop, nullptr);
}

bool fits_in_header(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

std::expected<HttpClient, HttpError> http_client(std::uint64_t timeout_secs) {
  if (!curl_ready()) return std::unexpected(HttpError::client_unavailable);
  EasyHandle handle(curl_easy_init());
  if (!handle) return std::unexpected(HttpError::client_unavailable);
  const auto window = std::chrono::seconds(static_cast<std::int64_t>(std::min(timeout_secs, MAX_WINDOW_SECS)));
  return HttpClient(std::make_unique<HttpClient::Impl>(HttpClient::Impl{std::move(handle), window}));
}

std::pair<std::string, std::string> bearer_header(std::string_view device_token) {
  return {"Authorization", "Bearer " + std::string(device_token)};
}

std::string_view http_error_name(HttpError error) {
  switch (error) {
    case HttpError::client_unavailable:
      return "client_unavailable";
    case HttpError::invalid_request:
      return "invalid_request";
    case HttpError::connect_failed:
      return "connect_failed";
    case HttpError::tls_failed:
      return "tls_failed";
    case HttpError::timed_out:
      return "timed_out";
    case HttpError::transfer_failed:
      return "transfer_failed";
    case HttpError::aborted:
      return "aborted";
    case HttpError::too_long:
      return "too_long";
  }
  return "unknown";
}

}  // namespace lumva
