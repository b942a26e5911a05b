// Tests that need an unreadable file run as root here, and root reads anything.
// This makes the calling thread obey permission bits for its lifetime by lowering
// its file-access override capabilities, and raises them again at the end.
#pragma once

namespace support {

class ObeyFilePermissions {
 public:
  ObeyFilePermissions();
  ~ObeyFilePermissions();
  ObeyFilePermissions(const ObeyFilePermissions&) = delete;
  ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

  // False when permission bits still do not bind this thread.
  bool holds() const { return holds_; }

 private:
  bool lowered_ = false;
  bool holds_ = false;
};

}  // namespace support
