#include "actions/consent_dialog.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "core/icon_name.hpp"
#include "glib/gref.hpp"
#include "glib/owned_callback.hpp"
#include "glib/signal_connection.hpp"
#include "shell/dialogs.hpp"
#include "shell/gui_thread.hpp"

namespace lumva {
namespace {

// Shared by the response handler and the timeout handler of one dialog. Both run
// on the GUI thread, so `answered` needs no lock: the first of them to fire sends
// the one answer.
struct ConsentDialogState {
  shell::GuiReply<ConsentAnswer> reply;
  bool answered = false;
  guint timeout_source = 0;
};

using SharedDialogState = std::shared_ptr<ConsentDialogState>;

struct TimeoutData {
  SharedDialogState state;
  glib::GRef<GtkWidget> dialog;
};

// The negative GTK codes (window close, Escape, ...) are no button.
ConsentAnswer answer_for_response(int response) {
  if (response >= 0 && response <= 65535) return ConsentAnswer::pressed(static_cast<unsigned>(response));
  return ConsentAnswer::closed();
}

void on_consent_response(GtkDialog* dialog, int response, gpointer data) {
  // Destroying the dialog frees `data`; hold the state on our own until the end.
  SharedDialogState state = *static_cast<SharedDialogState*>(data);
  if (state->answered) return;
  state->answered = true;
  (void)state->reply.deliver(answer_for_response(response));
  // The timeout has nothing left to do; let go of its hold on the dialog now.
  if (state->timeout_source) g_source_remove(std::exchange(state->timeout_source, 0));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_consent_timeout(gpointer data) {
  auto* timeout = static_cast<TimeoutData*>(data);
  ConsentDialogState& state = *timeout->state;
  state.timeout_source = 0;
  if (!state.answered) {
    state.answered = true;
    (void)state.reply.deliver(ConsentAnswer::timeout());
    gtk_widget_destroy(timeout->dialog.get());
  }
  return G_SOURCE_REMOVE;
}

guint expiry_ms(std::chrono::milliseconds expiry) {
  return static_cast<guint>(std::clamp<long long>(expiry.count(), 0, std::numeric_limits<guint>::max()));
}

}  // namespace

bool post_consent_dialog(ConsentRequest request) {
  // The caller waits for the answer, and the GUI thread must never wait.
  if (shell::is_gui_thread()) return false;
  return shell::post_to_gui([request = std::move(request)]() mutable { show_consent_dialog(std::move(request)); });
}

void show_consent_dialog(ConsentRequest request) {
  GtkWidget* widget =
      shell::new_message_dialog({request.title, request.text, shell::DialogKind::Question, ICON_NAME}, request.buttons);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_keep_above(window, TRUE);
  if (GtkWindow* main = request.parent ? request.parent() : nullptr) {
    gtk_window_set_transient_for(window, main);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  }

  auto state = std::make_shared<ConsentDialogState>(ConsentDialogState{std::move(request.reply)});
  glib::SignalConnection::connect_owned(widget, "response", G_CALLBACK(on_consent_response),
                                        std::make_unique<SharedDialogState>(state))
      .end_with_instance();
  state->timeout_source =
      glib::timeout_add_owned(expiry_ms(request.expiry), on_consent_timeout,
                              std::make_unique<TimeoutData>(TimeoutData{state, glib::GRef<GtkWidget>(widget)}));

  shell::present_dialog(widget);
}

}  // namespace lumva
