#pragma once

// src/linux/ is the desktop layer: session detection, outside programs, D-Bus, and the
// few desktop services below. Every call reads the environment, the file system or the
// bus afresh. It uses only src/glib/; this header is the one to include.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "glib/error.hpp"
#include "linux/dbus.hpp"
#include "linux/programs.hpp"
#include "linux/session.hpp"

namespace desktop {

// Opens the URI, unchanged, with the desktop's default handler; the error carries
// GIO's message.
[[nodiscard]] glib::Result<> open_uri(const std::string& uri);

// Who a notification comes from: the name shown as its sender and title, and its icon.
struct NotificationSource {
  std::string_view app_name;
  std::string_view icon;
};

// Shows a desktop notification; every failure is swallowed. Blocks for at most 3 s.
void send_notification(const NotificationSource& source, std::string_view body);
inline constexpr std::chrono::milliseconds NOTIFICATION_TIMEOUT{3000};

// This PC's host name, "PC" when GLib's is empty or blank.
std::string host_name();
// The rule behind host_name, for a given raw name.
std::string host_name_or_fallback(std::string_view raw);

// The user's autostart entry of the program `app_identifier`; the folder is neither
// created nor tested.
std::filesystem::path autostart_file_path(std::string_view app_identifier);

// The whole regular file as UTF-8 text; none when it cannot be read, is no regular
// file (a FIFO or device node would block), holds more than SMALL_FILE_MAX_BYTES
// (file_bytes.hpp) or is not valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path);

// read_text without leading and trailing white space.
std::optional<std::string> read_text_trimmed(const std::filesystem::path& path);

}  // namespace desktop
