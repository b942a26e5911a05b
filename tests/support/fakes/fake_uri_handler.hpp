#pragma once

// A fake default application for one URI scheme or one content type, as GIO finds
// it: a desktop entry in the data folder's "applications" and a line in the
// configuration folder's "mimeapps.list". The program it runs appends each URI it gets, one per line, to a
// record file, so a test sees what the desktop was asked to open.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

class FakeUriHandler {
 public:
  // `data_home` and `config_home` stand for XDG_DATA_HOME and XDG_CONFIG_HOME of the
  // process that opens the URIs; `scheme` such as "https" or "mailto".
  FakeUriHandler(const std::filesystem::path& data_home, const std::filesystem::path& config_home,
                 const std::string& scheme);
  // The default application for files of `content_type`, such as "text/plain".
  static FakeUriHandler for_content_type(const std::filesystem::path& data_home,
                                         const std::filesystem::path& config_home, const std::string& content_type);

  std::vector<std::string> opened() const;
  // True once `uri` was opened; false when `timeout` passed first.
  bool wait_for(const std::string& uri, std::chrono::milliseconds timeout) const;

 private:
  FakeUriHandler(const std::filesystem::path& data_home, const std::filesystem::path& config_home,
                 const std::string& id, const std::string& mime_type);
  std::filesystem::path record_;
};

}  // namespace support
