// A one-request HTTP server on loopback that keeps the request exactly as its bytes
// arrived, for checks an HTTP library's decoded view cannot make (percent-encoding
// in the request line and in header values).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace support {

class RawHttpCapture {
 public:
  // Listens on 127.0.0.1 at a free port; answers the first request with `reply`
  // (a whole HTTP response, head and body) and closes. Throws when it cannot listen.
  explicit RawHttpCapture(std::string reply);
  ~RawHttpCapture();
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  // "http://127.0.0.1:PORT".
  std::string base_url() const;
  // The request's bytes, head and body, once it has come in whole; none at the deadline.
  std::optional<std::string> wait_for_request(std::chrono::steady_clock::time_point deadline);

 private:
  void serve();

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<std::string> request_;
  std::thread thread_;
};

}  // namespace support
