#include "shell/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "shell/gui_thread.hpp"

namespace shell {
namespace {

using TextReply = GuiReply<std::optional<std::string>>;

// GUI thread only. Null when the display the handle was made for is no longer the one in use.
GtkClipboard* clipboard_of(GdkDisplay* display) {
  GdkDisplay* current = gdk_display_get_default();
  if (!current || current != display || gdk_display_is_closed(current)) return nullptr;
  return gtk_clipboard_get_for_display(current, GDK_SELECTION_CLIPBOARD);
}

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<TextReply> reply(static_cast<TextReply*>(data));
  reply->deliver(text ? std::optional<std::string>(text) : std::nullopt);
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
  auto display = call_on_gui([] { return gdk_display_get_default(); }, bound);
  if (!display || !*display) return std::nullopt;
  return Clipboard(*display);
}

std::optional<std::string> Clipboard::read_text(std::chrono::milliseconds bound) const {
  if (is_gui_thread()) return std::nullopt;
  auto text = await_on_gui<std::optional<std::string>>(
      [display = display_](TextReply reply) {
        GtkClipboard* clipboard = clipboard_of(display);
        if (!clipboard) return;  // the dropped reply answers none
        gtk_clipboard_request_text(clipboard, on_text, new TextReply(std::move(reply)));
      },
      bound);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool Clipboard::write_text(std::string text, std::chrono::milliseconds bound) const {
  if (is_gui_thread()) return false;
  auto written = call_on_gui(
      [display = display_, text = std::move(text)]() mutable {
        GtkClipboard* clipboard = clipboard_of(display);
        if (!clipboard) return false;
        const TargetTable targets;
        auto held = std::make_unique<std::string>(std::move(text));
        // On success GTK keeps the text until the clipboard changes hands, then forgets it.
        if (!gtk_clipboard_set_with_data(clipboard, targets.entries, static_cast<guint>(targets.count),
                                         serve_text, forget_text, held.get()))
          return false;
        held.release();
        return true;
      },
      bound);
  return written.value_or(false);
}

}  // namespace shell
