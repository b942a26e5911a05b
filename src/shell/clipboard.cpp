#include "shell/clipboard.hpp"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "shell/data_control_clipboard.hpp"
#include "shell/gui_thread.hpp"

namespace shell {
namespace {

using TextReply = GuiReply<std::optional<std::string>>;

// GUI thread only. Whether one of this program's windows has the keyboard focus.
bool has_focused_window() {
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  bool focused = false;
  for (GList* item = toplevels; item; item = item->next) {
    focused = focused || gtk_window_is_active(GTK_WINDOW(item->data));
  }
  return focused;
}

// GUI thread only. Null when the display the handle was made for is no longer the one in
// use, when it has no seat (GTK's clipboard then crashes), or when the compositor would
// ignore this program because none of its windows has the focus.
GtkClipboard* clipboard_of(GdkDisplay* display, bool needs_focus) {
  GdkDisplay* current = gdk_display_get_default();
  if (!current || current != display || gdk_display_is_closed(current)) return nullptr;
  if (!gdk_display_get_default_seat(current)) return nullptr;
  if (needs_focus && !has_focused_window()) return nullptr;
  return gtk_clipboard_get_for_display(current, GDK_SELECTION_CLIPBOARD);
}

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<TextReply> reply(static_cast<TextReply*>(data));
  reply->deliver(text ? std::optional<std::string>(text) : std::nullopt);
}

// The UTF-8 text as its bytes, so a text that is not valid UTF-8 still reads (GTK's own
// conversion gives nothing for it); other text types through GTK's conversion.
void on_utf8_contents(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<TextReply> reply(static_cast<TextReply*>(data));
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
  if (length < 0) {
    gtk_clipboard_request_text(clipboard, on_text, reply.release());
    return;
  }
  reply->deliver(std::string(reinterpret_cast<const char*>(bytes), bytes ? static_cast<std::size_t>(length) : 0));
}

void serve_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* text = static_cast<const std::string*>(data);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void forget_text(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

struct TargetTable {
  TargetTable() : list(gtk_target_list_new(nullptr, 0)) {
    gtk_target_list_add_text_targets(list, 0);
    entries = gtk_target_table_new_from_list(list, &count);
  }
  ~TargetTable() {
    gtk_target_table_free(entries, count);
    gtk_target_list_unref(list);
  }
  TargetTable(const TargetTable&) = delete;
  TargetTable& operator=(const TargetTable&) = delete;

  GtkTargetList* list;
  GtkTargetEntry* entries = nullptr;
  gint count = 0;
};

}  // namespace

std::optional<Clipboard> Clipboard::open(std::chrono::milliseconds bound) {
  if (is_gui_thread()) return std::nullopt;
  struct Found {
    GdkDisplay* display;
    bool wayland;
    std::string name;
  };
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto found = call_on_gui(
      []() -> std::optional<Found> {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !gdk_display_get_default_seat(display)) return std::nullopt;
        return Found{display, static_cast<bool>(GDK_IS_WAYLAND_DISPLAY(display)), gdk_display_get_name(display)};
      },
      bound);
  if (!found || !*found) return std::nullopt;
  if (!(*found)->wayland) return Clipboard((*found)->display, NeedsFocus::No, nullptr);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (auto control = DataControlClipboard::connect((*found)->name, left))
    return Clipboard((*found)->display, NeedsFocus::No, std::move(control));
  return Clipboard((*found)->display, NeedsFocus::Yes, nullptr);
}

std::optional<std::string> Clipboard::read_text(std::chrono::milliseconds bound) const {
  if (is_gui_thread()) return std::nullopt;
  if (control_) return control_->read_text(bound);
  auto text = await_on_gui<std::optional<std::string>>(
      [display = display_, needs_focus = needs_focus_ == NeedsFocus::Yes](TextReply reply) {
        GtkClipboard* clipboard = clipboard_of(display, needs_focus);
        if (!clipboard) return;  // the dropped reply answers none
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"), on_utf8_contents,
                                       new TextReply(std::move(reply)));
      },
      bound);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool Clipboard::write_text(std::string text, std::chrono::milliseconds bound) const {
  if (is_gui_thread()) return false;
  if (control_) return control_->write_text(std::move(text), bound);
  auto written = call_on_gui(
      [display = display_, needs_focus = needs_focus_ == NeedsFocus::Yes, text = std::move(text)]() mutable {
        GtkClipboard* clipboard = clipboard_of(display, needs_focus);
        if (!clipboard) return false;
        const TargetTable targets;
        auto held = std::make_unique<std::string>(std::move(text));
        // On success GTK keeps the text until the clipboard changes hands, then forgets it.
        if (!gtk_clipboard_set_with_data(clipboard, targets.entries, static_cast<guint>(targets.count), serve_text,
                                         forget_text, held.get()))
          return false;
        held.release();
        return true;
      },
      bound);
  return written.value_or(false);
}

}  // namespace shell
