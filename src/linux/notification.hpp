#pragma once

#include <chrono>
#include <string_view>

namespace desktop {

// Who a notification comes from: the name shown as its sender and title, and its icon.
struct NotificationSource {
  std::string_view app_name;
  std::string_view icon;
};

// Shows a desktop notification; every failure is swallowed. Blocks for at most 3 s.
void send_notification(const NotificationSource& source, std::string_view body);
inline constexpr std::chrono::milliseconds NOTIFICATION_TIMEOUT{3000};

}  // namespace desktop
