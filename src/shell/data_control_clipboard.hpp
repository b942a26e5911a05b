#pragma once

// The Wayland clipboard through the compositor's data-control protocol (wlroots
// compositors, KDE), which works whether or not a window of this program has the
// focus. It keeps a connection of its own, served by a thread of its own, so a text put
// on the clipboard is handed to other programs for as long as the object lives.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace shell {

class DataControlClipboard {
 public:
  // Connects to the compositor `display_name` (a name or path as WAYLAND_DISPLAY takes
  // it). Null when it cannot be reached, offers no data control or no seat, or does not
  // answer within `bound`.
  static std::unique_ptr<DataControlClipboard> connect(const std::string& display_name,
                                                       std::chrono::milliseconds bound);
  ~DataControlClipboard();
  DataControlClipboard(const DataControlClipboard&) = delete;
  DataControlClipboard& operator=(const DataControlClipboard&) = delete;

  // The bytes of the clipboard's text as its owner sends them (meant as UTF-8, but not
  // checked); none when it holds no text, the connection is lost, or the owner has not
  // sent it all within `bound`.
  std::optional<std::string> read_text(std::chrono::milliseconds bound);

  // Puts the text on the clipboard; true once the compositor took it as the selection.
  bool write_text(std::string text, std::chrono::milliseconds bound);

  struct Connection;

 private:
  explicit DataControlClipboard(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace shell
