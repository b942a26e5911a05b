#pragma once

// The desktop clipboard. Under X11 through GTK, which goes on offering a text put there
// to other programs for as long as the GUI loop runs; every call hands its work to the
// GUI thread and waits for it at most `bound`. Under Wayland through the compositor's
// data-control protocol where it offers one; elsewhere on Wayland through GTK, which the
// compositor serves only while a window of this program has the keyboard focus, so
// without it reading and writing fail instead of reporting what did not happen. Meant
// for threads other than the GUI thread (there it gives none or false at once).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

typedef struct _GdkDisplay GdkDisplay;

namespace shell {

class DataControlClipboard;

class Clipboard {
 public:
  // The clipboard of the GUI's display; none without a display, on a display without an
  // input seat (a headless or remote session has no clipboard), or when the GUI does not
  // answer in time.
  static std::optional<Clipboard> open(std::chrono::milliseconds bound);

  // The text on the clipboard, as its owner sent it: meant as UTF-8, but another
  // program's bytes are not checked. None when it holds no text, the display has gone,
  // or the answer does not come in time.
  std::optional<std::string> read_text(std::chrono::milliseconds bound) const;

  // Puts the text on the clipboard; true when the desktop gave this program the clipboard.
  bool write_text(std::string text, std::chrono::milliseconds bound) const;

 private:
  enum class NeedsFocus { No, Yes };
  Clipboard(GdkDisplay* display, NeedsFocus needs_focus, std::shared_ptr<DataControlClipboard> control)
      : display_(display), needs_focus_(needs_focus), control_(std::move(control)) {}
  // Only compared on the GUI thread with the display that is current there.
  GdkDisplay* display_;
  NeedsFocus needs_focus_;
  // Set where the compositor offers data control; GTK is then not asked.
  std::shared_ptr<DataControlClipboard> control_;
};

}  // namespace shell
