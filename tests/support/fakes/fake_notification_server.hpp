// A fake desktop notification server on the session bus: owns
// org.freedesktop.Notifications, records every Notify call with its arguments and
// answers with a fresh id (or, when silent, never answers).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes/fake_bus_service.hpp"

namespace support {

struct Notification {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::vector<std::string> hint_keys;
  std::int32_t expire_timeout = 0;
  std::string path;
  std::string interface;
  std::string signature;       // a Notify with another signature is recorded with empty fields
  bool no_auto_start = false;  // the sender forbade starting the server
};

class FakeNotificationServer {
 public:
  enum class Mode { Answer, Silent };

  // Null when the session bus cannot be reached or the name is taken.
  static std::unique_ptr<FakeNotificationServer> start(Mode mode = Mode::Answer);

  std::vector<Notification> notifications() const;
  std::size_t count() const;
  // The n-th notification (1-based) once it has arrived; none when `limit` passes first.
  std::optional<Notification> wait_for(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  explicit FakeNotificationServer(std::unique_ptr<FakeBusService> service) : service_(std::move(service)) {}
  std::unique_ptr<FakeBusService> service_;
};

}  // namespace support
