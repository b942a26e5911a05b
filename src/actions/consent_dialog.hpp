#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/gui_thread.hpp"

typedef struct _GtkWindow GtkWindow;

namespace lumva {

// How long the consent dialog stays open before it answers Timeout itself.
inline constexpr std::chrono::seconds CONSENT_DIALOG_EXPIRY{60};

// One answer of the consent dialog.
struct ConsentAnswer {
  enum class Kind { Button, Closed, Timeout };
  Kind kind = Kind::Closed;
  unsigned button = 0;  // index of the pressed button (0 first), for Button only

  static ConsentAnswer pressed(unsigned index) { return {Kind::Button, index}; }
  static ConsentAnswer closed() { return {Kind::Closed, 0}; }
  static ConsentAnswer timeout() { return {Kind::Timeout, 0}; }
  bool operator==(const ConsentAnswer&) const = default;
};

// The window a dialog stays above, asked on the GUI thread when the dialog is built;
// null (or an empty function) when it stands alone.
using ParentWindow = std::function<GtkWindow*()>;

// What the action thread hands to the GUI thread for one question.
struct ConsentRequest {
  ParentWindow parent;
  shell::GuiReply<ConsentAnswer> reply;  // where the one answer goes
  std::string text;                      // shown as plain text, never as markup or format
  std::string title;
  std::vector<std::string> buttons;  // two or three labels; a button's response id is its index
  // Finer than seconds so tests can let a dialog expire at once.
  std::chrono::milliseconds expiry = CONSENT_DIALOG_EXPIRY;
};

// Posts the question dialog for `request` to the GUI thread and returns at once.
// On the GUI thread the dialog shows `text` with the buttons in order, non-modal
// and above other windows, attached to the request's parent window when there is one, and sends exactly one answer:
// Button(index) for a button, Closed for any other response, Timeout once `expiry` has passed (the dialog then closes
// itself). A failed send is ignored there. False when nothing could be posted (no event loop), and on the GUI thread
// itself, which must never wait for the answer: the caller declines.
bool post_consent_dialog(ConsentRequest request);

// Builds and shows the dialog for `request` and returns at once. GUI thread.
void show_consent_dialog(ConsentRequest request);

}  // namespace lumva
