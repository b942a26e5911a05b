// Owns one file descriptor and closes it when it ends.
#pragma once

#include <unistd.h>

#include <utility>

namespace desktop {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to someone who closes it (fdopendir, say).
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closing can report a late write error, so a writer checks it.
  bool close() {
    if (fd_ < 0) return true;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0;
  }
  // Closes for a reader, who has nothing to learn from the outcome.
  void reset() { (void)close(); }

 private:
  int fd_ = -1;
};

}  // namespace desktop
