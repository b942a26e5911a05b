#pragma once

// A private CUPS scheduler on a socket of its own, with one cups-pdf queue as its
// default printer, so print tests see real jobs come out as PDF files. cups-pdf reads
// its settings only from /etc/cups, so the queue gets a settings file of its own
// there, removed again with the object. Needs root: the cups-pdf backend only runs
// as root.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace support {

class PrivateCups {
 public:
  // Starts the scheduler and sets up the queue; the reason in the error when it cannot.
  static std::optional<std::string> start(std::unique_ptr<PrivateCups>& out);
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // The value for CUPS_SERVER.
  std::string server() const { return socket_.string(); }
  // The PDF files the queue has written and nobody took yet.
  std::vector<std::filesystem::path> pdfs() const;
  // Waits for a complete PDF from the queue, removes it and returns its content;
  // none when `timeout` passed first.
  std::optional<std::string> take_pdf(std::chrono::milliseconds timeout) const;
  // The scheduler's own log, for failure messages.
  std::string error_log() const;

 private:
  PrivateCups() = default;
  TempFolder folder_;
  std::filesystem::path socket_, output_, queue_settings_;
  std::unique_ptr<ChildProcess> scheduler_;
};

}  // namespace support
