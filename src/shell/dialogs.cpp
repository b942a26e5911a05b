#include "shell/dialogs.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"
#include "shell/gui_thread.hpp"
#include "shell/no_throw.hpp"
#include "shell/visible_text.hpp"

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

// Room a message dialog keeps for its frame, margins and buttons beside its text.
constexpr int FRAME_WIDTH = 120;
constexpr int TEXT_MAX_WIDTH = 600;
constexpr int SCROLL_BAR_GAP = 8;

// The smallest work area of all monitors: a dialog that fits it fits wherever it opens.
GdkRectangle smallest_work_area(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkRectangle smallest{0, 0, 1024, 768};  // when no monitor answers
  bool found = false;
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    if (!monitor) continue;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    if (!found || area.width < smallest.width) smallest.width = area.width;
    if (!found || area.height < smallest.height) smallest.height = area.height;
    found = true;
  }
  return smallest;
}

GtkWidget* message_label(GtkMessageDialog* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  glib::GUnique<GList> children(gtk_container_get_children(GTK_CONTAINER(area)));
  for (GList* child = children.get(); child; child = child->next) {
    if (GTK_IS_LABEL(child->data)) return GTK_WIDGET(child->data);
  }
  return nullptr;
}

// A long word (a URL, a path) breaks anywhere, without a hyphen that would read as
// part of it.
void wrap_anywhere(GtkLabel* label) {
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  const std::unique_ptr<PangoAttrList, decltype(&pango_attr_list_unref)> attributes(pango_attr_list_new(),
                                                                                    &pango_attr_list_unref);
  pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
  gtk_label_set_attributes(label, attributes.get());
}

// Moves the label into a scrolled area `height` pixels tall, in its place.
void scroll_label(GtkMessageDialog* dialog, GtkWidget* label, int height) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  glib::GRef<GtkWidget> keep(label);
  gtk_container_remove(GTK_CONTAINER(area), label);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // A scroll bar that stays tells the reader there is more text below.
  gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
  gtk_scrolled_window_set_min_content_height(scrolled, height);
  gtk_scrolled_window_set_max_content_height(scrolled, height);
  gtk_widget_set_margin_end(label, SCROLL_BAR_GAP);
  gtk_container_add(GTK_CONTAINER(scroller), label);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(area), scroller, 0);
  gtk_widget_show(scroller);
}

// The text wraps within a width the screen has room for, and a text taller than half
// the work area scrolls, so the buttons below it never leave the screen.
void fit_text_to_screen(GtkMessageDialog* dialog) {
  GtkWidget* label = message_label(dialog);
  if (!label) return;
  wrap_anywhere(GTK_LABEL(label));
  const GdkRectangle work_area = smallest_work_area(GTK_WIDGET(dialog));
  const int max_width = std::max(1, std::min(TEXT_MAX_WIDTH, work_area.width - FRAME_WIDTH));
  const int max_height = std::max(1, work_area.height / 2);

  int minimum_width = 0, natural_width = 0;
  gtk_widget_get_preferred_width(label, &minimum_width, &natural_width);
  const int width = std::clamp(natural_width, 1, max_width);
  // Pinned, since a wrapping label would settle for any narrower width too.
  gtk_widget_set_size_request(label, width, -1);
  int minimum_height = 0, natural_height = 0;
  gtk_widget_get_preferred_height_for_width(label, width, &minimum_height, &natural_height);
  // A scroll bar asks for height of its own, so only a text that needs one gets one.
  if (natural_height > max_height) scroll_label(dialog, label, max_height);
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
  glib::SignalConnection::connect_owned(dialog, "response", G_CALLBACK(on_response),
                                        std::make_unique<ResponseFn>(std::move(done)))
      .end_with_instance();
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
                                             visible_text(text.text).c_str());
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, text.title.c_str());
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (!text.icon_name.empty()) gtk_window_set_icon_name(window, text.icon_name.c_str());
  fit_text_to_screen(GTK_MESSAGE_DIALOG(dialog));
  if (buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* last = nullptr;
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    last = gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[index].c_str(), static_cast<int>(index));
  }
  // The last button declines: a key meant for another window must not say yes. No
  // default response either, so Enter activates the focused button.
  if (last) gtk_widget_grab_focus(last);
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
  return post_to_gui([text = std::move(text),
                      buttons = Buttons{true, std::move(confirm_label), std::move(cancel_label)},
                      done = std::move(done)]() mutable {
    open_dialog(text, buttons, [done = std::move(done)](bool confirmed) {
      if (done) done(confirmed);
    });
  });
}

}  // namespace shell
