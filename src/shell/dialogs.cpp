#include "shell/dialogs.hpp"

#include <gtk/gtk.h>

#include <optional>

#include "shell/gui_thread.hpp"
#include "shell/no_throw.hpp"
#include "glib/owned_callback.hpp"

namespace shell {
namespace {

struct Buttons {
  bool confirmation = false;  // false: the single OK button
  std::string confirm;
  std::string cancel;
};

using ResponseFn = UniqueFunction<void(bool confirmed)>;

GtkMessageType message_type(DialogKind kind) {
  return kind == DialogKind::Question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO;
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* done = static_cast<ResponseFn*>(data);
  // Destroying the dialog frees `done`; take it out first.
  ResponseFn answer = std::move(*done);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // The confirm button comes first.
  if (answer) no_throw([&] { answer(response == 0); });
}

// GUI thread. `done` runs once with the answer; when the dialog goes without one it is
// dropped unrun.
void open_dialog(const DialogText& text, const Buttons& buttons, ResponseFn done) {
  std::vector<std::string> labels;
  if (buttons.confirmation) labels = {buttons.confirm, buttons.cancel};
  GtkWidget* dialog = new_message_dialog(text, labels);
  glib::connect_owned(dialog, "response", G_CALLBACK(on_response), std::make_unique<ResponseFn>(std::move(done)));
  present_dialog(dialog);
}

std::optional<bool> wait_for_dialog(DialogText text, Buttons buttons) {
  return await_on_gui<bool>([text = std::move(text), buttons = std::move(buttons)](GuiReply<bool> reply) mutable {
    open_dialog(text, buttons, [reply = std::move(reply)](bool confirmed) mutable { reply.deliver(confirmed); });
  });
}

}  // namespace

GtkWidget* new_message_dialog(const DialogText& text, const std::vector<std::string>& buttons) {
  // "%s" keeps the text from being read as a format; a message dialog's text is not
  // markup unless asked.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(text.kind),
                                             buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s",
                                             text.text.c_str());
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, text.title.c_str());
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (!text.icon_name.empty()) gtk_window_set_icon_name(window, text.icon_name.c_str());
  if (buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[index].c_str(), static_cast<int>(index));
  }
  return dialog;
}

void present_dialog(GtkWidget* dialog) {
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

bool show_message_async(DialogText text) {
  return post_to_gui([text = std::move(text)] { open_dialog(text, {}, nullptr); });
}

bool show_message(DialogText text) { return wait_for_dialog(std::move(text), {}).has_value(); }

bool ask_confirm(DialogText text, std::string confirm_label, std::string cancel_label) {
  return wait_for_dialog(std::move(text), {true, std::move(confirm_label), std::move(cancel_label)}).value_or(false);
}

bool ask_confirm_async(DialogText text, std::string confirm_label, std::string cancel_label,
                       std::function<void(bool confirmed)> done) {
  return post_to_gui([text = std::move(text), buttons = Buttons{true, std::move(confirm_label), std::move(cancel_label)},
                      done = std::move(done)]() mutable {
    open_dialog(text, buttons, [done = std::move(done)](bool confirmed) {
      if (done) done(confirmed);
    });
  });
}

}  // namespace shell
