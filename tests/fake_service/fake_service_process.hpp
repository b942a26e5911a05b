// Runs fake-lumva-service as a child process, for tests and benchmarks that
// want the fake outside their own process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_service/fake_service_client.hpp"

namespace fake {

class FakeServiceProcess {
 public:
  // The fake-lumva-service built beside this library.
  static std::string default_executable();

  // Starts the program and waits for its port; throws when it does not come up
  // within the time-out.
  explicit FakeServiceProcess(const std::string& executable = default_executable(),
                              std::chrono::milliseconds startup = std::chrono::seconds(10));
  // SIGTERM, then SIGKILL when the fake has not exited after 5 s.
  ~FakeServiceProcess();
  FakeServiceProcess(const FakeServiceProcess&) = delete;
  FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

  // True once the fake has exited (and was reaped) before the deadline.
  bool wait_for_exit(std::chrono::steady_clock::time_point deadline);

  pid_t pid() const { return pid_; }
  int port() const { return client_.port(); }
  std::string base_url() const { return client_.base_url(); }
  FakeServiceClient& client() { return client_; }

 private:
  static int start(const std::string& executable, std::chrono::milliseconds startup, pid_t& pid, int& life_fd);
  pid_t pid_ = -1;
  int life_fd_ = -1;
  FakeServiceClient client_;
};

}  // namespace fake
