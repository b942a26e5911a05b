#pragma once

// Plain message dialogs without a parent window: an information dialog with one OK
// button, and a confirmation with two buttons labelled by the caller (confirm first,
// then cancel). Closing a confirmation any other way (its close button, Escape) counts
// as cancel.

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace shell {

enum class DialogKind { Info, Question };

struct DialogText {
  std::string title;
  std::string text;  // shown as plain text, never as markup, every character visible
  DialogKind kind = DialogKind::Info;
  std::string icon_name;  // empty: the default window icon
};

// The one builder of message dialogs, GUI thread only: `text` titled and centred, with
// `buttons` in order (a button's response id is its index) or, without any, one OK
// button. The text wraps anywhere and scrolls when tall, so the dialog fits the screen;
// a question opens with the focus on its last button and without a default, so a stray
// Enter or Space answers with it. Not shown yet, so the caller can connect its handlers;
// `present_dialog` shows it.
GtkWidget* new_message_dialog(const DialogText& text, const std::vector<std::string>& buttons);
void present_dialog(GtkWidget* dialog);

// Any thread, the GUI thread included: hands the dialog to the GUI thread and returns
// at once. False when the GUI no longer takes work.
bool show_message_async(DialogText text);

// Worker threads only: shows the dialog and blocks until it is closed. On the GUI
// thread (which must never wait) or once the GUI stopped it returns false at once and
// shows nothing; true once the dialog was closed.
bool show_message(DialogText text);

// Worker threads only: true only when the confirm button was chosen; false for cancel,
// for any other way of closing, on the GUI thread and once the GUI stopped.
bool ask_confirm(DialogText text, std::string confirm_label, std::string cancel_label);

// Any thread: `done` gets the answer on the GUI thread.
bool ask_confirm_async(DialogText text, std::string confirm_label, std::string cancel_label,
                       std::function<void(bool confirmed)> done);

}  // namespace shell
