#include "support/raw_http_capture.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the whole exchange, so a client that never sends cannot hold the test.
constexpr auto SERVE_LIMIT = std::chrono::seconds(30);

std::size_t content_length(const std::string& head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(lower.substr(at + 17));
}

// Waits for the socket until the deadline; false when time ran out.
bool readable(int fd, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(left)) > 0;
}

}  // namespace

RawHttpCapture::RawHttpCapture(std::string reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("raw capture: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawHttpCapture::~RawHttpCapture() {
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawHttpCapture::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<std::string> RawHttpCapture::wait_for_request(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, deadline, [&] { return request_.has_value(); });
  return request_;
}

void RawHttpCapture::serve() {
  const auto deadline = Clock::now() + SERVE_LIMIT;
  if (!readable(listener_, deadline)) return;
  int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  std::string bytes;
  std::size_t head_end = std::string::npos;
  char buffer[16384];
  while (readable(client, deadline)) {
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos) head_end = bytes.find("\r\n\r\n");
    if (head_end != std::string::npos && bytes.size() >= head_end + 4 + content_length(bytes.substr(0, head_end))) {
      (void)::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      std::lock_guard lock(mutex_);
      request_ = std::move(bytes);
      arrived_.notify_all();
      break;
    }
  }
  ::close(client);
}

}  // namespace support
