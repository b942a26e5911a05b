#include "support/fakes/fake_uri_handler.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace support {

namespace fs = std::filesystem;

FakeUriHandler::FakeUriHandler(const fs::path& data_home, const fs::path& config_home, const std::string& scheme)
    : FakeUriHandler(data_home, config_home, "fake-" + scheme + "-handler", "x-scheme-handler/" + scheme) {}

FakeUriHandler FakeUriHandler::for_content_type(const fs::path& data_home, const fs::path& config_home,
                                                const std::string& content_type) {
  std::string id = "fake-" + content_type + "-handler";
  std::replace(id.begin(), id.end(), '/', '-');
  return FakeUriHandler(data_home, config_home, id, content_type);
}

FakeUriHandler::FakeUriHandler(const fs::path& data_home, const fs::path& config_home, const std::string& id,
                               const std::string& mime_type) {
  fs::path folder = data_home / "applications";
  fs::create_directories(folder);
  fs::create_directories(config_home);
  record_ = data_home / (id + ".record");
  fs::path script = data_home / (id + ".sh");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor uri in \"$@\"; do printf '%s\\n' \"$uri\" >> '" << record_.string() << "'; done\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  {
    std::ofstream out(folder / (id + ".desktop"));
    out << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << script.string()
        << " %u\nMimeType=" << mime_type << ";\nNoDisplay=true\n";
  }
  fs::path mimeapps = config_home / "mimeapps.list";
  bool fresh = !fs::exists(mimeapps);
  std::ofstream out(mimeapps, std::ios::app);
  if (fresh) out << "[Default Applications]\n";
  out << mime_type << "=" << id << ".desktop\n";
  if (!out) throw std::runtime_error("cannot write " + mimeapps.string());
}

std::vector<std::string> FakeUriHandler::opened() const {
  std::vector<std::string> lines;
  std::ifstream in(record_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool FakeUriHandler::wait_for(const std::string& uri, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (const auto& line : opened()) {
      if (line == uri) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace support
