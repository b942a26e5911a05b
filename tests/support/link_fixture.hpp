// What the service-link tests share: a private app folder, the service URL pointed
// at a fake, a fresh State, and the poll loop on a thread of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/poll_loop.hpp"
#include "core/app_handle.hpp"
#include "support/env_override.hpp"
#include "support/temp_folder.hpp"

namespace support {

// A fresh folder as XDG_CONFIG_HOME, removed at the end.
class TempConfigHome {
 public:
  TempConfigHome();
  ~TempConfigHome();
  const std::filesystem::path& root() const { return folder_.path(); }
  // The program's app folder inside it.
  std::filesystem::path app_file(std::string_view name) const;
  // The file's bytes; none when it does not exist.
  std::optional<std::string> read(std::string_view name) const;

 private:
  TempFolder folder_;
  EnvOverride env_;
};

lumva::AppHandle make_app(std::optional<lumva::Device> device = std::nullopt, lumva::PermissionMap map = {},
                          std::uint64_t rev = 0);

// Runs poll_loop until destroyed; `parts.keep_running` is replaced by the runner's
// own stop flag.
class PollLoopRunner {
 public:
  PollLoopRunner(lumva::AppHandle app, lumva::PollLoopParts parts);
  ~PollLoopRunner();
  PollLoopRunner(const PollLoopRunner&) = delete;
  PollLoopRunner& operator=(const PollLoopRunner&) = delete;

 private:
  lumva::AppHandle app_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace support
