// A second file system for tests that cross one: a small tmpfs mounted on a
// folder when the test may mount, else a folder on /dev/shm when that is another
// file system than the given one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace support {

class ScratchFileSystem {
 public:
  // Mounts a tmpfs of `bytes` on the existing folder `at`. Without the right to
  // mount, `at` is left alone and a /dev/shm folder is offered instead (without
  // the size limit), if it lies on another file system than `at`.
  ScratchFileSystem(const std::filesystem::path& at, std::uint64_t bytes);
  ~ScratchFileSystem();
  ScratchFileSystem(const ScratchFileSystem&) = delete;
  ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

  // Empty when no second file system could be had; why() says why.
  const std::filesystem::path& folder() const { return folder_; }
  bool mounted() const { return mounted_; }  // the size limit holds
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

// True when the two paths lie on different file systems.
bool on_different_file_systems(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace support
