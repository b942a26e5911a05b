#pragma once

// The desktop clipboard through GTK, which serves X11 and Wayland alike. GTK goes on
// offering a text put there to other programs for as long as the GUI loop runs. Every
// call hands its work to the GUI thread and waits for it at most `bound`; it is meant
// for threads other than the GUI thread (there it gives none or false at once).

#include <chrono>
#include <optional>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace shell {

class Clipboard {
 public:
  // The clipboard of the GUI's display; none without a display or when the GUI does
  // not answer in time.
  static std::optional<Clipboard> open(std::chrono::milliseconds bound);

  // The text on the clipboard, as UTF-8; none when it holds no text, the display has
  // gone, or the answer does not come in time.
  std::optional<std::string> read_text(std::chrono::milliseconds bound) const;

  // Puts the text on the clipboard; true when the desktop gave this program the clipboard.
  bool write_text(std::string text, std::chrono::milliseconds bound) const;

 private:
  explicit Clipboard(GdkDisplay* display) : display_(display) {}
  // Only compared on the GUI thread with the display that is current there.
  GdkDisplay* display_;
};

}  // namespace shell
