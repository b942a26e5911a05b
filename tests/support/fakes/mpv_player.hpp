// A real mpv playing a two-entry playlist of generated tones into the null audio
// output, with mpv-mpris on the session bus. The test reads its state back through
// mpv's own IPC socket. Ended with the object.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace support {

// Idle: stopped with nothing playing, so MPRIS reports "Stopped".
enum class StartAs { Playing, Paused, Idle };

class MpvPlayer {
 public:
  // Null when mpv or its MPRIS name did not come up in time.
  static std::unique_ptr<MpvPlayer> start(StartAs how);
  ~MpvPlayer();
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  // The value of an mpv property as JSON text ("true", "1", ...); none on failure.
  std::optional<std::string> property(const std::string& name) const;
  // Runs an mpv command such as ["stop"]; its data as JSON text, none on failure.
  std::optional<std::string> command(const nlohmann::json& words) const;
  // Waits until the property reads `value`; false past the limit.
  bool wait_for_property(const std::string& name, const std::string& value) const;

  // The player's MPRIS bus name.
  const std::string& bus_name() const { return bus_name_; }

 private:
  MpvPlayer() = default;
  TempFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string bus_name_;
};

}  // namespace support
