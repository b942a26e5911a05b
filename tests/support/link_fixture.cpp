#include "support/link_fixture.hpp"

#include <fstream>
#include <sstream>

#include "support/files.hpp"

namespace support {

namespace fs = std::filesystem;

TempConfigHome::TempConfigHome() : env_("XDG_CONFIG_HOME", folder_.path().string()) {}

TempConfigHome::~TempConfigHome() = default;

fs::path TempConfigHome::app_file(std::string_view name) const { return root() / "app.lumva.desktop" / name; }

std::optional<std::string> TempConfigHome::read(std::string_view name) const { return read_file(app_file(name)); }

lumva::AppHandle make_app(std::optional<lumva::Device> device, lumva::PermissionMap map, std::uint64_t rev) {
  return lumva::AppHandle{std::make_shared<lumva::State>(std::move(device), std::move(map), rev), nullptr};
}

PollLoopRunner::PollLoopRunner(lumva::AppHandle app, lumva::PollLoopParts parts) : app_(std::move(app)) {
  parts.keep_running = [this] { return !stop_.load(); };
  thread_ = std::thread([this, parts = std::move(parts)] { lumva::poll_loop(app_, parts); });
}

PollLoopRunner::~PollLoopRunner() {
  stop_.store(true);
  thread_.join();
}

}  // namespace support
