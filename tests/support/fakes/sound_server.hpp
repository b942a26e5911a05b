// A real sound server for volume tests, with one null sink as the default output:
// PipeWire with WirePlumber (for wpctl) or PulseAudio (for pactl). Both talk over
// sockets in XDG_RUNTIME_DIR, which tests/support/run-session.sh makes fresh. Ended
// with the object.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace support {

class SoundServer {
 public:
  // Null when the server did not come up with its default sink in time.
  static std::unique_ptr<SoundServer> start_pipewire();
  static std::unique_ptr<SoundServer> start_pulseaudio();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

 private:
  SoundServer() = default;
  TempFolder folder_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;  // ended in reverse order
};

// What the real tools report for the default sink, for checking a change.
struct SinkState {
  unsigned percent = 0;
  bool muted = false;
};
std::optional<SinkState> wpctl_sink_state();
std::optional<SinkState> pactl_sink_state();

}  // namespace support
